#pragma once
// The ways the program makes top-level transfer workers and preview fetches, for a client. Each
// worker belongs to the caller; a preview fetch deletes itself.
#include "transfer/ZumoPreviewThread.h"
#include "transfer/ZumoUpDownThread.h"

#include <memory>

// A download of AZumoItem into ADestFolder (empty: its cache folder), using the file cache;
// started at once with AAutoStart, opened when done with AAutoOpen; with AResumable a cut-off
// download keeps its bytes and record for a later run (SetDownloadResumable).
std::unique_ptr<TZumoUpDownThread> Download(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                                            const QString& ADestFolder, bool AMoveTrash,
                                            bool AMarge, bool AAutoStart, bool AAutoOpen,
                                            bool AResumable = false);
// An upload of local file or folder AUploadFile into remote folder AParentItem; AReplaceId is
// the id of the item of its name that the user confirmed replacing (empty: the user saw none),
// unset when nobody was asked.
std::unique_ptr<TZumoUpDownThread> Upload(TZumoFileSystem4* AZumoFs, const TZumoItem* AParentItem,
                                          const QString& AUploadFile, bool AUploadMarge,
                                          bool AAutoStart,
                                          const std::optional<QString>& AReplaceId = std::nullopt);
// A server-side copy or move of AZumoItem into remote folder ADestItem; AStartedProgressId
// follows a copy started in an earlier run.
std::unique_ptr<TZumoUpDownThread> Transfer(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                                            const TZumoItem* ADestItem, bool AMove, bool AAutoStart,
                                            const QString& AStartedProgressId = QString());
// A running preview fetch, or null when the item has no id of a wanted picture. The caller may
// drop the pointer at once.
TZumoPreviewThumbnailDownloadThread* DownloadPreviewThumbnail(TZumoFileSystem4* AZumoFs,
                                                              const TZumoItem* AZumoItem,
                                                              TZumoThumbnailPreview ThumbPreview);
