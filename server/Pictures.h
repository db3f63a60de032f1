#pragma once
// Thumbnails and previews of JPEG and PNG files, made with QImage.
#include <string>
#include <string_view>

namespace zumoserver {

constexpr int kThumbnailSize = 160;
constexpr int kPreviewSize = 1024;

// True for names the service makes pictures of (.jpg, .jpeg, .png in any letter case).
bool isPictureName(std::string_view name);

// Decodes `source` and writes a small and a larger JPEG. False (and no files) when the body
// is not a readable picture.
bool makePictures(const std::string& source, const std::string& thumbnailPath,
                  const std::string& previewPath);

} // namespace zumoserver
