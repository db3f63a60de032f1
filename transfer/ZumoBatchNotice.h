#pragma once
// One desktop notice for a batch of transfers: the transfers that end while others still run
// are counted together, and when the last one has ended the batch is summed up in one sentence
// ("3 downloads done, 1 failed"), never one notice per file.
#include "transfer/ZumoUpDownThread.h"

#include <QString>
#include <array>

// The words of a notice, from the language file. "%d" stands for a number.
struct TBatchNoticeTexts {
    QString DownloadDone = QStringLiteral("1 download done");
    QString DownloadsDone = QStringLiteral("%d downloads done");
    QString UploadDone = QStringLiteral("1 upload done");
    QString UploadsDone = QStringLiteral("%d uploads done");
    QString CopyDone = QStringLiteral("1 copy done");
    QString CopiesDone = QStringLiteral("%d copies done");
    QString Failed = QStringLiteral("%d failed");
    QString Title = QStringLiteral("Transfers finished");
    QString TitleFailed = QStringLiteral("Transfers finished with errors");
};

// When notices are shown: for every batch, for batches with a failure, never.
enum TBatchNoticeMode { nmOn = 0, nmErrorsOnly = 1, nmOff = 2 };

class TTransferBatch {
public:
    // A transfer of the batch ended in AState; ADownloadFolder is the local folder a download
    // wrote to (empty: none of the user's).
    void Ended(TZumoStreamType AType, TZumoStreamState AState,
               const QString& ADownloadFolder = QString());
    bool IsEmpty() const;
    int FailedCount() const;
    // The folder of the last download that ended done; empty when there is none.
    const QString& DownloadFolder() const { return FDownloadFolder; }
    // Whether this batch makes a notice under AMode.
    bool Notifies(TBatchNoticeMode AMode) const;
    QString Title(const TBatchNoticeTexts& ATexts) const;
    // One part per kind that ended, in the order downloads, uploads, copies: "3 downloads done,
    // 1 failed; 1 upload done". Cancelled transfers are not counted (the user ended them).
    QString Body(const TBatchNoticeTexts& ATexts) const;
    void Clear();

private:
    struct TCount {
        int Done = 0;
        int Failed = 0;
    };
    std::array<TCount, 3> FCounts{}; // by TZumoStreamType
    QString FDownloadFolder;
};
