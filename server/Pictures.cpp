/*
 * Makes a preview and a thumbnail JPEG from a JPEG or PNG file. makePictures decodes the source
 * once, honouring its orientation tag and decoding at a reduced size when possible. It then calls
 * writeScaled for each output. writeScaled shrinks the image, flattens transparency onto white and
 * saves under a temporary name before renaming it into place. If either output fails, both output
 * paths are removed.
 */
#include "server/Pictures.h"

#include "server/Secrets.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cctype>
#include <unistd.h>

namespace zumoserver {

namespace {

// Compares the last suffix.size() characters one by one after tolower; an empty suffix always
// matches.
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// Only shrinks: an image already within the box keeps its size. For example, 2000x1000 in a box of
// 1024 becomes 1024x512.
bool writeScaled(const QImage& image, int box, const std::string& path) {
    const QImage scaled =
        image.width() <= box && image.height() <= box
            ? image
            : image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha: flatten onto white.
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QImage argb = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < flat.height(); ++y) {
            auto* dst = reinterpret_cast<QRgb*>(flat.scanLine(y));
            const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < flat.width(); ++x) {
                const int a = qAlpha(src[x]);
                // Premultiplied channels are at most alpha, so c + (255 − a) stays within 255. A
                // half-transparent black pixel (0,0,0,128) becomes 127 in each channel, and a
                // fully transparent pixel becomes white.
                dst[x] = qRgb(qRed(src[x]) + (255 - a), qGreen(src[x]) + (255 - a),
                              qBlue(src[x]) + (255 - a));
            }
        }
    }
    // A name of its own: another process may be making the same picture at the same time.
    const std::string temp = path + ".tmp-" + randomHex(8);
    if (!flat.save(QString::fromStdString(temp), "JPEG", 85)) {
        ::unlink(temp.c_str());
        return false;
    }
    return ::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace

bool isPictureName(std::string_view name) {
    return endsWithNoCase(name, ".jpg") || endsWithNoCase(name, ".jpeg") ||
           endsWithNoCase(name, ".png");
}

bool makePictures(const std::string& source, const std::string& thumbnailPath,
                  const std::string& previewPath) {
    QImageReader reader(QString::fromStdString(source));
    reader.setAutoTransform(true);
    // Decode JPEGs straight at a reduced size when they are much larger than the preview.
    const QSize full = reader.size();
    // For example, a 5000x3000 JPEG is decoded 2048 wide with its height scaled in proportion,
    // still well above the 1024 preview.
    if (full.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize) &&
        (full.width() > 2 * kPreviewSize || full.height() > 2 * kPreviewSize))
        reader.setScaledSize(full.scaled(2 * kPreviewSize, 2 * kPreviewSize, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    // The thumbnail is not tried once the preview fails. Either failure removes both paths.
    if (writeScaled(image, kPreviewSize, previewPath) &&
        writeScaled(image, kThumbnailSize, thumbnailPath))
        return true;
    ::unlink(previewPath.c_str());
    ::unlink(thumbnailPath.c_str());
    return false;
}

} // namespace zumoserver
