/*
 * Decodes BMP and ICO bytes into QImages. DecodeBmp checks the signature, then tries
 * DecodePlainBmp's direct copy for uncompressed 24- and 32-bit bitmaps, and otherwise uses Qt's
 * reader through ReadWithQt. DecodeIco walks the icon directory itself, picks one entry and reads
 * it with Qt's PNG or ICO reader. Sizes are checked against kMaxPicturePixels before pixels are
 * read, and bad input raises PictureError. TakeOrAllocate lets a caller pass back an earlier RGB32
 * image so that its buffer is reused.
 */
#include "platform/Decoders.h"

#include "platform/Errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <climits>
#include <cstring>

namespace platform {

namespace {

// Little-endian reads: bytes 01 02 03 04 give 0x04030201.
std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
unsigned Le16(const unsigned char* p) { return p[0] | p[1] << 8; }

// The pixel cap at four bytes per pixel, in the whole mebibytes that Qt's allocation limit takes.
constexpr int kAllocationLimitMb = static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024));

QByteArray View(const std::string& bytes)
{
    // No copy is made, so the array is valid only while bytes lives unchanged.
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
    // Orientation metadata is not applied. The size check uses the size the reader reports before
    // read() allocates, and a reader that reports no valid size yields a null image.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kAllocationLimitMb);
    if (index >= 0 && !reader.jumpToImage(index)) return {};
    if (!SizeAllowed(reader.size())) return {};
    return reader.read();
}

// The bitmaps cameras, scanners and paint programs write most, uncompressed
// 24- and 32-bit, go straight from the file into the image in one pass; Qt's
// reader converts pixel by pixel through a device and is several times slower.
// Returns a null image for any other kind, which Qt's reader then takes.
QImage DecodePlainBmp(const std::string& bytes, QImage* reuse)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 54) return {};
    const std::uint32_t offset = Le32(d + 10), headerSize = Le32(d + 14);
    if (headerSize < 40 || headerSize > 124) return {};
    const std::int32_t width = static_cast<std::int32_t>(Le32(d + 18));
    const std::int32_t rawHeight = static_cast<std::int32_t>(Le32(d + 22));
    const unsigned planes = Le16(d + 26), bpp = Le16(d + 28);
    const std::uint32_t compression = Le32(d + 30);
    if (planes != 1 || (bpp != 24 && bpp != 32) || compression != 0) return {};
    // A negative height marks a top-down bitmap. Zero, and INT32_MIN, whose magnitude does not fit
    // in int32, are rejected.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return {};
    const std::int64_t height = rawHeight < 0 ? -std::int64_t(rawHeight) : rawHeight;
    if (std::int64_t(width) * height > kMaxPicturePixels) return {};
    // Rows are padded to a multiple of four bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 =
    // 12 bytes, 9 of pixels and 3 of padding.
    const std::uint64_t stride = (std::uint64_t(width) * bpp + 31) / 32 * 4;
    // The first test keeps bytes.size() - offset from wrapping, so every row must lie inside the
    // data after the pixel offset.
    if (offset > bytes.size() || stride * std::uint64_t(height) > bytes.size() - offset) return {};

    QImage image = TakeOrAllocate(reuse, width, static_cast<int>(height));
    if (image.isNull()) return {};
    // A positive height stores the bottom row first, so output row y reads file row height - 1 -
    // y.
    const bool bottomUp = rawHeight > 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = d + offset + stride * std::uint64_t(bottomUp ? height - 1 - y : y);
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        if (bpp == 24) {
            // Four pixels from three little-endian words: B G R B | G R B G | R B G R.
            std::int32_t x = 0;
            for (; x + 4 <= width; x += 4, src += 12) {
                std::uint32_t a, b, c;
                std::memcpy(&a, src, 4);
                std::memcpy(&b, src + 4, 4);
                std::memcpy(&c, src + 8, 4);
                // The low three bytes of a are B, G, R of the first pixel, which already form
                // 0x00RRGGBB; the top byte becomes opaque alpha.
                dst[x] = 0xFF000000u | (a & 0xFFFFFFu);
                dst[x + 1] = 0xFF000000u | a >> 24 | (b & 0xFFFFu) << 8;
                dst[x + 2] = 0xFF000000u | b >> 16 | (c & 0xFFu) << 16;
                dst[x + 3] = 0xFF000000u | c >> 8;
            }
            for (; x < width; ++x, src += 3)
                dst[x] = 0xFF000000u | std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0];
        } else {
            for (std::int32_t x = 0; x < width; ++x, src += 4)
                dst[x] = 0xFF000000u | std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0];
        }
    }
    return image;
}

} // namespace

QImage TakeOrAllocate(QImage* reuse, int width, int height)
{
    QImage image;
    // The buffer is taken only when size and format match and no other QImage shares it; the swap
    // leaves *reuse null. Otherwise a new RGB32 image is made, and a null result is rejected by
    // the caller.
    if (reuse && reuse->width() == width && reuse->height() == height && reuse->format() == QImage::Format_RGB32 &&
        reuse->isDetached()) {
        image.swap(*reuse);
    } else {
        image = QImage(width, height, QImage::Format_RGB32);
    }
    return image;
}

QImage DecodeBmp(const std::string& bytes, QImage* reuse)
{
    static const std::string kInvalid = "ビットマップイメージが不正です";
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') throw PictureError(kInvalid);
    if (QImage plain = DecodePlainBmp(bytes, reuse); !plain.isNull()) return plain;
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
    // The six-byte header must hold 0 and then type 1, and the directory of 16-byte entries must
    // fit in the data.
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
        // Entries whose data lies outside the file, or is under 8 bytes long, are skipped, so the
        // signature test below stays in bounds.
        if (offset >= bytes.size() || size > bytes.size() - offset || size < 8) continue;
        // PNG entries carry their true size in the PNG header.
        std::int64_t area = w * h;
        // A PNG's width and height are the big-endian words at bytes 16 and 20 of its IHDR header.
        if (std::memcmp(d + offset, "\x89PNG", 4) == 0 && size >= 24)
            area = std::int64_t(d[offset + 16] << 24 | d[offset + 17] << 16 | d[offset + 18] << 8 | d[offset + 19]) *
                   (d[offset + 20] << 24 | d[offset + 21] << 16 | d[offset + 22] << 8 | d[offset + 23]);
        // Equal areas go to the greater bit depth; on a full tie the earlier entry stays.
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
        // Other entries are read by Qt's ICO reader from the whole file, using the chosen entry's
        // index.
        image = ReadWithQt(View(bytes), "ico", best);
    }
    if (image.isNull()) throw PictureError(kInvalid);
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace platform
