#pragma once
// The service client. The main window creates exactly one and every part of the program reaches
// the service through it: settings, sign-in, the event tag, addressing, and (in their own files)
// directory reading, the listing cache and item operations.
//
// Threads: only the GUI thread writes the fields; reading and transfer workers read them while
// they run. The event tag is atomic because it changes while readers run.
#include "client/ZumoDirectAccess.h"
#include "client/ZumoItem.h"
#include "client/ZumoItemList.h"
#include "client/ZumoWorkerRegistry.h"
#include "common/HostData.h"
#include "common/StringListDef.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>

class TZumoReadDirThread;
class TZumoPreviewThumbnailDownloadThread;

// Results of a directory read, raised on the reading thread (see TZumoReadDirThread). ItemList
// (null when the event has none) is handed over: the receiver may take its items, as the thread
// no longer looks at them after the event.
using TOnZumoReadDirectory = std::function<void(
    TZumoReadDirThread* Sender, bool WebResult, bool IsCache, const TZumoItem* ParentItem,
    TZumoItemList* ItemList, int Offset, int TotalCount, bool& varCancel)>;
// The pages of a cached listing as they are read, raised on the reading thread before the listing
// is reported (or found incomplete and left unreported), so that a receiver can prepare its items
// meanwhile: List holds the items read so far, the page's from index From on; they stay as they
// are until the listing's report. The last call has Done set (no new items; Complete says whether
// the listing will be reported): what was handed out of the items must not be used afterwards
// unless the listing is reported.
using TOnZumoCachedPage = std::function<void(TZumoReadDirThread* Sender, const TZumoItemList& List,
                                             qsizetype From, bool Done, bool Complete)>;
// A fetched (or failed) preview or thumbnail picture.
using TOnZumoDownloadPreviewEvent =
    std::function<void(TZumoPreviewThumbnailDownloadThread* Sender, const TZumoItem* ZumoItem,
                       bool Done, bool IsPreview, const QString& CacheFileName, bool& varCancel)>;

// Split-transfer settings.
struct TZumoRangeInfo {
    qint64 MinSize = 1024000;
    int SplitCount = 1;
    QString ExcludeZumoVersions;
};

// What the service answered to a sign-in: the session token and the user, or why not.
struct TZumoSignInAnswer {
    QString Valtoken; // empty: refused or failed
    QString Email;
    QString ScreenName;
    QString Failure;       // in words for the user; empty when there was nothing to ask
    bool UserRead = false; // the user's fields were read (a token check reads them even when
                           // it then refuses the token)
};

class TZumoFileSystem4 {
public:
    // An empty name selects the default settings file. Loads the settings.
    explicit TZumoFileSystem4(const QString& AIniFileName = QString());
    virtual ~TZumoFileSystem4();
    TZumoFileSystem4(const TZumoFileSystem4&) = delete;
    TZumoFileSystem4& operator=(const TZumoFileSystem4&) = delete;

    // The settings file the program uses when none is named: "Zumoviewer4/<executable>.ini" in
    // the user's config folder.
    static QString DefaultIniFileName(const QString& AExecutableName = QString());

    bool LoadProperty();
    bool SaveProperty();

    bool SignIn(const QString& AUserName, const QString& APassword);
    bool SignIn(const QString& AValToken);
    // The two halves of a sign-in, for a caller that must not wait on the service: the question
    // (any thread; it changes nothing here) and the taking of its answer (the user it read, and
    // the session when it carries a token; true then).
    TZumoSignInAnswer AskSignIn(const QString& AUserName, const QString& APassword) const;
    TZumoSignInAnswer AskSignIn(const QString& AValToken) const;
    bool AcceptSignIn(const TZumoSignInAnswer& AAnswer);
    bool SignOut();
    qint64 IncEventTag() { return ++FEventTag; }

    // Base URL (ending in "/") for API calls about AItem (null: calls about no item); AForceSSL
    // (or the FullSSL setting) turns the first "http://" into "https://".
    QString GetApiUrl(const TZumoItem* AItem, bool AForceSSL) const;
    // The direct-access entry that reaches AItem's service: the first complete, switched-on
    // entry for its device and service, and only while Direct Access is on. Every use of the
    // entries (the address, the split test, the property sheet) asks here.
    std::optional<TZumoDirectAccess> DirectAccessFor(const TZumoItem& AItem) const;

    // Directory reading: a self-deleting thread that reads AParentItem's children (null: the
    // devices) and reports through OnReadDirectory while ATag is the current event tag. Null
    // while signed out. The thread may be gone by the time the caller looks at the pointer.
    TZumoReadDirThread* ReadDirectory(qint64 ATag, const TZumoItem* AParentItem, bool AUseCache);
    // The reading threads of this client that have not ended yet.
    TZumoWorkerRegistry& ReadThreads() { return FReadThreads; }
    // The picture fetches of this client that have not ended yet.
    TZumoWorkerRegistry& PreviewThreads() { return FPreviewThreads; }

    // Listing cache. The entry of AItem's page AOffset (-1: none) with or without hidden files;
    // ReadCache gives its text and time stamp, false when it is missing, expired or unreadable.
    bool ReadCache(const TZumoItem* AItem, QString& AText, TDateTime& ADateTime, int AOffset,
                   bool AShowHidden) const;
    bool WriteCache(const TZumoItem* AItem, const QString& AText, int AOffset,
                    bool AShowHidden) const;
    // Rewrites the cached listing of a folder on a background thread of the lowest priority.
    void UpdateCache(const TZumoItem* AParentItem);
    // The same for the folder that holds AZumoItem.
    void UpdateCacheFromChildItem(const TZumoItem* AZumoItem);
    // Removes a file's item cache folder, or every cached page of a folder.
    void ClearCache(const TZumoItem* AZumoItem);
    // Removes the entries of the user cache folder older than DirCacheTime.
    void EraseOldCache();
    // Removes every item cache folder.
    void EraseFileCache();
    // The item cache folder of a file: its cached copies, part files, pictures and cache-info
    // file ".file". Not created here.
    QString ItemCacheDirectory(const TZumoItem* AZumoItem) const;
    // Where the copy of a file in its item cache folder goes: the folder itself, or its
    // sub-folder "content" for an item named like one of the program's own files there.
    QString ItemCacheFileFolder(const TZumoItem* AZumoItem) const;

    // Item operations: one request each on the calling thread. Returned items belong to the
    // caller; null or false after a refusal or a failed call.
    std::unique_ptr<TZumoItem> MakeDirectory(const TZumoItem* AParentItem,
                                             const QString& ACreateName, TDateTime ADateTime,
                                             bool AUpdateCache);
    std::unique_ptr<TZumoItem> Rename(const TZumoItem* AZumoItem, const QString& ANewName,
                                      bool AUpdateCache);
    // The rename on the service alone ("moveFile" with a new name), without carrying the local
    // cache along: for items whose cache the caller looks after itself.
    std::unique_ptr<TZumoItem> RenameOnService(const TZumoItem* AZumoItem, const QString& ANewName);
    bool Delete(const TZumoItem* AZumoItem, bool AUpdateCache);
    std::unique_ptr<TZumoItem> GetItemProperty(const TZumoItem* AZumoItem,
                                               QString& varResponseText);
    // After a rename: moves AOldPath to ANewPath in the file's cache-info record, records the
    // MD5 of the local copy and of the service's current record.
    bool CreateCacheInfo_RenameSub(const TZumoItem* AZumoItem, const QString& AOldPath,
                                   const QString& ANewPath);

    bool Enabled() const { return !FValtoken.isEmpty(); }
    const QString& Valtoken() const { return FValtoken; }
    const QString& Email() const { return FEmail; }
    const QString& ScreenName() const { return FScreenName; }
    // The user cache folder while signed in, the cache base folder while signed out.
    QString CacheDirectory() const;
    const QString& ApplicationDirectory() const { return FDefaultCacheDirectory; }
    const QString& IniFileName() const { return FIniFileName; }
    qint64 EventTag() const { return FEventTag; }

    // Settings that requests and transfers read on their own threads while the options may
    // change: every read and change takes the settings lock, and reads give copies.
    bool ShowHidden() const { return ReadSetting(FShowHidden); }
    void SetShowHidden(bool A) { WriteSetting(FShowHidden, A); }
    bool FullSSL() const { return ReadSetting(FFullSSL); }
    void SetFullSSL(bool A) { WriteSetting(FFullSSL, A); }
    THostData Proxy() const { return ReadSetting(FProxy); }
    void SetProxy(const THostData& A) { WriteSetting(FProxy, A); }
    int MaxCount() const { return ReadSetting(FMaxCount); }
    void SetMaxCount(int A) { WriteSetting(FMaxCount, A); }
    TDateTime DirCacheTime() const { return ReadSetting(FCacheTime_Dir); }
    void SetDirCacheTime(TDateTime A) { WriteSetting(FCacheTime_Dir, A); }
    TDateTime FileCacheTime() const { return ReadSetting(FCacheTime_File); }
    void SetFileCacheTime(TDateTime A) { WriteSetting(FCacheTime_File, A); }
    TDateTime CacheMinTime() const { return ReadSetting(FCacheOnlyTime_Dir); }
    void SetCacheMinTime(TDateTime A) { WriteSetting(FCacheOnlyTime_Dir, A); }
    bool UseStreamCache() const { return ReadSetting(FUseStreamCache); }
    void SetUseStreamCache(bool A) { WriteSetting(FUseStreamCache, A); }
    qint64 UseStreamCacheMaxSize() const { return ReadSetting(FUseStreamCacheMaxSize); }
    void SetUseStreamCacheMaxSize(qint64 A) { WriteSetting(FUseStreamCacheMaxSize, A); }
    TZumoRangeInfo DownloadRange() const { return ReadSetting(FDownloadRangeInfo); }
    void SetDownloadRange(const TZumoRangeInfo& A) { WriteSetting(FDownloadRangeInfo, A); }
    TZumoRangeInfo UploadRange() const { return ReadSetting(FUploadRangeInfo); }
    void SetUploadRange(const TZumoRangeInfo& A) { WriteSetting(FUploadRangeInfo, A); }
    bool MargeUpload() const { return ReadSetting(FUploadMarge); }
    void SetMargeUpload(bool A) { WriteSetting(FUploadMarge, A); }
    bool MargeDownload() const { return ReadSetting(FDownloadMarge); }
    void SetMargeDownload(bool A) { WriteSetting(FDownloadMarge, A); }
    bool DownloadMoveTrash() const { return ReadSetting(FDownloadOverWriteTrash); }
    void SetDownloadMoveTrash(bool A) { WriteSetting(FDownloadOverWriteTrash, A); }
    // The bandwidth timetable (see ZumoBandwidth.h) as written in the settings.
    QString BandwidthLimit() const { return ReadSetting(FBandwidthLimit); }
    // Keeps the timetable and puts it in force for every transfer of the process at once.
    // False (nothing changed) when the text is not a timetable; AError then tells why.
    bool SetBandwidthLimit(const QString& AText, QString* AError = nullptr);
    TStringListDef& ExtOptions() { return FExtOptionList; }
    const TStringListDef& ExtOptions() const { return FExtOptionList; }
    void SetExtOptions(const TStringListDef& A) { FExtOptionList = A; }
    TZumoDirectAccessList& DirectAccessList() { return FDirectAccessList; }
    const TZumoDirectAccessList& DirectAccessList() const { return FDirectAccessList; }
    bool DirectAccessEnabled() const { return FDirectAccessEnabled; }
    void SetDirectAccessEnabled(bool A) { FDirectAccessEnabled = A; }
    // The entries and the switch replaced in one step under the settings lock, safe while
    // requests run on other threads (DirectAccessFor reads them under it). The two above are for
    // the settings and for changes before any request runs.
    void SetDirectAccess(const TZumoDirectAccessList& AList, bool AEnabled);
    const TOnZumoReadDirectory& OnReadDirectory() const { return FOnReadDirectory; }
    void SetOnReadDirectory(TOnZumoReadDirectory A) { FOnReadDirectory = std::move(A); }
    const TOnZumoCachedPage& OnCachedPage() const { return FOnCachedPage; }
    void SetOnCachedPage(TOnZumoCachedPage A) { FOnCachedPage = std::move(A); }
    const TOnZumoDownloadPreviewEvent& OnZumoDownloadPreview() const {
        return FOnZumoDownloadPreviewEvent;
    }
    void SetOnZumoDownloadPreview(TOnZumoDownloadPreviewEvent A) {
        FOnZumoDownloadPreviewEvent = std::move(A);
    }

protected:
    template <typename T> T ReadSetting(const T& AField) const {
        const std::shared_lock lock(FSettingsLock);
        return AField;
    }
    template <typename T> void WriteSetting(T& AField, const T& AValue) {
        const std::unique_lock lock(FSettingsLock);
        AField = AValue;
    }

    // Guards the settings read through ReadSetting and the direct-access entries and switch (a
    // standard lock, which the thread sanitizer sees; it does not see Qt's).
    mutable std::shared_mutex FSettingsLock;

    // Creates the user cache folder, private to the user.
    void CreateUserCacheDirectory() const;

    QString FIniFileName;
    QString FValtoken;
    QString FEmail;
    QString FScreenName;
    bool FShowHidden = false;
    bool FFullSSL = false;
    THostData FProxy;
    TOnZumoReadDirectory FOnReadDirectory;
    TOnZumoCachedPage FOnCachedPage;
    TDateTime FCacheTime_Dir = 7.0;
    TDateTime FCacheTime_File = 7.0;
    TDateTime FCacheOnlyTime_Dir = 10.0 / 86400;
    bool FUseStreamCache = true;
    qint64 FUseStreamCacheMaxSize = 209715200;
    int FMaxCount = 100;
    std::atomic<qint64> FEventTag{1};
    TZumoRangeInfo FDownloadRangeInfo{1024000, 3, QString()};
    TZumoRangeInfo FUploadRangeInfo{1024000, 1, QStringLiteral("LINUX GENERIC")};
    TStringListDef FExtOptionList;
    QString FBandwidthLimit;
    bool FUploadMarge = true;
    bool FDownloadMarge = false;
    bool FDownloadOverWriteTrash = true;
    bool FDirectAccessEnabled = false;
    TZumoDirectAccessList FDirectAccessList;
    QString FDefaultCacheDirectory;
    TOnZumoDownloadPreviewEvent FOnZumoDownloadPreviewEvent;
    // Last, so that they are destroyed first: they wait for the workers, which use the other
    // fields until they end.
    TZumoWorkerRegistry FPreviewThreads;
    TZumoWorkerRegistry FReadThreads;
};
