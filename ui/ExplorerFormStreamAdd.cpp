// Adding rows to the stream list: downloads of remote items and uploads of local files and
// folders, with the checks against transfers already on their way and the questions about items
// already in the way.
#include "client/ZumoCache.h"
#include "common/FileUtils.h"
#include "common/widgets/IniResource.h"
#include "common/widgets/MsgDlg.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoOnItsWay.h"
#include "transfer/ZumoTransferFactory.h"
#include "ui/ExplorerForm.h"
#include "ui/StreamListModel.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <functional>

namespace {

QString DialogText(const char16_t* AKey) {
    return IniResourceString(QStringLiteral("Dialogs"), QString::fromUtf16(AKey));
}

// A local file, folder or link, even one that points nowhere.
bool LocalItemExists(const QString& APath) {
    const QFileInfo info(APath);
    return info.exists() || info.isSymLink();
}

// The buttons of an overwrite question: a choice for all only when there is more than one item.
TMsgDlgButtons OverwriteButtons(int ACount) {
    return ACount > 1 ? TMsgDlgButtons{mbYes, mbNo, mbNoToAll, mbYesToAll} : mbYesNo;
}

// What an answer to an overwrite question does with its item.
enum class TOverwrite { Take, Skip, Stop };

// The overwrite answer for one item in the way: the answer for all when one was given, else
// AAsk's, which becomes the answer for all when it is Yes to All or No to All.
TOverwrite DecideOverwrite(int& varAnswerForAll, const std::function<int()>& AAsk) {
    int answer = varAnswerForAll;
    if (answer == mrNone) {
        answer = AAsk();
        if (answer == mrYesToAll || answer == mrNoToAll)
            varAnswerForAll = answer;
    }
    if (answer == mrYes || answer == mrYesToAll)
        return TOverwrite::Take;
    if (answer == mrNo || answer == mrNoToAll)
        return TOverwrite::Skip;
    return TOverwrite::Stop;
}

// Takes out, from the last to the first, the entries already on their way; when some were taken
// out and others remain, asks whether to go on without them (any answer but Yes empties the
// list).
template <typename TList, typename TOnItsWay>
void LeaveOutOnTheirWay(TList& AList, TOnItsWay AOnItsWay, const char16_t* AQuestionKey,
                        QWidget* AOwner) {
    bool removed = false;
    for (qsizetype i = qsizetype(AList.size()) - 1; i >= 0; --i) {
        if (AOnItsWay(AList[i])) {
            AList.erase(AList.begin() + i);
            removed = true;
        }
    }
    if (removed && !AList.empty() &&
        MsgDlg(DialogText(AQuestionKey), mtConfirmation, mbYesNo, AOwner) != mrYes)
        AList.clear();
}

} // namespace

bool TExplorerForm::AddDownload(const TZumoItem* AZumoItem, const QString& AFolder, bool AMoveTrash,
                                bool AMarge, bool AStartAndOpen) {
    if (!ZumoFs->Enabled() || !AZumoItem ||
        (AZumoItem->ItemType != piDirectory && AZumoItem->ItemType != piFile))
        return false;
    // Two transfers never write one place.
    if (DownloadOnItsWay(*AZumoItem, AFolder))
        return false;
    if (!AFolder.isEmpty()) {
        QDir().mkpath(AFolder);
        if (!QFileInfo(AFolder).isDir())
            return false;
    }
    // A cut-off file download keeps its bytes for a later run of the window.
    AddStreamRow(Download(ZumoFs.get(), AZumoItem, AFolder, AMoveTrash, AMarge, AStartAndOpen,
                          AStartAndOpen, AZumoItem->ItemType == piFile));
    return true;
}

int TExplorerForm::AddStreamRow(std::unique_ptr<TZumoUpDownThread> AWorker) {
    if (AWorker->StreamType() == psUpload) {
        const QFileInfo local(QDir::cleanPath(AWorker->UploadFileName()));
        const TZumoItem* parent = AWorker->UploadParentItem();
        return StreamListModel->AddRow(std::move(AWorker), local.fileName(),
                                       ChangeProfileFolder(local.absolutePath()),
                                       parent->Path + u'/' + parent->ItemName, 3);
    }
    const TZumoItem* item = AWorker->DownloadZumoItem();
    const QString destination =
        AWorker->DownloadToTemp()
            ? IniResourceString(QStringLiteral("ExplorerForm"),
                                QStringLiteral("StreamListViewTempFolder"))
            : ChangeProfileFolder(ExtractDirectoryPath(AWorker->DownloadSaveFolder()));
    const QString name = item->ItemName;
    const QString source = item->Path;
    const int image = AWorker->DownloadAutoOpen() ? 1 : 0;
    return StreamListModel->AddRow(std::move(AWorker), name, source, destination, image);
}

// An item of that name is being uploaded into the item's folder, or copied or moved there, or
// another download writes where this one would.
bool TExplorerForm::DownloadOnItsWay(const TZumoItem& AZumoItem, const QString& AFolder) const {
    const QString place = zumotransfer::DownloadPlace(
        AFolder.isEmpty() ? ZumoFs->ItemCacheFileFolder(&AZumoItem) : AFolder, AZumoItem.ItemName);
    for (int row = StreamListModel->Count() - 1; row >= 0; --row)
        if (zumotransfer::DownloadOnItsWay(*StreamListModel->Worker(row), AZumoItem, place))
            return true;
    return false;
}

int TExplorerForm::AddDownloadFiles(const TZumoItemList& AItems, const QString& AFolder,
                                    bool AStartAndOpen, bool AOverwriteWithoutAsking) {
    if (AItems.empty())
        return 0;
    StreamTimer->stop();

    TZumoItemList items;
    items.AddList(AItems);
    LeaveOutOnTheirWay(
        items,
        [this, &AFolder](const std::unique_ptr<TZumoItem>& AItem) {
            return !AItem || DownloadOnItsWay(*AItem, AFolder);
        },
        u"DownloadExists", this);

    bool moveTrash = ZumoFs->DownloadMoveTrash();
    bool merge = ZumoFs->MargeDownload();
    int answerForAll = AOverwriteWithoutAsking ? mrYesToAll : mrNone;
    const TMsgDlgButtons buttons = OverwriteButtons(items.Count());
    int added = 0;
    for (const auto& item : items) {
        // A name that is no plain file name is not looked up: its download fails alone.
        if (!AFolder.isEmpty() && IsSafePathComponent(item->ItemName) &&
            LocalItemExists(AFolder + u'/' + item->ItemName)) {
            const TOverwrite what = DecideOverwrite(answerForAll, [&] {
                return MsgDlgCheck2Def(
                    IniResourceFormat(QStringLiteral("Dialogs"),
                                      QStringLiteral("DownloadOverwrite"), {item->ItemName}),
                    DialogText(u"DownloadOverwriteTrash"), DialogText(u"DownloadOverwriteMarge"),
                    moveTrash, merge, mtConfirmation, buttons, this, mbYes);
            });
            if (what == TOverwrite::Skip)
                continue;
            if (what == TOverwrite::Stop)
                break;
        }
        if (AddDownload(item.get(), AFolder, moveTrash, merge, AStartAndOpen))
            ++added;
    }

    if (!AFolder.isEmpty())
        AddDownloadPlace(AFolder);
    if (added > 0)
        ShowStreamList(true);
    StreamTimerTimer();
    return added;
}

bool TExplorerForm::AddUpload(const TZumoItem* AParentItem, const QString& AFileName, bool AMarge,
                              const std::optional<QString>& AReplaceId) {
    if (!AParentItem || !LocalItemExists(AFileName))
        return false;
    AddStreamRow(Upload(ZumoFs.get(), AParentItem, AFileName, AMarge, false, AReplaceId));
    return true;
}

// A file or folder of that name is being uploaded, copied or moved into the folder, or one of
// that name in the folder is being moved, copied or downloaded.
bool TExplorerForm::UploadOnItsWay(const TZumoItem* AParentItem, const QString& AName) const {
    for (int row = StreamListModel->Count() - 1; row >= 0; --row)
        if (zumotransfer::UploadOnItsWay(*StreamListModel->Worker(row), AParentItem, AName))
            return true;
    return false;
}

int TExplorerForm::AddUploadFiles(const TZumoItem* AParentItem, const QStringList& AFileNames) {
    if (AFileNames.isEmpty())
        return 0;
    StreamTimer->stop();

    QStringList paths = AFileNames;
    LeaveOutOnTheirWay(
        paths,
        [this, AParentItem](const QString& APath) {
            return UploadOnItsWay(AParentItem, zumotransfer::LocalName(APath));
        },
        u"UploadExists", this);

    bool merge = ZumoFs->MargeUpload();
    int answerForAll = mrNone;
    const TMsgDlgButtons buttons = OverwriteButtons(int(paths.size()));
    const bool listed = SameZumoItem(AParentItem, CurrentZumoItem());
    int added = 0;
    for (const QString& path : paths) {
        const QString name = zumotransfer::LocalName(path);
        int index = -1;
        // The worker replaces the item asked about here and no other, none when the folder's
        // listing shows none; only the listing of the folder on the screen is at hand.
        std::optional<QString> replaceId;
        if (listed)
            replaceId = QString();
        if (ZumoItemList.FindName(name, index)) {
            if (listed)
                replaceId = ZumoItemList.Items(index)->ItemId;
            const TOverwrite what = DecideOverwrite(answerForAll, [&] {
                return MsgDlgCheckDef(IniResourceFormat(QStringLiteral("Dialogs"),
                                                        QStringLiteral("UploadOverwrite"), {name}),
                                      DialogText(u"UploadOverwriteMarge"), merge, mtConfirmation,
                                      buttons, this, mbYes);
            });
            if (what == TOverwrite::Skip)
                continue;
            if (what == TOverwrite::Stop)
                break;
        }
        if (AddUpload(AParentItem, path, merge, replaceId))
            ++added;
    }

    if (added > 0)
        ShowStreamList(true);
    StreamTimerTimer();
    return added;
}
