#include "platform/Decoders.h"

#include "platform/Errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstring>

namespace platform {

namespace {

constexpr int kAllocationLimitMb = static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024));

QByteArray View(const std::string& bytes)
{
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool SizeAllowed(const QSize& size)
{
    return size.isValid() && size.width() > 0 && size.height() > 0 &&
           std::int64_t(size.width()) * size.height() <= kMaxPicturePixels;
}

// Reads one image with Qt's reader for the format, or returns a null image.
QImage ReadWithQt(const QByteArray& data, const char* format, int index = -1)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kAllocationLimitMb);
    if (index >= 0 && !reader.jumpToImage(index)) return {};
    if (!SizeAllowed(reader.size())) return {};
    return reader.read();
}

std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
unsigned Le16(const unsigned char* p) { return p[0] | p[1] << 8; }

} // namespace

QImage DecodeBmp(const std::string& bytes)
{
    static const std::string kInvalid = "ビットマップイメージが不正です";
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') throw PictureError(kInvalid);
    QImage image = ReadWithQt(View(bytes), "bmp");
    if (image.isNull()) throw PictureError(kInvalid);
    // Bitmaps are drawn opaque.
    if (image.hasAlphaChannel() && image.format() != QImage::Format_Indexed8) image.convertTo(QImage::Format_RGB32);
    return image;
}

QImage DecodeIco(const std::string& bytes)
{
    static const std::string kInvalid = "アイコンイメージが不正です";
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 6 || Le16(d) != 0 || Le16(d + 2) != 1) throw PictureError(kInvalid);
    const unsigned count = Le16(d + 4);
    if (count == 0 || 6 + size_t(count) * 16 > bytes.size()) throw PictureError(kInvalid);

    // Pick the largest entry (then the deepest) from the directory; the
    // directory's 0 means 256.
    int best = -1;
    std::int64_t bestArea = -1;
    unsigned bestDepth = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = d + 6 + size_t(i) * 16;
        const std::int64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const unsigned depth = Le16(e + 6);
        const std::uint32_t size = Le32(e + 8), offset = Le32(e + 12);
        if (offset >= bytes.size() || size > bytes.size() - offset || size < 8) continue;
        // PNG entries carry their true size in the PNG header.
        std::int64_t area = w * h;
        if (std::memcmp(d + offset, "\x89PNG", 4) == 0 && size >= 24)
            area = std::int64_t(d[offset + 16] << 24 | d[offset + 17] << 16 | d[offset + 18] << 8 | d[offset + 19]) *
                   (d[offset + 20] << 24 | d[offset + 21] << 16 | d[offset + 22] << 8 | d[offset + 23]);
        if (area > bestArea || (area == bestArea && depth > bestDepth)) {
            best = static_cast<int>(i);
            bestArea = area;
            bestDepth = depth;
        }
    }
    if (best < 0) throw PictureError(kInvalid);

    const unsigned char* e = d + 6 + size_t(best) * 16;
    const std::uint32_t size = Le32(e + 8), offset = Le32(e + 12);
    QImage image;
    if (std::memcmp(d + offset, "\x89PNG", 4) == 0) {
        image = ReadWithQt(QByteArray::fromRawData(bytes.data() + offset, size), "png");
    } else {
        image = ReadWithQt(View(bytes), "ico", best);
    }
    if (image.isNull()) throw PictureError(kInvalid);
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace platform
