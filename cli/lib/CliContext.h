#pragma once
// What a running command works with: its console, options and arguments, the client on the
// chosen settings file, sign-in with the stored token, and remote paths by name.
#include "cli/lib/CliCommand.h"
#include "cli/lib/ZumoCli.h"
#include "client/ZumoBandwidth.h"
#include "client/ZumoFileSystem4.h"

#include <memory>
#include <optional>

// A node named by a remote path: the root ("/", the device list) or an item.
struct TCliNode {
    std::unique_ptr<TZumoItem> Item; // null for the root
    bool IsRoot() const { return !Item; }
};

class TCliContext {
public:
    TCliContext(TCliConsole& AConsole, const QString& AIniFileName, const TCliCommand& ACommand,
                TCliParsed AParsed);
    // Lets background cache refreshes of the operations finish before the client goes.
    ~TCliContext();
    TCliContext(const TCliContext&) = delete;
    TCliContext& operator=(const TCliContext&) = delete;

    QTextStream& Out() { return FConsole.Out(); }
    TCliConsole& Console() { return FConsole; }
    const QString& IniFileName() const { return FIniFileName; }
    bool Flag(const QString& ALong) const { return FParsed.Flags.contains(ALong); }
    // The value given to an option that takes one; empty when the option was not given.
    QString Value(const QString& ALong) const { return FParsed.Values.value(ALong); }
    const QStringList& Args() const { return FParsed.Args; }
    QString Arg(int AIndex, const QString& ADefault = QString()) const {
        return AIndex < FParsed.Args.size() ? FParsed.Args.at(AIndex) : ADefault;
    }

    // The client on the settings file, made on first use.
    TZumoFileSystem4& Client();
    // Bandwidth limits for this run in place of the settings file's (which stay as they are).
    void SetBandwidthOverride(TBandwidthSchedule ASchedule);
    // Signs in with the token the settings file keeps; writes the error and gives false when
    // there is none or the service refuses it.
    bool SignInStored();

    // "zumo: MESSAGE" on the error stream; returns kCliFailed.
    int Fail(const QString& AMessage);

    // Finds the node a path names, listing each level by name (hidden items included).
    bool Resolve(const QString& APath, TCliNode& ANode);
    // The children of a node (the devices for the root) from the service, sorted for display.
    bool List(const TZumoItem* AParent, bool AShowHidden, TZumoItemList& AList);

private:
    TCliConsole& FConsole;
    QString FIniFileName;
    const TCliCommand& FCommand;
    TCliParsed FParsed;
    std::unique_ptr<TZumoFileSystem4> FClient;
    std::optional<TBandwidthSchedule> FBandwidthOverride;
};

// The parent path and last name of a remote path: "/a/b/c" gives "/a/b" and "c".
void SplitCliPath(const QString& APath, QString& AParent, QString& AName);
