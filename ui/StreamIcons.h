#pragma once
// The pictures of the stream list's rows (StreamImageList), drawn here so that every state looks
// different on any icon theme: 0 download waiting, 1 download started, 2 download done, 3 upload
// waiting, 4 upload started, 5 upload done, 6 unused, 7 server-side transfer live, 8 server-side
// transfer done, 9 cancelled, 10 failed, 11 server-side transfer no longer followed.
#include <QIcon>
#include <QList>

// Their indexes.
enum : int {
    iiDownloadWait = 0,
    iiDownload = 1,
    iiDownloadDone = 2,
    iiUploadWait = 3,
    iiUpload = 4,
    iiUploadDone = 5,
    iiTransfer = 7,
    iiTransferDone = 8,
    iiCancel = 9,
    iiError = 10,
    iiTransferCheckError = 11
};

QList<QIcon> CreateStreamImageList();
