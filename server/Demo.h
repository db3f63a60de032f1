#pragma once
// The demo account and its data (made once; later starts keep what is there).
#include "server/BlobStore.h"
#include "server/Content.h"
#include "server/Options.h"
#include "server/Store.h"

namespace zumoserver {

void createDemoData(Store& store, BlobStore& blobs, ContentService& content,
                    const ServerOptions& options);

// Draws one of the demo pictures (index 0..4) and saves it as JPEG or PNG by the path's suffix.
bool drawDemoPicture(int index, int width, int height, const std::string& path);

} // namespace zumoserver
