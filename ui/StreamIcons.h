#pragma once
// The pictures of the stream list's rows (StreamImageList), drawn here so that every state looks
// different on any icon theme: 0 download waiting, 1 download started, 2 download done, 3 upload
// waiting, 4 upload started, 5 upload done, 6 unused, 7 server-side transfer live, 8 server-side
// transfer done, 9 cancelled, 10 failed, 11 server-side transfer no longer followed.
#include <QIcon>
#include <QList>

QList<QIcon> CreateStreamImageList();
