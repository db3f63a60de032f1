// Transfer commands: get, put, cp, mv. They make the program's own transfer workers, run them
// through the command line's transfer queue and show their progress.
//
// An item of the same name at the destination is never replaced silently: the command refuses
// before anything moves, unless --overwrite (replace it) or, for a folder meeting a folder,
// --merge (add to it; files of the same name inside are replaced) is given.
#include "cli/lib/CliContext.h"
#include "cli/lib/CliFormat.h"
#include "cli/lib/CliTransferQueue.h"
#include "client/ZumoCache.h"
#include "common/FileUtils.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoTransferFactory.h"

#include <QDir>
#include <QFileInfo>
#include <climits>

namespace {

const QString kOverwrite = QStringLiteral("overwrite");
const QString kMerge = QStringLiteral("merge");
const QString kSplit = QStringLiteral("split");
const QString kMinSplitSize = QStringLiteral("min-split-size");
const QString kContinue = QStringLiteral("continue");

// A service counts as a folder here, so ResolveFolder accepts either one as a destination.
bool IsFolderItem(const TZumoItem& AItem) {
    return AItem.ItemType == piService || AItem.ItemType == piDirectory;
}

// What to do about an item of the same name at the destination.
enum class TMeet { Free, Replace, Merge, Refuse };

// --merge wins over --overwrite only when both sides are folders. A file meeting a file with both
// flags gives Replace, a folder meeting a folder gives Merge, and with neither flag an existing
// item gives Refuse.
TMeet Decide(bool AExists, bool ABothFolders, const TCliContext& AContext) {
    if (!AExists)
        return TMeet::Free;
    if (ABothFolders && AContext.Flag(kMerge))
        return TMeet::Merge;
    return AContext.Flag(kOverwrite) ? TMeet::Replace : TMeet::Refuse;
}

// Returns the context's failure code; the --merge hint is offered only when a merge could apply.
int Refuse(TCliContext& AContext, const QString& AWhat, bool ABothFolders) {
    return AContext.Fail(
        QStringLiteral("%1 exists (use --overwrite to replace it%2)")
            .arg(AWhat, ABothFolders ? QStringLiteral(", or --merge to add to it") : QString()));
}

// Used when the queue refuses a worker because another queued transfer already writes that place.
int OnItsWay(TCliContext& AContext, const QString& AWhere) {
    return AContext.Fail(QStringLiteral("%1 is already on its way").arg(AWhere));
}

// --split and --min-split-size override the client's split settings for this run only (the
// settings file is never written by these commands). False with the error written.
bool ApplySplitOptions(TCliContext& AContext, bool AUpload) {
    // The range is read, changed and written back as a whole, so an option that is not given keeps
    // the client's current value; --split 4 alone leaves MinSize as it was.
    TZumoFileSystem4& fs = AContext.Client();
    TZumoRangeInfo range = AUpload ? fs.UploadRange() : fs.DownloadRange();
    if (AContext.Flag(kSplit)) {
        bool ok = false;
        const int count = AContext.Value(kSplit).toInt(&ok);
        // toInt leaves ok false on text such as "4x"; 0 and 65 fail the bounds.
        if (!ok || count < 1 || count > 64) {
            AContext.Fail(QStringLiteral("--split takes a number of sessions from 1 to 64"));
            return false;
        }
        range.SplitCount = count;
    }
    if (AContext.Flag(kMinSplitSize)) {
        bool ok = false;
        const qint64 size = AContext.Value(kMinSplitSize).toLongLong(&ok);
        if (!ok || size < 1) {
            AContext.Fail(QStringLiteral("--min-split-size takes a number of bytes above 0"));
            return false;
        }
        range.MinSize = size;
    }
    if (AUpload)
        fs.SetUploadRange(range);
    else
        fs.SetDownloadRange(range);
    return true;
}

// Resolves remote paths of files and folders (devices and services are refused).
bool ResolveItems(TCliContext& AContext, const QStringList& APaths, const QString& AVerb,
                  std::vector<std::unique_ptr<TZumoItem>>& AItems) {
    // Stops at the first path that fails; items resolved before it stay in AItems, and the callers
    // then return without using them.
    for (const QString& path : APaths) {
        TCliNode node;
        if (!AContext.Resolve(path, node))
            return false;
        // The root and any item that is neither a file nor a folder are refused, so devices and
        // services cannot be sources.
        if (node.IsRoot() ||
            (node.Item->ItemType != piFile && node.Item->ItemType != piDirectory)) {
            AContext.Fail(QStringLiteral("only folders and files can be %1: %2").arg(AVerb, path));
            return false;
        }
        AItems.push_back(std::move(node.Item));
    }
    return true;
}

// Resolves the remote folder (a service or a folder) that receives the items.
std::unique_ptr<TZumoItem> ResolveFolder(TCliContext& AContext, const QString& APath) {
    TCliNode node;
    if (!AContext.Resolve(APath, node))
        return nullptr;
    if (node.IsRoot() || !IsFolderItem(*node.Item)) {
        AContext.Fail(QStringLiteral("not a service or folder: %1").arg(APath));
        return nullptr;
    }
    return std::move(node.Item);
}

// Two items of one name would land on the same place.
bool UniqueNames(TCliContext& AContext, const QStringList& ANames,
                 bool (*ASame)(const QString&, const QString&)) {
    // Each name is compared with every earlier one; the first pair that ASame matches stops the
    // command and reports the later name.
    for (qsizetype i = 0; i < ANames.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (ASame(ANames.at(i), ANames.at(j))) {
                AContext.Fail(QStringLiteral("two items are named %1").arg(ANames.at(i)));
                return false;
            }
    return true;
}

// Local names are told apart exactly, as the local file system does.
bool SameLocalName(const QString& A, const QString& B) {
    return A == B;
}

// The item of that name in a remote folder, compared as every check of the program compares.
const TZumoItem* FindName(const TZumoItemList& AList, const QString& AName) {
    // FindName reports the position through index; a miss gives nullptr, which callers treat as
    // "nothing of that name".
    int index = -1;
    return AList.FindName(AName, index) ? AList.Items(index) : nullptr;
}

int RunTransfers(TCliContext& AContext, TCliTransferQueue& AQueue) {
    // The width is read only for a terminal; 0 selects the plain line form in RowLine.
    const bool terminal = CliStdoutIsTerminal();
    TCliTransferView view(AContext.Out(), terminal, terminal ? CliTerminalWidth() : 0);
    TCliInterrupt interrupt;
    const TCliQueueResult result = AQueue.Run(view, interrupt);
    // An interruption takes precedence over failures and gets its own exit status; otherwise each
    // unfinished transfer's line becomes an error message, and any failure or cancellation gives
    // kCliFailed.
    if (result.Interrupted) {
        AContext.Fail(QStringLiteral("interrupted"));
        return kCliInterrupted;
    }
    for (const QString& line : result.Unfinished)
        AContext.Fail(line);
    return result.AllDone() ? kCliOk : kCliFailed;
}

// The limits come from the client's [ExtOptions] MaxDownload and MaxUpload, 2 and 1 when unset.
// The queue cannot be copied, so returning it relies on the guaranteed elision of a returned
// prvalue (C++17).
TCliTransferQueue NewQueue(TCliContext& AContext) {
    const TStringListDef& options = AContext.Client().ExtOptions();
    return TCliTransferQueue(options.ReadInteger(QStringLiteral("MaxDownload"), 2),
                             options.ReadInteger(QStringLiteral("MaxUpload"), 1));
}

int Get(TCliContext& AContext) {
    QStringList remotes = AContext.Args();
    // The last argument is the local folder, turned into a clean absolute path; the remaining
    // arguments are the remote items.
    const QString localDir = QDir::cleanPath(QFileInfo(remotes.takeLast()).absoluteFilePath());
    // Only the download range is changed here.
    if (!AContext.SignInStored() || !ApplySplitOptions(AContext, false))
        return kCliFailed;
    std::vector<std::unique_ptr<TZumoItem>> items;
    if (!ResolveItems(AContext, remotes, QStringLiteral("downloaded"), items))
        return kCliFailed;
    QStringList names;
    // Every item is checked before anything on disk changes: a folder needs -r, and its name must
    // be a single plain path component.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->ItemType == piDirectory && !AContext.Flag(QStringLiteral("recursive")))
            return AContext.Fail(
                QStringLiteral("%1 is a folder (use -r to download it with its contents)")
                    .arg(remotes.at(qsizetype(i))));
        // Nothing is written for a name that is no plain local file name ("../x", "a/b").
        if (!IsSafePathComponent(items[i]->ItemName))
            return AContext.Fail(QStringLiteral("%1 has a name that cannot be a local file name")
                                     .arg(remotes.at(qsizetype(i))));
        names << items[i]->ItemName;
    }
    // Names are compared exactly here, so remote items that differ only in letter case both pass.
    if (!UniqueNames(AContext, names, SameLocalName))
        return kCliFailed;
    // A non-folder at LOCALDIR stops the command; a missing LOCALDIR is made further down.
    if (zumotransfer::PathExists(localDir) && !QFileInfo(localDir).isDir())
        return AContext.Fail(QStringLiteral("not a folder: %1").arg(localDir));

    TZumoFileSystem4& fs = AContext.Client();
    std::vector<TMeet> meets;
    // Every destination is decided before the folder is made or any worker is built, so one
    // refusal leaves nothing changed. meets keeps one decision per item, in the order of items,
    // for the loop below.
    for (const auto& item : items) {
        const QString target = localDir + u'/' + item->ItemName;
        const bool exists = zumotransfer::PathExists(target);
        // Merge is possible only when a remote folder meets a local folder; a remote folder
        // meeting a local file falls to Replace or Refuse.
        const bool bothFolders = item->ItemType == piDirectory && QFileInfo(target).isDir();
        meets.push_back(Decide(exists, bothFolders, AContext));
        if (meets.back() == TMeet::Refuse)
            return Refuse(AContext, target, bothFolders);
    }
    // QDir::mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(localDir))
        return AContext.Fail(QStringLiteral("cannot make the folder %1").arg(localDir));

    TCliTransferQueue queue = NewQueue(AContext);
    for (size_t i = 0; i < items.size(); ++i) {
        const TZumoItem& item = *items[i];
        const QString target = localDir + u'/' + item.ItemName;
        // The merge decision goes into the worker when it is made; the setters below add the
        // replace, resume and continue behaviour before Add, since a queued worker must not have
        // been started.
        std::unique_ptr<TZumoUpDownThread> worker = Download(
            &fs, &item, localDir, fs.DownloadMoveTrash(), meets[i] == TMeet::Merge, false, false);
        // --overwrite replaces a file where a folder goes, also without the trash; it stays until
        // the folder is complete. Merging keeps a folder whatever the trash setting says; what
        // it replaces inside goes to the trash when set so, like any other replaced item.
        worker->SetDownloadReplaceFiles(meets[i] == TMeet::Replace);
        // A file cut off keeps what arrived for --continue; without it, what an earlier run
        // left for the same file goes.
        worker->SetDownloadResumable(item.ItemType == piFile);
        worker->SetDownloadContinue(AContext.Flag(kContinue));
        // The early return destroys the queue, which per its declaration cancels and ends what is
        // still running.
        if (!queue.Add(item.ItemName, std::move(worker)))
            return OnItsWay(AContext, target);
    }
    return RunTransfers(AContext, queue);
}

// Every local path is checked and made absolute in place before signing in, so a missing file
// fails first.
int Put(TCliContext& AContext) {
    QStringList locals = AContext.Args();
    const QString remoteDir = locals.takeLast();
    QStringList names;
    for (QString& path : locals) {
        const QFileInfo info(path);
        if (!info.exists())
            return AContext.Fail(QStringLiteral("no such file or folder: %1").arg(path));
        path = QDir::cleanPath(info.absoluteFilePath());
        names << QFileInfo(path).fileName();
        // fileName is empty for a path such as the file system root, which has no name to upload
        // under.
        if (names.back().isEmpty())
            return AContext.Fail(QStringLiteral("cannot upload %1").arg(path));
    }
    // Remote names go through SameItemName rather than exact comparison.
    if (!UniqueNames(AContext, names, SameItemName))
        return kCliFailed;
    if (!AContext.SignInStored() || !ApplySplitOptions(AContext, true))
        return kCliFailed;
    const std::unique_ptr<TZumoItem> parent = ResolveFolder(AContext, remoteDir);
    TZumoItemList children;
    if (!parent || !AContext.List(parent.get(), true, children))
        return kCliFailed;
    std::vector<TMeet> meets;
    // The worker replaces (or merges into) the item decided about here and no other; none
    // when there was none.
    QStringList replaceIds;
    // Decisions for all paths are made before any upload is queued; a refusal reports the existing
    // remote item's path.
    for (qsizetype i = 0; i < locals.size(); ++i) {
        const TZumoItem* existing = FindName(children, names.at(i));
        const bool bothFolders =
            existing && existing->ItemType == piDirectory && QFileInfo(locals.at(i)).isDir();
        meets.push_back(Decide(existing, bothFolders, AContext));
        if (meets.back() == TMeet::Refuse)
            return Refuse(AContext, CliPathOf(*existing), bothFolders);
        // replaceIds stays aligned by index with locals and meets, with an empty id when nothing
        // of that name exists.
        replaceIds << (existing ? existing->ItemId : QString());
    }

    TZumoFileSystem4& fs = AContext.Client();
    TCliTransferQueue queue = NewQueue(AContext);
    // Each path becomes one upload worker into parent, carrying the merge decision and the id of
    // the item it may replace.
    for (qsizetype i = 0; i < locals.size(); ++i)
        if (!queue.Add(names.at(i),
                       Upload(&fs, parent.get(), locals.at(i), meets[size_t(i)] == TMeet::Merge,
                              false, replaceIds.at(i))))
            return OnItsWay(AContext, CliPathOf(*parent) + u'/' + names.at(i));
    return RunTransfers(AContext, queue);
}

int CopyOrMove(TCliContext& AContext, bool AMove) {
    // Sign-in comes first because both the sources and the destination are remote paths.
    if (!AContext.SignInStored())
        return kCliFailed;
    QStringList sources = AContext.Args();
    const QString destPath = sources.takeLast();
    std::vector<std::unique_ptr<TZumoItem>> items;
    if (!ResolveItems(AContext, sources, AMove ? QStringLiteral("moved") : QStringLiteral("copied"),
                      items))
        return kCliFailed;
    const std::unique_ptr<TZumoItem> dest = ResolveFolder(AContext, destPath);
    TZumoItemList children;
    if (!dest || !AContext.List(dest.get(), true, children))
        return kCliFailed;
    const QString destCliPath = CliPathOf(*dest);
    QStringList names;
    for (const auto& item : items) {
        const QString itemPath = CliPathOf(*item);
        // Each item is checked in order and the first failure stops the command: the item is
        // already in the destination, a folder would go into itself or its own subtree, or the
        // name is taken without --overwrite.
        if (SameParentItem(dest.get(), item.get()))
            return AContext.Fail(
                QStringLiteral("%1 is already in %2").arg(item->ItemName, destCliPath));
        // The prefix test appends '/' so that /d/s/ab is not taken to be inside the folder /d/s/a.
        if (item->ItemType == piDirectory &&
            (destCliPath == itemPath || destCliPath.startsWith(itemPath + u'/')))
            return AContext.Fail(
                QStringLiteral("cannot put the folder %1 into itself").arg(itemPath));
        // cp and mv have no merge: any existing item, folder or not, is refused without
        // --overwrite, and the message carries no --merge hint.
        if (FindName(children, item->ItemName) && !AContext.Flag(kOverwrite))
            return Refuse(AContext, destCliPath + u'/' + item->ItemName, false);
        names << item->ItemName;
    }
    if (!UniqueNames(AContext, names, SameItemName))
        return kCliFailed;

    TCliTransferQueue queue = NewQueue(AContext);
    // Each item becomes one server-side worker made by Transfer, with AMove choosing a move over a
    // copy.
    for (const auto& item : items)
        queue.Add(item->ItemName,
                  Transfer(&AContext.Client(), item.get(), dest.get(), AMove, false));
    return RunTransfers(AContext, queue);
}

int Cp(TCliContext& AContext) {
    return CopyOrMove(AContext, false);
}

int Mv(TCliContext& AContext) {
    return CopyOrMove(AContext, true);
}

// Shared by get and put; both options take a value, shown in the help as N and BYTES.
QList<TCliOption> SplitOptions() {
    return {{QChar(), kSplit, QStringLiteral("sessions per large file, for this run"),
             QStringLiteral("N")},
            {QChar(), kMinSplitSize, QStringLiteral("smallest file that is split, for this run"),
             QStringLiteral("BYTES")}};
}

// Appended to the help text of every transfer command.
const QString kProgressHelp = QStringLiteral(
    "\n\nOn a terminal the running transfers are redrawn about once a second; otherwise each\n"
    "change of state prints one line. Ctrl-C (or SIGTERM) cancels every transfer (temporary\n"
    "files and half-sent remote files are removed, replaced local items are put back; a file\n"
    "download keeps its temporary file for get --continue) and ends with exit status 130.");

} // namespace

// Registers get, put, cp and mv in that order. The 2 and INT_MAX after each option list bound the
// argument count: at least one source plus the destination, with no upper limit.
void AddTransferCommands(std::vector<TCliCommand>& ACommands) {
    // overwrite and merge are built once and shared by the option lists of several commands.
    const TCliOption overwrite{QChar(), kOverwrite,
                               QStringLiteral("replace an item of the same name")};
    const TCliOption merge{QChar(), kMerge,
                           QStringLiteral("add a folder's contents to a folder of its name")};

    QList<TCliOption> getOptions{
        {u'r', QStringLiteral("recursive"), QStringLiteral("download folders with their contents")},
        overwrite,
        merge,
        {QChar(), kContinue,
         QStringLiteral("go on with files an interrupted run left unfinished")}};
    getOptions << SplitOptions();
    ACommands.push_back(
        {QStringLiteral("get"), QStringLiteral("[-r] [OPTIONS] REMOTE... LOCALDIR"),
         QStringLiteral("download files and folders into a local folder"),
         QStringLiteral(
             "LOCALDIR is made when it is missing. An item of the same name in LOCALDIR stops the\n"
             "command before anything moves, unless --overwrite is given (the old item goes to\n"
             "the trash when the settings say so, [Download] MoveTrash, on by default) or, for a\n"
             "folder, --merge (local files that are not on the service stay). At most\n"
             "[ExtOptions] MaxDownload downloads run at once (2 by default).\n"
             "A file download that is cut off (Ctrl-C, SIGTERM, a kill, a crash) leaves its\n"
             "hidden temporary file beside the destination and a record of what arrived.\n"
             "The same command with --continue checks that the file on the service is\n"
             "unchanged (size and modify time) and fetches only the missing ranges; a changed\n"
             "file starts again from zero. Without --continue, what an earlier run left for\n"
             "the same file is removed and the download starts from zero.") +
             kProgressHelp,
         getOptions, 2, INT_MAX, Get});

    QList<TCliOption> putOptions{overwrite, merge};
    putOptions << SplitOptions();
    ACommands.push_back(
        {QStringLiteral("put"), QStringLiteral("[OPTIONS] LOCALPATH... REMOTEDIR"),
         QStringLiteral("upload local files and folders into a remote folder"),
         QStringLiteral(
             "An item of the same name in REMOTEDIR (letter case ignored) stops the command\n"
             "before anything moves, unless --overwrite is given (the remote item is replaced\n"
             "once the upload is complete) or, for a folder, --merge (remote files that are not\n"
             "uploaded stay).\n"
             "At most [ExtOptions] MaxUpload uploads run at once (1 by default). Uploads to\n"
             "devices named in [UploadRange] ExcludeZumoVersions are never split.") +
             kProgressHelp,
         putOptions, 2, INT_MAX, Put});

    const QString serverSide = QStringLiteral(
        "The service does the work; the bytes do not pass through this machine. An item of\n"
        "the same name in REMOTEDIR (letter case ignored) stops the command before anything\n"
        "moves, unless --overwrite is given (the service replaces it).");
    // cp and mv accept only --overwrite and share one help text, since the service does the work.
    ACommands.push_back({QStringLiteral("cp"), QStringLiteral("[--overwrite] REMOTE... REMOTEDIR"),
                         QStringLiteral("copy files and folders on the service"),
                         serverSide + kProgressHelp, QList<TCliOption>{overwrite}, 2, INT_MAX, Cp});
    ACommands.push_back({QStringLiteral("mv"), QStringLiteral("[--overwrite] REMOTE... REMOTEDIR"),
                         QStringLiteral("move files and folders on the service"),
                         serverSide + kProgressHelp, QList<TCliOption>{overwrite}, 2, INT_MAX, Mv});
}
