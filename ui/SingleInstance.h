#pragma once
// One running instance per executable, and the channel on which a second start hands its request
// to the running one.
//
// The guard is a lock file in the user's private runtime folder, named from a digest of the guard
// name (the executable's full path), so two copies of the program at different paths run side by
// side while the same executable started twice shares one guard. The running instance listens on
// a local socket in the same folder, named from the topic and that digest. A second start joins
// its lines into one text (each line ended by CR LF, UTF-8), writes it and disconnects; the
// running instance hands the lines, unchanged and in order, to its handler on the GUI thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// The guard name of an executable: its full path with every "\" replaced by "_".
QString GuardNameOf(const QString& AExecutablePath);
// The guard name of the running executable.
QString DefaultGuardName();

// The folder of the lock files and sockets: the user's runtime folder (private to the user).
QString InstanceRuntimeFolder();
QString GuardLockFileName(const QString& AGuardName);
QString HandOverChannelName(const QString& ATopic, const QString& AGuardName);

// The text that travels for a list of lines, and the lines of a received text.
QByteArray JoinMacroLines(const QStringList& ALines);
QStringList SplitMacroText(const QByteArray& AText);

// The single-instance guard. Held from construction to destruction.
class TMutexCheck {
public:
    // An empty AMutexStr means the running executable's guard name; another is used unchanged.
    // A guard that cannot be created (the folder is not writable, say) counts as not existing,
    // so the process runs as a first instance.
    explicit TMutexCheck(const QString& AMutexStr = QString());
    ~TMutexCheck();
    TMutexCheck(const TMutexCheck&) = delete;
    TMutexCheck& operator=(const TMutexCheck&) = delete;

    // True when another process held the guard first.
    bool AlreadyExists() const { return FAlreadyExists; }
    const QString& GuardName() const { return FGuardName; }

    // Hands the lines over as one macro to the instance that serves ADdeTopic for this guard;
    // true once they were delivered. The service name is accepted and not used, since the
    // channel is chosen by topic and guard. When another process holds the guard, its instance
    // may still be starting and gets a few seconds to open its channel. Says nothing about what
    // the receiver did with the lines.
    bool PostListDDE(const QString& ADdeService, const QString& ADdeTopic,
                     const QStringList& APostList) const;
    // The same with all of the process's arguments (without the executable); false without any.
    bool PostParamDDE(const QString& ADdeService, const QString& ADdeTopic) const;

private:
    QString FGuardName;
    std::unique_ptr<QLockFile> FMutexHandle;
    bool FAlreadyExists = false;
};

// The receiving end of the channel: the running instance serves its topic for the whole run and
// gets each received macro as a signal on the thread that owns this object (the GUI thread).
class THandOverServer : public QObject {
    Q_OBJECT
public:
    explicit THandOverServer(QObject* AParent = nullptr);
    ~THandOverServer() override;

    // Starts serving ATopic for the guard. A socket left behind by an instance that ended without
    // removing it is replaced; one that a live instance still serves is not. False when the
    // channel cannot be opened.
    bool Serve(const QString& ATopic, const QString& AGuardName);
    bool IsServing() const;
    QString ChannelName() const;

Q_SIGNALS:
    // The lines of one received macro.
    void ExecuteMacro(const QStringList& AMsg);

private:
    void AcceptConnections();

    QLocalServer* FServer = nullptr;
};
