/*
 * Gives a running command its console, settings file name, parsed options and arguments, and a
 * client that is made on the first call to Client(). List and Resolve both go through Client(), so
 * any path lookup creates the client. A bandwidth override is applied whether it is set before or
 * after the client exists. SignInStored reads the kept token and signs the client in. The
 * destructor waits for the client's read threads before the client goes.
 */
#include "cli/lib/CliContext.h"

#include "cli/lib/CliSignin.h"
#include "client/WebRequest.h"
#include "client/ZumoReadDirThread.h"

namespace {
// How long the end of a command waits for the cache refreshes its operation started.
constexpr int kRefreshWaitMs = 30000;
} // namespace

TCliContext::TCliContext(TCliConsole& AConsole, const QString& AIniFileName,
                         const TCliCommand& ACommand, TCliParsed AParsed)
    : FConsole(AConsole), FIniFileName(AIniFileName), FCommand(ACommand),
      FParsed(std::move(AParsed)) {}

TCliContext::~TCliContext() {
    // Nothing was ever made when no command called Client(), so there is nothing to wait for.
    if (!FClient)
        return;
    FClient->ReadThreads().WaitForAll(kRefreshWaitMs);
    // Ended threads are deleted only after the client is gone, so that threads ended by the reset
    // are among those deleted.
    FClient.reset(); // ends whatever is left
    TZumoReadDirThread::DeleteEndedThreads();
}

// Later calls return the same object, so settings and sign-in apply to every use within one
// command.
TZumoFileSystem4& TCliContext::Client() {
    if (!FClient) {
        FClient = std::make_unique<TZumoFileSystem4>(FIniFileName);
        // Loading the settings put their limits in force; the command line's win.
        if (FBandwidthOverride)
            Bandwidth().SetSchedule(*FBandwidthOverride);
    }
    return *FClient;
}

// The schedule is kept so that a client made later gets it in Client(); a client that already
// exists gets it at once.
void TCliContext::SetBandwidthOverride(TBandwidthSchedule ASchedule) {
    FBandwidthOverride = std::move(ASchedule);
    if (FClient)
        Bandwidth().SetSchedule(*FBandwidthOverride);
}

// The checks run in order: a PIN-protected token, then no token, then the service's refusal. Each
// failure is already written through Fail, so the caller only returns kCliFailed.
bool TCliContext::SignInStored() {
    const TCliStoredSignin stored = ReadCliStoredSignin(FIniFileName);
    if (stored.PinProtected) {
        Fail(QStringLiteral("the stored sign-in is protected by a PIN; run 'zumo login'"));
        return false;
    }
    if (stored.Valtoken.isEmpty()) {
        Fail(QStringLiteral("not signed in (run 'zumo login')"));
        return false;
    }
    if (!Client().SignIn(stored.Valtoken)) {
        // A proxy that refuses us is no reason to sign in again.
        const QString reason = LastHttpError();
        // E.g. an empty reason gives "signing in with the stored token failed (run 'zumo login')";
        // a reason starting "the proxy" gives ": " plus that reason and no hint.
        Fail(QStringLiteral("signing in with the stored token failed%1%2")
                 .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason,
                      reason.startsWith(u"the proxy") ? QString()
                                                      : QStringLiteral(" (run 'zumo login')")));
        return false;
    }
    return true;
}

// E.g. "zumo: ls: not signed in (run 'zumo login')". The return value lets a command end with
// `return AContext.Fail(...)`.
int TCliContext::Fail(const QString& AMessage) {
    FConsole.Err() << "zumo: " << FCommand.Name << ": " << AMessage << Qt::endl;
    return kCliFailed;
}

bool TCliContext::List(const TZumoItem* AParent, bool AShowHidden, TZumoItemList& AList) {
    TZumoFileSystem4& fs = Client();
    fs.SetShowHidden(AShowHidden);
    AList.clear();
    // A nonzero result from ReadWaited is a failed read; the list was cleared first, so no stale
    // items remain.
    if (TZumoReadDirThread::ReadWaited(&fs, AParent, true, AList) != 0) {
        Fail(QStringLiteral("the service could not be read"));
        return false;
    }
    // Only the children of an item are sorted; the root's device list keeps the order the service
    // gives.
    if (AParent)
        SortZumoItemList(AList, psName, true);
    return true;
}

// Empty segments are skipped, so "/a//b/" resolves like "/a/b" and "/" leaves Item null (the
// root). E.g. "/d/s/x" lists the root, d and s in turn, three reads. Names match exactly and the
// first match wins.
bool TCliContext::Resolve(const QString& APath, TCliNode& ANode) {
    if (!APath.startsWith(u'/')) {
        Fail(QStringLiteral("a remote path begins with \"/\": %1").arg(APath));
        return false;
    }
    // A reused node starts again from the root.
    ANode.Item.reset();
    const QStringList names = APath.split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (ANode.Item && ANode.Item->ItemType == piFile) {
            Fail(QStringLiteral("not a folder: %1").arg(ANode.Item->ItemName));
            return false;
        }
        TZumoItemList list;
        if (!List(ANode.Item.get(), true, list))
            return false;
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const auto& item) { return item->ItemName == name; });
        if (found == list.end()) {
            Fail(QStringLiteral("no such file or folder: %1").arg(APath));
            return false;
        }
        ANode.Item = std::move(*found);
    }
    return true;
}

// E.g. "/a/b/" gives "/a" and "b"; "/a" gives "/" and "a"; "/" gives "/" and an empty name; "abc",
// with no slash, gives "/" and "abc".
void SplitCliPath(const QString& APath, QString& AParent, QString& AName) {
    QString path = APath;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    AName = path.mid(slash + 1);
    AParent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
}
