// Windows metafile player.
//
// Both kinds are held as one enhanced-metafile record stream: an EMF file is
// played from its own bytes, a WMF file is translated once at load into
// enhanced records (object slots become handle numbers, 16-bit text is decoded
// to UTF-16, the picture's window is set up by leading records). Drawing walks
// that stream without allocating per record and feeds one GDI-like state
// machine that keeps QPainter's pen, brush, transform and clip in step only
// when something really changed.
//
// Coordinate spaces, from the file outwards:
//   logical  - what records hold;
//   device   - the recording device's pixels (world and page transform applied);
//   output   - our natural-size pixels at 96 dpi, origin at the picture's top
//              left (the frame maps onto 0,0..width,height);
//   painter  - whatever the caller's painter had as its transform.
// `toOutput_` is device->output, `T_` logical->output, `base_` output->painter.

#include "platform/Metafile.h"

#include "platform/Errors.h"
#include "platform/MetafileRecords.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStringDecoder>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform {

using namespace metafile;

namespace {

// Every structural problem found while loading ends in this one PictureError. Playback does not
// call Fail; it skips bad records instead.
const char* const kBadMetafile = "メタファイルが不正です";

[[noreturn]] void Fail() { throw PictureError(kBadMetafile); }

// ---- Little-endian reads ------------------------------------------------------
// The callers check the range first; these only assemble bytes.
inline std::uint32_t U32(const std::uint8_t* p)
{
    // The bytes are put together one at a time, so the result does not depend on the host's byte
    // order or on alignment.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::int32_t I32(const std::uint8_t* p) { return std::int32_t(U32(p)); }
inline std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::int16_t I16(const std::uint8_t* p) { return std::int16_t(U16(p)); }
inline float F32(const std::uint8_t* p)
{
    const std::uint32_t bits = U32(p);
    float f;
    // memcpy reinterprets the 32 bits as a float without the undefined behaviour of a pointer
    // cast.
    std::memcpy(&f, &bits, 4);
    return f;
}

// One record (or any byte range): reads outside it give 0, and Has() tells
// whether a field is really there.
struct Span {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    bool Has(std::uint64_t offset, std::uint64_t length) const
    {
        // The length is compared with size - offset only after offset <= size has been checked, so
        // a huge offset or length cannot wrap around. With size 10, Has(8, 2) is true, Has(8, 3)
        // is false and Has(11, 0) is false.
        return offset <= size && length <= size - offset;
    }
    std::uint32_t u32(std::size_t o) const { return Has(o, 4) ? U32(data + o) : 0; }
    std::int32_t i32(std::size_t o) const { return Has(o, 4) ? I32(data + o) : 0; }
    std::uint16_t u16(std::size_t o) const { return Has(o, 2) ? U16(data + o) : 0; }
    std::int16_t i16(std::size_t o) const { return Has(o, 2) ? I16(data + o) : 0; }
    std::uint8_t u8(std::size_t o) const { return Has(o, 1) ? data[o] : 0; }
    float f32(std::size_t o) const { return Has(o, 4) ? F32(data + o) : 0.0f; }
    // The bytes at [offset, offset+length) or an empty span when they overrun.
    Span Sub(std::uint64_t offset, std::uint64_t length) const
    {
        return Has(offset, length) ? Span{data + offset, std::size_t(length)} : Span{};
    }
};

// COLORREF: 0x00BBGGRR. The top byte marks palette-relative colours, which
// we show as the plain RGB they carry.
inline QColor ColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

inline bool Finite(double v) { return std::isfinite(v); }

// ---- Device-independent bitmaps ------------------------------------------------

struct DibInfo {
    std::int64_t width = 0;
    std::int64_t height = 0;  // always positive here; topDown tells the row order
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::size_t infoSize = 0;               // header + masks + colour table
    // Holds 256 entries for depths of 8 bits or fewer, so any byte used as an index is in range.
    // It stays empty for deeper bitmaps.
    std::vector<QRgb> palette;
};

// The 16 colours of the VGA palette, used for palette-index colour tables
// (DIB_PAL_COLORS), whose logical palette we do not track.
const QRgb kVgaPalette[16] = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

// Reads a BITMAPINFO (core, 40-byte or V4/V5 header, then masks and colour
// table). Fails on anything that does not fit the given bytes or the limits.
bool ParseDibInfo(Span info, std::uint32_t usage, DibInfo& out)
{
    if (!info.Has(0, 4)) {
        return false;
    }
    // The first field is the header's own size, and it picks the layout. 12 means the core header,
    // with 16-bit sizes and 3-byte table entries. 40 to 1024 means the info header and its longer
    // versions, with signed 32-bit sizes.
    const std::uint32_t headerSize = info.u32(0);
    std::uint64_t clrUsed = 0;
    int entrySize = 4;
    if (headerSize == 12) {
        if (!info.Has(0, 12)) {
            return false;
        }
        out.width = info.u16(4);
        out.height = info.u16(6);
        out.bpp = info.u16(10);
        entrySize = 3;
    } else if (headerSize >= 40 && headerSize <= 1024) {
        if (!info.Has(0, headerSize)) {
            return false;
        }
        out.width = info.i32(4);
        // A negative height marks a top-down bitmap and is stored as its magnitude. The 64-bit
        // type keeps negating INT32_MIN from overflowing.
        const std::int64_t h = info.i32(8);
        out.topDown = h < 0;
        out.height = h < 0 ? -h : h;
        out.bpp = info.u16(14);
        out.compression = info.u32(16);
        clrUsed = info.u32(32);
        // Headers of 52 bytes or more carry the red, green and blue masks inside themselves; 56
        // bytes or more add the alpha mask.
        if (headerSize >= 52) {
            out.masks[0] = info.u32(40);
            out.masks[1] = info.u32(44);
            out.masks[2] = info.u32(48);
            if (headerSize >= 56) {
                out.masks[3] = info.u32(52);
            }
        }
    } else {
        return false;
    }
    std::uint64_t offset = headerSize;
    // Only the plain 40-byte header keeps its masks after itself, as three DWORDs, or four with
    // alpha bitfields.
    if (headerSize == 40 && (out.compression == BI_BITFIELDS || out.compression == BI_ALPHABITFIELDS)) {
        const int count = out.compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (!info.Has(offset, 4u * count)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            out.masks[i] = info.u32(offset + 4u * i);
        }
        offset += 4u * count;
    }
    // The side limits are tested before the product, and every limit is tested before any colour
    // table or pixel is read.
    if (out.width <= 0 || out.height <= 0 || out.width > kMaxBitmapSide || out.height > kMaxBitmapSide
        || out.width * out.height > kMaxBitmapPixels) {
        return false;
    }
    const bool embedded = out.compression == BI_JPEG || out.compression == BI_PNG;
    switch (out.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    // A bit count of 0 is allowed only when the pixels are an embedded JPEG or PNG, which carries
    // its own depth.
    case 0: if (!embedded) return false; break;
    default: return false;
    }
    if (out.compression == BI_RLE8 && out.bpp != 8) return false;
    if (out.compression == BI_RLE4 && out.bpp != 4) return false;
    if (out.compression > BI_ALPHABITFIELDS) return false;

    // With DIB_PAL_COLORS the table holds 16-bit palette indices instead of colour quads, so
    // entries shrink to 2 bytes. The core header's 3-byte entries stay as they are.
    if (usage == DIB_PAL_COLORS && entrySize == 4) {
        entrySize = 2;
    }
    std::uint64_t entries = clrUsed;
    // A zero colour count means the full table for the depth: 4 bits give 16 entries and 8 bits
    // give 256.
    if (out.bpp >= 1 && out.bpp <= 8 && entries == 0) {
        entries = 1u << out.bpp;
    }
    if (entries > 65536 || !info.Has(offset, entries * entrySize)) {
        // A table that runs past the header is only acceptable when nothing
        // needs it; a short table for an indexed bitmap is a lying header.
        if (out.bpp > 8 && clrUsed != 0) {
            // Such a truecolour table is dropped, so infoSize ends right after the header and
            // masks.
            entries = 0;
        } else {
            return false;
        }
    }
    if (out.bpp <= 8) {
        // At most 256 entries are read even when the header lists more, since no index can go past
        // 255. Entries that are not listed stay opaque black.
        const std::uint64_t used = std::min<std::uint64_t>(entries, 256);
        out.palette.resize(256, 0xFF000000);
        for (std::uint64_t i = 0; i < used; ++i) {
            const std::size_t o = std::size_t(offset + i * entrySize);
            if (entrySize == 2) {
                // A palette index is reduced to its low four bits and looked up among the 16 fixed
                // colours.
                out.palette[i] = kVgaPalette[info.u16(o) & 15];
            } else {
                // Table entries are stored blue, green, red, then a reserved byte, hence the
                // reversed reads.
                out.palette[i] = qRgb(info.u8(o + 2), info.u8(o + 1), info.u8(o));
            }
        }
    }
    // infoSize is where a packed DIB's pixels begin. A 40-byte header at 8 bits with no colour
    // count gives 40 + 256 * 4 = 1064.
    out.infoSize = std::size_t(offset + entries * entrySize);
    return true;
}

// Size of the BITMAPINFO at the start of a packed DIB (0 when unreadable).
std::size_t PackedDibInfoSize(Span dib)
{
    // The table is counted at 4 bytes an entry (DIB_RGB_COLORS). A result of 0 means the header
    // could not be read.
    DibInfo info;
    return ParseDibInfo(dib, DIB_RGB_COLORS, info) ? info.infoSize : 0;
}

struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // Finds the mask's lowest set bit and the largest value of the field above it. 0x03E0 gives
    // shift 5 and max 31, so a field value of 31 maps to 255 and 16 maps to 16 * 255 / 31 = 131.
    explicit MaskChannel(std::uint32_t m) : mask(m)
    {
        if (m == 0) {
            return;
        }
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        max = m;
    }
    int Get(std::uint32_t pixel, int fallback) const
    {
        // A zero mask reads as the caller's fallback, such as 255 for a missing alpha mask.
        if (max == 0) {
            return fallback;
        }
        // The 64-bit product keeps a 32-bit field times 255 from overflowing.
        return int(std::uint64_t((pixel & mask) >> shift) * 255 / max);
    }
};

// Ignore treats the top byte of a 32-bit pixel as unused and the image as opaque; Premultiplied
// keeps that byte as alpha.
enum class DibAlpha { Ignore, Premultiplied };

QImage DecodeRle(const DibInfo& dib, Span bits)
{
    QImage image(int(dib.width), int(dib.height), QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    image.fill(0);  // skipped pixels leave the destination as it was
    const bool four = dib.compression == BI_RLE4;
    std::int64_t x = 0;
    std::int64_t row = 0;  // counted from the bottom
    std::size_t i = 0;
    // Writes one palette colour at the cursor and always advances x. Runs that spill past the row,
    // and deltas that jump out of the bitmap, therefore draw only the pixels that land inside it.
    // Rows count from the bottom unless the bitmap is top-down.
    auto put = [&](int index) {
        if (x < dib.width && row < dib.height) {
            const int y = int(dib.topDown ? row : dib.height - 1 - row);
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = dib.palette[std::size_t(index) & 255];
        }
        ++x;
    };
    // Each step reads a pair of bytes. A nonzero first byte is an encoded run; a zero first byte
    // is an escape, and its second byte picks end of line, end of bitmap, delta or an absolute
    // run.
    while (i + 1 < bits.size && row < dib.height) {
        const int count = bits.data[i];
        const int value = bits.data[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count && x < dib.width; ++k) {
                // In RLE4 one byte holds two indices that alternate, high nibble first: count 5
                // with value 0x12 draws 1, 2, 1, 2, 1.
                put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (i + 1 >= bits.size) {
                break;
            }
            x += bits.data[i];
            row += bits.data[i + 1];
            i += 2;
        } else {  // absolute run of `value` pixels, padded to 16 bits
            // An absolute run of value pixels takes value bytes in RLE8, or half that rounded up
            // in RLE4. Five 4-bit pixels take 3 bytes, which the rounding below pads to 4.
            const std::size_t bytes = four ? (std::size_t(value) + 1) / 2 : std::size_t(value);
            if (i + bytes > bits.size) {
                break;
            }
            for (int k = 0; k < value; ++k) {
                const int b = bits.data[i + (four ? std::size_t(k) / 2 : std::size_t(k))];
                put(four ? ((k & 1) ? b & 15 : b >> 4) : b);
            }
            i += (bytes + 1) & ~std::size_t(1);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Decodes a DIB to RGB32, or premultiplied ARGB when the pixels carry alpha
// that should count (AlphaBlend) or when some pixels are left untouched (RLE).
QImage DecodeDib(Span info, Span bits, std::uint32_t usage, DibAlpha alpha)
{
    DibInfo dib;
    if (!ParseDibInfo(info, usage, dib)) {
        return {};
    }
    // Embedded JPEG or PNG data goes to Qt's image reader over the record's own bytes, since
    // fromRawData does not copy. The reader's size is checked before any pixels are decoded.
    if (dib.compression == BI_JPEG || dib.compression == BI_PNG) {
        QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bits.data), qsizetype(bits.size));
        QBuffer buffer(&raw);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kMaxBitmapSide || size.height() > kMaxBitmapSide
            || std::int64_t(size.width()) * size.height() > kMaxBitmapPixels) {
            return {};
        }
        QImage image = reader.read();
        return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (dib.compression == BI_RLE8 || dib.compression == BI_RLE4) {
        return DecodeRle(dib, bits);
    }
    // Rows are padded to a multiple of four bytes: width 10 at 24 bits is 30 bytes, stored as 32.
    const std::int64_t stride = ((dib.width * dib.bpp + 31) / 32) * 4;
    // All rows must be present before any is read, which lets the per-pixel loops below go without
    // bounds checks.
    if (stride * dib.height > std::int64_t(bits.size)) {
        return {};  // the header promises more pixels than the record holds
    }
    const bool withAlpha = alpha == DibAlpha::Premultiplied && dib.bpp == 32;
    QImage image(int(dib.width), int(dib.height),
                 withAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    std::uint32_t masks[4] = {dib.masks[0], dib.masks[1], dib.masks[2], dib.masks[3]};
    const bool bitfields = dib.compression == BI_BITFIELDS || dib.compression == BI_ALPHABITFIELDS;
    // Without bitfield masks, or with all-zero ones, the defaults apply: 5-5-5 for 16 bits and
    // 8-8-8 for 24 and 32 bits.
    if (!bitfields || (masks[0] | masks[1] | masks[2]) == 0) {
        if (dib.bpp == 16) {
            masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
        }
    }
    const MaskChannel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
    const int w = int(dib.width);
    for (int y = 0; y < int(dib.height); ++y) {
        // A bottom-up bitmap stores the last image row first, so image row y comes from stored
        // line height - 1 - y.
        const std::uint8_t* src = bits.data + stride * (dib.topDown ? y : dib.height - 1 - y);
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        switch (dib.bpp) {
        case 1:
            // 1-bit rows are read most significant bit first: pixel 9 is bit 6 of byte 1.
            for (int x = 0; x < w; ++x) dst[x] = dib.palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < w; ++x) dst[x] = dib.palette[(x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4];
            break;
        case 8:
            for (int x = 0; x < w; ++x) dst[x] = dib.palette[src[x]];
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                const std::uint32_t px = U16(src + 2 * x);
                dst[x] = qRgb(r.Get(px, 0), g.Get(px, 0), b.Get(px, 0));
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x) dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        case 32:
            for (int x = 0; x < w; ++x) {
                const std::uint32_t px = U32(src + 4 * x);
                if (withAlpha) {
                    // Source alpha is premultiplied already; clamp what lies.
                    const int av = masks[3] ? a.Get(px, 255) : int(px >> 24);
                    // For example, alpha 128 with red 200 gives red 128, since a premultiplied
                    // channel cannot exceed its alpha.
                    dst[x] = qRgba(std::min(r.Get(px, 0), av), std::min(g.Get(px, 0), av),
                                   std::min(b.Get(px, 0), av), av);
                } else {
                    dst[x] = qRgb(r.Get(px, 0), g.Get(px, 0), b.Get(px, 0));
                }
            }
            break;
        }
    }
    return image;
}

// ---- Text decoding ----------------------------------------------------------------

bool IsAscii(const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] >= 0x80) return false;
    }
    return true;
}

// Byte length of each character of `p`: for Shift-JIS lead bytes take two,
// for UTF-8 the lead byte tells. Used to fold per-byte advances into
// per-character ones.
std::vector<std::size_t> CharLengths(const std::uint8_t* p, std::size_t n, bool utf8)
{
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < n;) {
        std::size_t len = 1;
        const std::uint8_t c = p[i];
        if (utf8) {
            // A UTF-8 lead byte gives the length: from 0xC0 two bytes, from 0xE0 three, from 0xF0
            // four. A stray continuation byte counts as one. Shift_JIS lead bytes are 0x81 to 0x9F
            // and 0xE0 to 0xFC.
            len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            len = 2;
        }
        // A lead byte at the very end is cut short to the bytes that remain, so the lengths always
        // sum to n.
        len = std::min(len, n - i);
        lengths.push_back(len);
        i += len;
    }
    return lengths;
}

// Maps a font charset to a codec name for QStringDecoder. Unlisted charsets give null, which
// DecodeAnsi treats as UTF-8 first, then Shift_JIS.
const char* CharsetCodec(int charset)
{
    switch (charset) {
    case SHIFTJIS_CHARSET: return "Shift_JIS";
    case 129: return "EUC-KR";        // HANGUL_CHARSET (cp949 family)
    case 134: return "GBK";           // GB2312_CHARSET
    case 136: return "Big5";          // CHINESEBIG5_CHARSET
    case 161: return "windows-1253";  // GREEK
    case 162: return "windows-1254";  // TURKISH
    case 177: return "windows-1255";  // HEBREW
    case 178: return "windows-1256";  // ARABIC
    case 186: return "windows-1257";  // BALTIC
    case 204: return "windows-1251";  // RUSSIAN
    case 222: return "windows-874";   // THAI
    case 238: return "windows-1250";  // EASTEUROPE
    default: return nullptr;
    }
}

// Text bytes in the recording system's code page. Our users' files come from
// Japanese Windows, so text that is not valid UTF-8 is Shift-JIS unless the
// font names a simple charset of its own. When `advances` holds one advance
// per byte it is folded to one per UTF-16 unit (or cleared when that cannot
// be done exactly).
QString DecodeAnsi(const std::uint8_t* p, std::size_t n, int charset, std::vector<std::int32_t>* advances)
{
    // Pure ASCII is taken byte for byte without choosing a decoder. Its advances are already one
    // per character, so they are left alone.
    if (IsAscii(p, n)) {
        return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
    }
    if (charset == SYMBOL_CHARSET) {
        // Symbol fonts' bytes are glyph codes, not text in any code page.
        return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
    }
    const char* codec = CharsetCodec(charset);
    bool utf8 = false;
    QString text;
    // A Shift_JIS font still runs the UTF-8 decoder, but its charset forces the Shift_JIS decode
    // below, which replaces that text.
    if (codec == nullptr || charset == SHIFTJIS_CHARSET) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(p, qsizetype(n)));
        if (!decoder.hasError() && charset != SHIFTJIS_CHARSET) {
            utf8 = true;
        } else {
            codec = "Shift_JIS";
        }
    }
    if (!utf8) {
        QStringDecoder decoder(codec);
        if (decoder.isValid()) {
            text = decoder.decode(QByteArrayView(p, qsizetype(n)));
        } else {
            text = QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
        }
    }
    if (advances != nullptr && !advances->empty()) {
        // Double-byte code pages need character lengths read from lead bytes; single-byte ones map
        // each byte to one character.
        const bool doubleByte = !utf8 && (std::strcmp(codec, "Shift_JIS") == 0 || std::strcmp(codec, "GBK") == 0
                                          || std::strcmp(codec, "Big5") == 0 || std::strcmp(codec, "EUC-KR") == 0);
        std::vector<std::size_t> lengths;
        if (utf8 || doubleByte) {
            lengths = CharLengths(p, n, utf8);
        } else {
            lengths.assign(n, 1);
        }
        // Folding is exact only when each run of bytes became exactly one UTF-16 unit. For
        // example, an ASCII letter followed by one two-byte character gives lengths {1, 2} and
        // text size 2, so advances {a, b, c} become {a, b + c}. Any other count, such as a
        // character outside the BMP, clears the advances.
        if (lengths.size() == std::size_t(text.size()) && advances->size() >= n) {
            std::vector<std::int32_t> folded;
            folded.reserve(lengths.size());
            std::size_t at = 0;
            for (std::size_t len : lengths) {
                std::int64_t sum = 0;
                for (std::size_t k = 0; k < len; ++k) sum += (*advances)[at + k];
                // A sum that exceeds 32 bits is clamped back into range.
                folded.push_back(std::int32_t(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX)));
                at += len;
            }
            *advances = std::move(folded);
        } else {
            advances->clear();
        }
    }
    return text;
}

// ---- Fonts --------------------------------------------------------------------------

// Japanese Windows faces are not installed here; the IPA fonts are, with the
// same split into fixed-pitch/proportional and gothic/mincho.
QStringList MapFaceName(const QString& face, int charset)
{
    // NFKC folds full-width Latin letters and spaces to ASCII, so face names typed in full-width
    // forms still match the ASCII tests below.
    const QString norm = face.normalized(QString::NormalizationForm_KC);
    bool nonAscii = false;
    for (QChar c : face) {
        if (c.unicode() >= 0x80) nonAscii = true;
    }
    const bool mincho = norm.contains(u"明朝") || norm.contains(u"Mincho", Qt::CaseInsensitive);
    const bool knownJapanese = mincho || norm.startsWith(u"MS Gothic", Qt::CaseInsensitive)
        || norm.startsWith(u"MS PGothic", Qt::CaseInsensitive) || norm.startsWith(u"MS UI Gothic", Qt::CaseInsensitive)
        || norm.startsWith(u"Meiryo", Qt::CaseInsensitive) || norm.startsWith(u"Yu Gothic", Qt::CaseInsensitive)
        || norm.startsWith(u"Osaka", Qt::CaseInsensitive);
    // A non-ASCII name or a known Japanese face is replaced by one of four local faces, picked by
    // gothic or mincho and by pitch. Any other name is kept, with a proportional gothic added as
    // fallback for Shift_JIS text.
    if (nonAscii || knownJapanese) {
        // A face counts as proportional when it carries one of the proportional markers, or when
        // it lacks the katakana word for gothic.
        const bool proportional = norm.contains(u"Pゴシック") || norm.contains(u"P明朝")
            || norm.contains(u"PGothic", Qt::CaseInsensitive) || norm.contains(u"PMincho", Qt::CaseInsensitive)
            || norm.contains(u"UI") || norm.contains(u"Meiryo", Qt::CaseInsensitive) || norm.contains(u"メイリオ")
            || norm.contains(u"Yu ") || norm.contains(u"游") || !norm.contains(u"ゴシック");
        if (mincho) {
            return {proportional && (norm.contains(u"P明朝") || norm.contains(u"PMincho")) ? QStringLiteral("IPAPMincho")
                                                                                           : QStringLiteral("IPAMincho")};
        }
        return {proportional ? QStringLiteral("IPAPGothic") : QStringLiteral("IPAGothic")};
    }
    QStringList families;
    if (!face.isEmpty()) families << face;
    if (charset == SHIFTJIS_CHARSET) families << QStringLiteral("IPAPGothic");
    return families;
}

// A logical font: the face resolved once, the size applied per draw.
struct FontDef {
    QFont font;               // families, weight, slant, lines; size set at draw time
    std::int32_t height = 0;  // logical; < 0 character height, > 0 cell height, 0 default
    std::int32_t width = 0;   // logical average width, 0 = natural
    double escapement = 0;    // degrees, counter-clockwise
    int charset = DEFAULT_CHARSET;
    double emPerCell = 0.8;   // em size / (ascent + descent), for positive heights
    bool emComputed = false;  // emPerCell measured from the real face yet
    std::uint32_t serial = 0; // identifies the font for the raw-font cache
};

FontDef MakeFont(std::int32_t height, std::int32_t width, std::int32_t escapement, std::int32_t weight,
                  bool italic, bool underline, bool strikeOut, int charset, int pitchAndFamily, QString face)
{
    FontDef f;
    face = face.trimmed();
    if (face.startsWith(u'@')) {
        face.remove(0, 1);  // vertical-writing variant: drawn horizontally
    }
    const QStringList families = MapFaceName(face, charset);
    if (!families.isEmpty()) {
        f.font.setFamilies(families);
    }
    // The high nibble of pitchAndFamily is the GDI font family (roman, swiss, modern, script,
    // decorative) and becomes Qt's style hint.
    switch (pitchAndFamily & 0xF0) {
    case 0x10: f.font.setStyleHint(QFont::Serif); break;
    case 0x20: f.font.setStyleHint(QFont::SansSerif); break;
    case 0x30: f.font.setStyleHint(QFont::Monospace); break;
    case 0x40: f.font.setStyleHint(QFont::Cursive); break;
    case 0x50: f.font.setStyleHint(QFont::Decorative); break;
    default: break;
    }
    // Weight 0 or less means the normal weight, 400; any other value is clamped to Qt's 1 to 1000
    // range.
    f.font.setWeight(QFont::Weight(std::clamp(weight <= 0 ? 400 : weight, 1, 1000)));
    f.font.setItalic(italic);
    f.font.setUnderline(underline);
    f.font.setStrikeOut(strikeOut);
    f.font.setKerning(false);  // records carry their own advances
    // INT32_MIN has no positive counterpart, so it becomes INT32_MAX as a height and 0 as a width
    // before abs.
    f.height = height == INT32_MIN ? INT32_MAX : height;
    f.width = std::abs(width == INT32_MIN ? 0 : width);
    // Escapement comes in tenths of a degree: 900 is 90 degrees, and 3650 wraps to 5.
    f.escapement = std::isfinite(escapement / 10.0) ? std::fmod(escapement / 10.0, 360.0) : 0;
    f.charset = charset;
    return f;
}

// ---- Enhanced record writer (WMF translation) -------------------------------------

class EmfWriter {
public:
    // Writes the record type and a zero size placeholder, which End fills in. Each Begin must be
    // matched by an End before the next Begin.
    void Begin(std::uint32_t type)
    {
        start_ = out_.size();
        U32(type);
        U32(0);
    }
    void End()
    {
        while ((out_.size() - start_) % 4) out_.push_back('\0');
        // The record is padded to a multiple of four bytes before its size is measured, so 10
        // written bytes become 12.
        const std::uint32_t size = std::uint32_t(out_.size() - start_);
        for (int i = 0; i < 4; ++i) out_[start_ + 4 + i] = char(size >> (8 * i));
        ++records_;
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) out_.push_back(char(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    void U16(std::uint16_t v)
    {
        out_.push_back(char(v));
        out_.push_back(char(v >> 8));
    }
    void Bytes(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
    void Zeros(std::size_t n) { out_.append(n, '\0'); }
    // Bytes written since the current record began.
    std::size_t Offset() const { return out_.size() - start_; }
    void Simple(std::uint32_t type, std::initializer_list<std::int32_t> values)
    {
        Begin(type);
        for (std::int32_t v : values) I32(v);
        End();
    }
    std::size_t Records() const { return records_; }
    // Moves the finished buffer out; it is called once, after the last record.
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
    std::size_t start_ = 0;
    std::size_t records_ = 0;
};

// Records private to translated WMF streams (never honoured in EMF files):
// they carry WMF operations the enhanced format has no record for.
enum PrivateRecord : std::uint32_t {
    // These record numbers take effect only in translated streams: the player checks that the
    // model is not enhanced before acting on them.
    PRIV_OFFSETWINDOWORG = 0x10001,    // dx, dy
    PRIV_OFFSETVIEWPORTORG = 0x10002,  // dx, dy
    PRIV_REGION = 0x10003,             // op, region handle, brush handle, frame w, frame h
    PRIV_CREATEREGION = 0x10004,       // handle, count, count x RECTL (logical units)
};
// The operations of PRIV_REGION. REGION_CLIP with region handle 0 removes the clip.
enum RegionOp : std::int32_t { REGION_CLIP = 1, REGION_FILL, REGION_PAINT, REGION_INVERT, REGION_FRAME };

} // namespace

struct Metafile::Model {
    std::string bytes;       // the file as loaded
    std::string translated;  // enhanced records made from a WMF file
    bool enhanced = false;
    QSize size;
    QTransform toOutput;     // recording device pixels -> output pixels
    double pxPerMmX = 96 / 25.4;  // recording device resolution, for the metric mapping modes
    double pxPerMmY = 96 / 25.4;
    std::size_t begin = 0;   // playable records: [begin, end) of Stream()
    std::size_t end = 0;
    std::uint32_t handles = 1;  // object table size, entry 0 unused

    // Decoded bitmaps by record offset, shared by every draw of this picture.
    struct CachedImage {
        QImage image;
        bool topDown = false;
    };
    // The lock lets every Player drawing this model share one cache, even from different threads.
    mutable std::mutex cacheMutex;
    // The key is the record offset shifted left four bits, with the image variant in the low bits.
    mutable std::unordered_map<std::uint64_t, CachedImage> cache;
    // The bytes held by cached images. Entries are added only while this total stays within
    // kBitmapCacheBytes.
    mutable std::size_t cacheBytes = 0;

    // Playback reads the file itself for an EMF and the translated records for a WMF; begin and
    // end index into this string.
    const std::string& Stream() const { return enhanced ? bytes : translated; }
};

namespace {

using Model = Metafile::Model;

// ---- Loading an enhanced metafile -----------------------------------------------------

void LoadEmf(Model& m)
{
    const Span file{reinterpret_cast<const std::uint8_t*>(m.bytes.data()), m.bytes.size()};
    // nSize of the header record. At least 88 bytes are needed to hold every field read below, and
    // like every record it must be a multiple of four.
    const std::uint32_t headerSize = file.u32(4);
    if (headerSize < 88 || headerSize % 4 != 0 || !file.Has(0, headerSize)) {
        Fail();
    }
    // rclBounds: inclusive device pixels. rclFrame: inclusive 0.01 mm.
    const std::int64_t bl = file.i32(8), bt = file.i32(12), br = file.i32(16), bb = file.i32(20);
    const std::int64_t fl = file.i32(24), ft = file.i32(28), fr = file.i32(32), fb = file.i32(36);
    // nHandles from the header sizes the object table, kept between 1 and kMaxObjects.
    m.handles = std::clamp<std::uint32_t>(file.u16(56), 1, kMaxObjects);
    const std::int64_t devX = file.i32(72), devY = file.i32(76);
    double mmX = file.i32(80), mmY = file.i32(84);
    // Only headers of 108 bytes or more carry the micrometre size, and it is used only when both
    // of its parts are positive.
    if (headerSize >= 108 && file.i32(100) > 0 && file.i32(104) > 0) {
        mmX = file.i32(100) / 1000.0;  // szlMicrometers: the same, more precisely
        mmY = file.i32(104) / 1000.0;
    }
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
        // Recording-device pixels per millimetre: 1920 pixels over 508 mm gives about 3.78, which
        // is 96 dpi.
        m.pxPerMmX = devX / mmX;
        m.pxPerMmY = devY / mmY;
    }

    std::int64_t width = 0, height = 0;
    if (fr > fl && fb > ft) {
        // The frame's right-left maps onto the width: 2540 units are one
        // inch, 96 pixels. (Its extra inclusive unit, 0.01 mm, never changes
        // the rounded size in practice, and GDI's own playback ignores it.)
        width = std::llround(double(fr - fl) * 96.0 / 2540.0);
        height = std::llround(double(fb - ft) * 96.0 / 2540.0);
        // The frame's origin and size, converted from 0.01 mm into recording-device pixels.
        const double frameX = double(fl) / 100.0 * m.pxPerMmX;
        const double frameY = double(ft) / 100.0 * m.pxPerMmY;
        const double frameW = double(fr - fl) / 100.0 * m.pxPerMmX;
        const double frameH = double(fb - ft) / 100.0 * m.pxPerMmY;
        if (width > 0 && height > 0) {
            if (std::abs(frameW - double(width)) <= 1 && std::abs(frameH - double(height)) <= 1) {
                // Recorded at (nearly) 96 dpi: keep it exactly 1:1. The
                // frame's 0.01 mm rounding and screens that report their
                // millimetres loosely (1080 px / 286 mm) would otherwise leave
                // a scale like 1.0009 that blurs every edge and costs QPainter
                // its fast paths; the picture moves by under a pixel.
                m.toOutput = QTransform::fromTranslate(-std::round(frameX), -std::round(frameY));
            } else {
                // Otherwise the frame's device rectangle is scaled onto width x height. A frame
                // recorded at 192 dpi is 600 device pixels wide when its output width is 300, so
                // it scales by 0.5.
                m.toOutput = QTransform::fromTranslate(-frameX, -frameY)
                    * QTransform::fromScale(double(width) / frameW, double(height) / frameH);
            }
        }
    }
    if (width <= 0 || height <= 0) {
        // No usable frame: the bounds are in device pixels, inclusive.
        width = br - bl + 1;
        height = bb - bt + 1;
        m.toOutput = QTransform::fromTranslate(double(-bl), double(-bt));
        if (br < bl || bb < bt) {
            Fail();
        }
    }
    // Both branches end at the same limits, so the size is bounded before QSize takes it as int.
    if (width <= 0 || height <= 0 || width > kMaxNaturalSide || height > kMaxNaturalSide) {
        Fail();
    }
    m.size = QSize(int(width), int(height));

    // Walk every record header once so that playback can trust the sizes.
    std::size_t off = headerSize;
    std::size_t count = 0;
    m.begin = headerSize;
    m.end = headerSize;
    while (file.Has(off, 8)) {
        const std::uint32_t type = file.u32(off);
        const std::uint32_t size = file.u32(off + 4);
        // A bad record size fails the whole load. The record limit and an EOF record only end the
        // playable range early, and later bytes are never read.
        if (size < 8 || size % 4 != 0 || !file.Has(off, size)) {
            Fail();
        }
        if (++count > kMaxRecords) {
            break;
        }
        off += size;
        // end moves one record at a time, so it always sits on a record boundary, and it includes
        // EMR_EOF when there is one.
        m.end = off;
        if (type == EMR_EOF) {
            break;
        }
    }
    m.enhanced = true;
}

// ---- Translating a standard (WMF) metafile -----------------------------------------

class WmfTranslator {
public:
    explicit WmfTranslator(Model& model) : m_(model) {}

    void Run()
    {
        const Span file{reinterpret_cast<const std::uint8_t*>(m_.bytes.data()), m_.bytes.size()};
        std::size_t off = 0;
        bool placeable = false;
        std::int32_t bl = 0, bt = 0, br = 0, bb = 0, inch = 0;
        // A placeable header is 22 bytes in front of the standard one. It gives the picture's box
        // in logical units and the units per inch.
        if (file.Has(0, 22) && file.u32(0) == kPlaceableKey) {
            placeable = true;
            bl = file.i16(6);
            bt = file.i16(8);
            br = file.i16(10);
            bb = file.i16(12);
            inch = file.u16(14);
            off = 22;
        }
        if (!file.Has(off, 18)) {
            Fail();
        }
        const std::uint16_t type = file.u16(off);
        const std::uint16_t headerWords = file.u16(off + 2);
        const std::uint16_t version = file.u16(off + 4);
        // Type 1 or 2 (memory or disk), a 9-word header and one of the two accepted versions.
        // Anything else is not read as a WMF.
        if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) {
            Fail();
        }
        // The header's object count sizes the slot table, indexed by WMF object number. EMF
        // handles are that number plus one, because handle 0 is reserved.
        slots_.assign(file.u16(off + 10), Slot{});
        off += 18;

        // Structure first: every record must fit, none may be empty.
        std::vector<std::pair<std::size_t, std::size_t>> records;
        bool haveExt = false;
        std::int32_t extX = 0, extY = 0;
        // Record sizes are in 16-bit words and include the 6-byte header, so a record of fewer
        // than 3 words is malformed.
        while (file.Has(off, 6)) {
            const std::uint64_t words = file.u32(off);
            const std::uint16_t function = file.u16(off + 4);
            if (words < 3 || !file.Has(off, words * 2)) {
                Fail();
            }
            if (function == META_EOF || records.size() >= kMaxRecords) {
                break;
            }
            records.emplace_back(off, std::size_t(words * 2));
            // The first nonzero window extent is kept, to size a picture that has no placeable
            // header.
            if (function == META_SETWINDOWEXT && !haveExt && words >= 5) {
                const std::int32_t y = file.i16(off + 6), x = file.i16(off + 8);
                if (x != 0 && y != 0) {
                    haveExt = true;
                    extX = x;
                    extY = y;
                }
            }
            off += std::size_t(words * 2);
        }

        // Natural size: the placeable header's box at its units per inch, else
        // the window extent in pixels.
        std::int64_t width = 0, height = 0;
        std::int32_t orgX = 0, orgY = 0, winX = extX, winY = extY;
        // For example, a placeable box from 0 to 2880 at 1440 units per inch is 2 inches, which is
        // 192 pixels. A units-per-inch of 0 is taken as 1440.
        if (placeable && br != bl && bb != bt) {
            const double perInch = inch > 0 ? inch : 1440.0;
            width = std::llround(std::abs(double(br) - bl) * 96.0 / perInch);
            height = std::llround(std::abs(double(bb) - bt) * 96.0 / perInch);
            orgX = bl;
            orgY = bt;
            winX = br - bl;
            winY = bb - bt;
        } else if (haveExt) {
            width = std::abs(extX);
            height = std::abs(extY);
        }
        if (width <= 0 || height <= 0 || width > kMaxNaturalSide || height > kMaxNaturalSide) {
            Fail();
        }
        m_.size = QSize(int(width), int(height));
        m_.handles = std::uint32_t(slots_.size()) + 1;

        // The picture's window fills the output; the file's own window records
        // then refine it, as when an application plays it into a rectangle.
        out_.Simple(EMR_SETMAPMODE, {MM_ANISOTROPIC});
        out_.Simple(EMR_SETWINDOWORGEX, {orgX, orgY});
        out_.Simple(EMR_SETWINDOWEXTEX, {winX, winY});
        out_.Simple(EMR_SETVIEWPORTORGEX, {0, 0});
        out_.Simple(EMR_SETVIEWPORTEXTEX, {std::int32_t(width), std::int32_t(height)});
        // Translation starts only after the whole structure has passed, so a malformed record
        // anywhere fails the load before any output is made.
        for (const auto& [at, size] : records) {
            Translate(file.Sub(at, size));
        }
        m_.translated = out_.Take();
        m_.begin = 0;
        m_.end = m_.translated.size();
        m_.enhanced = false;
    }

private:
    // Records what each WMF object number holds. Font slots keep their charset for decoding text,
    // and Region slots turn SelectObject into a clip operation.
    struct Slot {
        enum Kind : std::uint8_t { Free, Font, Region, Other } kind = Free;
        int charset = DEFAULT_CHARSET;
    };

    // Parameters start after the 6-byte record header; WMF lists them last
    // argument first.
    static std::int16_t W(Span r, int i) { return r.i16(6 + 2 * std::size_t(i)); }
    static std::uint16_t UW(Span r, int i) { return r.u16(6 + 2 * std::size_t(i)); }
    // The parameter words after the header: a 14-byte record has (14 - 6) / 2 = 4.
    static std::size_t Params(Span r) { return (r.size - 6) / 2; }

    // WMF gives a new object the lowest free number, so the first Free slot is taken.
    int NewSlot(Slot::Kind kind)
    {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].kind == Slot::Free) {
                slots_[i] = Slot{};
                slots_[i].kind = kind;
                return int(i);
            }
        }
        return -1;  // the table the header asked for is full
    }

    void Translate(Span r)
    {
        const std::uint16_t function = r.u16(4);
        const std::size_t n = Params(r);
        switch (function) {
        case META_SETWINDOWORG:
            // W(r, 1) before W(r, 0) turns WMF's reversed argument order back into x, y.
            if (n >= 2) out_.Simple(EMR_SETWINDOWORGEX, {W(r, 1), W(r, 0)});
            break;
        case META_SETWINDOWEXT:
            if (n >= 2) out_.Simple(EMR_SETWINDOWEXTEX, {W(r, 1), W(r, 0)});
            break;
        case META_SETVIEWPORTORG:
            if (n >= 2) out_.Simple(EMR_SETVIEWPORTORGEX, {W(r, 1), W(r, 0)});
            break;
        case META_SETVIEWPORTEXT:
            if (n >= 2) out_.Simple(EMR_SETVIEWPORTEXTEX, {W(r, 1), W(r, 0)});
            break;
        case META_OFFSETWINDOWORG:
            if (n >= 2) out_.Simple(PRIV_OFFSETWINDOWORG, {W(r, 1), W(r, 0)});
            break;
        case META_OFFSETVIEWPORTORG:
            if (n >= 2) out_.Simple(PRIV_OFFSETVIEWPORTORG, {W(r, 1), W(r, 0)});
            break;
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT:
            if (n >= 4) {
                out_.Simple(function == META_SCALEWINDOWEXT ? EMR_SCALEWINDOWEXTEX : EMR_SCALEVIEWPORTEXTEX,
                            {W(r, 3), W(r, 2), W(r, 1), W(r, 0)});
            }
            break;
        case META_SETMAPMODE:
            // MM_TEXT would pin the drawing to the recorder's unknown device
            // pixels; a WMF's window is its picture, so keep it mapped.
            if (n >= 1 && UW(r, 0) != MM_TEXT) out_.Simple(EMR_SETMAPMODE, {UW(r, 0)});
            break;
        case META_SETBKMODE:
            if (n >= 1) out_.Simple(EMR_SETBKMODE, {UW(r, 0)});
            break;
        case META_SETPOLYFILLMODE:
            if (n >= 1) out_.Simple(EMR_SETPOLYFILLMODE, {UW(r, 0)});
            break;
        case META_SETROP2:
            if (n >= 1) out_.Simple(EMR_SETROP2, {UW(r, 0)});
            break;
        case META_SETTEXTALIGN:
            if (n >= 1) out_.Simple(EMR_SETTEXTALIGN, {UW(r, 0)});
            break;
        case META_SETTEXTCOLOR:
        case META_SETBKCOLOR:
            // The colour is a COLORREF spread over the first two parameter words; its top byte is
            // dropped.
            if (n >= 2) {
                out_.Simple(function == META_SETTEXTCOLOR ? EMR_SETTEXTCOLOR : EMR_SETBKCOLOR,
                            {std::int32_t(r.u32(6) & 0xFFFFFF)});
            }
            break;
        case META_SAVEDC:
            // The charset of the selected font is saved with the DC, because text is decoded here
            // during translation, not at playback.
            out_.Simple(EMR_SAVEDC, {});
            charsets_.push_back(charset_);
            break;
        case META_RESTOREDC:
            if (n >= 1) {
                const std::int32_t level = W(r, 0);
                const std::int64_t depth = std::int64_t(charsets_.size());
                // The same level rule as the player's RestoreDC. With 3 saves, level -1 gives
                // target 2, which restores the newest save; level 1 gives target 0, which restores
                // the first.
                const std::int64_t target = level < 0 ? depth + level : std::int64_t(level) - 1;
                if (target >= 0 && target < depth) {
                    charset_ = charsets_[std::size_t(target)];
                    charsets_.resize(std::size_t(target));
                }
                // The record is emitted even when the level is out of range, and the player
                // applies its own check.
                out_.Simple(EMR_RESTOREDC, {level});
            }
            break;
        case META_MOVETO:
            if (n >= 2) out_.Simple(EMR_MOVETOEX, {W(r, 1), W(r, 0)});
            break;
        case META_LINETO:
            if (n >= 2) out_.Simple(EMR_LINETO, {W(r, 1), W(r, 0)});
            break;
        case META_RECTANGLE:
        case META_ELLIPSE:
            if (n >= 4) {
                out_.Simple(function == META_RECTANGLE ? EMR_RECTANGLE : EMR_ELLIPSE,
                            {W(r, 3), W(r, 2), W(r, 1), W(r, 0)});
            }
            break;
        case META_ROUNDRECT:
            if (n >= 6) out_.Simple(EMR_ROUNDRECT, {W(r, 5), W(r, 4), W(r, 3), W(r, 2), W(r, 1), W(r, 0)});
            break;
        case META_ARC:
        case META_PIE:
        case META_CHORD:
            if (n >= 8) {
                const std::uint32_t type = function == META_ARC ? EMR_ARC : function == META_PIE ? EMR_PIE : EMR_CHORD;
                out_.Simple(type, {W(r, 7), W(r, 6), W(r, 5), W(r, 4), W(r, 3), W(r, 2), W(r, 1), W(r, 0)});
            }
            break;
        case META_SETPIXEL:
            if (n >= 4) out_.Simple(EMR_SETPIXELV, {W(r, 3), W(r, 2), std::int32_t(r.u32(6) & 0xFFFFFF)});
            break;
        case META_POLYGON:
        case META_POLYLINE:
            if (n >= 1) {
                const std::uint32_t count = UW(r, 0);
                // WMF points are 16-bit x, y pairs, laid out like the points of the 16-bit EMF
                // records. They are copied unchanged after a zeroed bounds rectangle.
                if (r.Has(8, std::uint64_t(count) * 4)) {
                    out_.Begin(function == META_POLYGON ? EMR_POLYGON16 : EMR_POLYLINE16);
                    out_.Zeros(16);
                    out_.U32(count);
                    out_.Bytes(r.data + 8, std::size_t(count) * 4);
                    out_.End();
                }
            }
            break;
        case META_POLYPOLYGON:
            if (n >= 1) {
                const std::uint32_t polys = UW(r, 0);
                // The per-polygon counts follow the polygon count, then all the points come; both
                // lengths are checked before anything is written.
                if (!r.Has(8, std::uint64_t(polys) * 2)) break;
                std::uint64_t total = 0;
                for (std::uint32_t i = 0; i < polys; ++i) total += UW(r, 1 + int(i));
                const std::size_t pointsAt = 8 + std::size_t(polys) * 2;
                if (!r.Has(pointsAt, total * 4)) break;
                out_.Begin(EMR_POLYPOLYGON16);
                out_.Zeros(16);
                out_.U32(polys);
                out_.U32(std::uint32_t(total));
                for (std::uint32_t i = 0; i < polys; ++i) out_.U32(UW(r, 1 + int(i)));
                out_.Bytes(r.data + pointsAt, std::size_t(total) * 4);
                out_.End();
            }
            break;
        case META_INTERSECTCLIPRECT:
        case META_EXCLUDECLIPRECT:
            if (n >= 4) {
                out_.Simple(function == META_INTERSECTCLIPRECT ? EMR_INTERSECTCLIPRECT : EMR_EXCLUDECLIPRECT,
                            {W(r, 3), W(r, 2), W(r, 1), W(r, 0)});
            }
            break;
        case META_OFFSETCLIPRGN:
            if (n >= 2) out_.Simple(EMR_OFFSETCLIPRGN, {W(r, 1), W(r, 0)});
            break;
        case META_TEXTOUT:
            if (n >= 1) {
                const std::size_t length = UW(r, 0);
                // The string is padded to an even length, and the y word, then the x word, follow
                // it.
                const std::size_t after = 8 + ((length + 1) & ~std::size_t(1));
                if (!r.Has(8, length) || !r.Has(after, 4)) break;
                EmitText(r.i16(after + 2), r.i16(after), 0, nullptr, r.data + 8, length, {});
            }
            break;
        case META_EXTTEXTOUT:
            if (n >= 4) {
                const std::int32_t y = W(r, 0), x = W(r, 1);
                const std::size_t length = UW(r, 2);
                const std::uint16_t options = UW(r, 3);
                std::size_t at = 14;
                std::int32_t rect[4];
                // A clipping or opaque rectangle is present only when ETO_OPAQUE or ETO_CLIPPED is
                // set.
                const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
                if (hasRect) {
                    if (!r.Has(at, 8)) break;
                    for (int i = 0; i < 4; ++i) rect[i] = r.i16(at + 2 * std::size_t(i));
                    at += 8;
                }
                if (!r.Has(at, length)) break;
                const std::uint8_t* text = r.data + at;
                at += (length + 1) & ~std::size_t(1);
                std::vector<std::int32_t> dx;
                // Per-byte advances follow the padded string. When they are missing, the text is
                // drawn with the face's own advances.
                if (length > 0 && r.Has(at, length * 2)) {
                    dx.resize(length);
                    for (std::size_t i = 0; i < length; ++i) dx[i] = r.i16(at + 2 * i);
                }
                // ETO_GLYPH_INDEX is cleared because the text is emitted as characters, and the
                // player draws only the background box of glyph-index text.
                EmitText(x, y, options & ~std::uint32_t(ETO_GLYPH_INDEX), hasRect ? rect : nullptr, text, length,
                         std::move(dx));
            }
            break;
        case META_CREATEPENINDIRECT: {
            const int slot = NewSlot(Slot::Other);
            if (slot < 0 || n < 5) break;
            // EMF takes handle, style, width x, width y and colour. The WMF pen gives its style
            // and width from the first words and its colour from byte 12.
            out_.Simple(EMR_CREATEPEN, {slot + 1, UW(r, 0), W(r, 1), 0, std::int32_t(r.u32(12) & 0xFFFFFF)});
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            const int slot = NewSlot(Slot::Other);
            if (slot < 0 || n < 4) break;
            std::int32_t style = UW(r, 0);
            if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED) {
                style = BS_SOLID;  // pattern styles need a bitmap this record cannot carry
            }
            out_.Simple(EMR_CREATEBRUSHINDIRECT, {slot + 1, style, std::int32_t(r.u32(8) & 0xFFFFFF), UW(r, 3)});
            break;
        }
        case META_DIBCREATEPATTERNBRUSH: {
            const int slot = NewSlot(Slot::Other);
            if (slot < 0 || n < 2) break;
            // The DIB starts at byte 10, after the two parameter words, and runs to the end of the
            // record.
            const Span dib = r.Sub(10, r.size - std::min<std::size_t>(r.size, 10));
            EmitPatternBrush(EMR_CREATEDIBPATTERNBRUSHPT, slot + 1, UW(r, 1), dib);
            break;
        }
        case META_CREATEPATTERNBRUSH: {
            const int slot = NewSlot(Slot::Other);
            if (slot < 0) break;
            // Bitmap16 header, 4 unused bytes and 18 reserved ones, then rows.
            const std::string dib = Bitmap16ToDib(r, 6, 6 + 32);
            if (dib.empty()) {
                // An unreadable bitmap still fills the slot with a grey solid brush, so a later
                // selection of that number finds a brush.
                out_.Simple(EMR_CREATEBRUSHINDIRECT, {slot + 1, BS_SOLID, 0x808080, 0});
            } else {
                EmitPatternBrush(EMR_CREATEMONOBRUSH, slot + 1, DIB_RGB_COLORS,
                                 Span{reinterpret_cast<const std::uint8_t*>(dib.data()), dib.size()});
            }
            break;
        }
        case META_CREATEFONTINDIRECT: {
            const int slot = NewSlot(Slot::Font);
            if (slot < 0) break;
            EmitFont(r, slot);
            break;
        }
        case META_CREATEREGION: {
            const int slot = NewSlot(Slot::Region);
            if (slot < 0) break;
            std::vector<std::int32_t> rects;
            if (!ParseRegion(r.Sub(6, r.size - 6), rects)) {
                slots_[std::size_t(slot)].kind = Slot::Other;  // as if creating it had failed
                break;
            }
            out_.Begin(PRIV_CREATEREGION);
            out_.I32(slot + 1);
            out_.U32(std::uint32_t(rects.size() / 4));
            for (std::int32_t v : rects) out_.I32(v);
            out_.End();
            break;
        }
        case META_CREATEPALETTE:
        case META_CREATEBRUSH:
        case META_CREATEBITMAPINDIRECT:
        case META_CREATEBITMAP:
            NewSlot(Slot::Other);  // occupies a slot even though we never draw it
            break;
        case META_SELECTOBJECT:
            if (n >= 1 && UW(r, 0) < slots_.size()) {
                const Slot& slot = slots_[UW(r, 0)];
                // Selecting a region in WMF sets the clip, so it becomes a PRIV_REGION clip record
                // instead of a SelectObject.
                if (slot.kind == Slot::Region) {
                    EmitRegion(REGION_CLIP, UW(r, 0) + 1, 0, 0, 0);
                } else if (slot.kind != Slot::Free) {
                    // A selected font sets the charset used for decoding all later text.
                    if (slot.kind == Slot::Font) charset_ = slot.charset;
                    out_.Simple(EMR_SELECTOBJECT, {UW(r, 0) + 1});
                }
            }
            break;
        case META_SELECTCLIPREGION:
            if (n >= 1 && UW(r, 0) < slots_.size()) {
                const Slot& slot = slots_[UW(r, 0)];
                // An empty slot stands for "no region": the clip is removed.
                if (slot.kind == Slot::Region || slot.kind == Slot::Free) {
                    EmitRegion(REGION_CLIP, slot.kind == Slot::Region ? UW(r, 0) + 1 : 0, 0, 0, 0);
                }
            }
            break;
        case META_DELETEOBJECT:
            if (n >= 1 && UW(r, 0) < slots_.size()) {
                // The freed number becomes available to NewSlot again.
                slots_[UW(r, 0)] = Slot{};
                out_.Simple(EMR_DELETEOBJECT, {UW(r, 0) + 1});
            }
            break;
        case META_FILLREGION:
            // Region and brush object numbers become player handles by adding one.
            if (n >= 2) EmitRegion(REGION_FILL, UW(r, 0) + 1, UW(r, 1) + 1, 0, 0);
            break;
        case META_FRAMEREGION:
            // The frame's width is the fourth parameter word and its height the third.
            if (n >= 4) EmitRegion(REGION_FRAME, UW(r, 0) + 1, UW(r, 1) + 1, W(r, 3), W(r, 2));
            break;
        case META_PAINTREGION:
        case META_INVERTREGION:
            if (n >= 1) EmitRegion(function == META_PAINTREGION ? REGION_PAINT : REGION_INVERT, UW(r, 0) + 1, 0, 0, 0);
            break;
        case META_PATBLT:
            if (n >= 6) EmitBlt(EMR_BITBLT, r.u32(6), W(r, 5), W(r, 4), W(r, 3), W(r, 2), 0, 0, 0, 0, {}, 0);
            break;
        case META_DIBBITBLT:
        case META_BITBLT: {
            // Without a bitmap the record has one more (reserved) word and
            // is a pattern operation.
            const bool noBitmap = r.size == std::size_t((function >> 8) + 3) * 2;
            if (noBitmap && n >= 9) {
                EmitBlt(EMR_BITBLT, r.u32(6), W(r, 8), W(r, 7), W(r, 6), W(r, 5), 0, 0, 0, 0, {}, 0);
            } else if (!noBitmap && n >= 8) {
                // The source and destination share one width and height, since BitBlt never
                // stretches.
                const std::int32_t h = W(r, 4), w = W(r, 5);
                Span dib = r.Sub(22, r.size - std::min<std::size_t>(r.size, 22));
                std::string converted;
                if (function == META_BITBLT) {
                    // META_BITBLT carries an old device-dependent bitmap, which is converted to a
                    // DIB first; META_DIBBITBLT already holds a DIB.
                    converted = Bitmap16ToDib(r, 22, 22 + 10);
                    dib = Span{reinterpret_cast<const std::uint8_t*>(converted.data()), converted.size()};
                }
                EmitBlt(EMR_STRETCHBLT, r.u32(6), W(r, 7), W(r, 6), w, h, W(r, 3), W(r, 2), w, h, dib,
                        DIB_RGB_COLORS);
            }
            break;
        }
        case META_DIBSTRETCHBLT:
        case META_STRETCHBLT: {
            const bool noBitmap = r.size == std::size_t((function >> 8) + 3) * 2;
            if (noBitmap && n >= 11) {
                EmitBlt(EMR_BITBLT, r.u32(6), W(r, 10), W(r, 9), W(r, 8), W(r, 7), 0, 0, 0, 0, {}, 0);
            } else if (!noBitmap && n >= 10) {
                Span dib = r.Sub(26, r.size - std::min<std::size_t>(r.size, 26));
                std::string converted;
                if (function == META_STRETCHBLT) {
                    converted = Bitmap16ToDib(r, 26, 26 + 10);
                    dib = Span{reinterpret_cast<const std::uint8_t*>(converted.data()), converted.size()};
                }
                EmitBlt(EMR_STRETCHBLT, r.u32(6), W(r, 9), W(r, 8), W(r, 7), W(r, 6), W(r, 5), W(r, 4), W(r, 3),
                        W(r, 2), dib, DIB_RGB_COLORS);
            }
            break;
        }
        case META_STRETCHDIB:
            if (n >= 11) {
                const Span dib = r.Sub(28, r.size - std::min<std::size_t>(r.size, 28));
                EmitBlt(EMR_STRETCHDIBITS, r.u32(6), W(r, 10), W(r, 9), W(r, 8), W(r, 7), W(r, 6), W(r, 5),
                        W(r, 4), W(r, 3), dib, UW(r, 2));
            }
            break;
        case META_SETDIBTODEV:
            if (n >= 9) {
                const Span dib = r.Sub(24, r.size - std::min<std::size_t>(r.size, 24));
                // Passed as destination x, y, then source x, y, then width and height.
                EmitSetDib(W(r, 8), W(r, 7), W(r, 4), W(r, 3), W(r, 6), W(r, 5), UW(r, 2), UW(r, 1), UW(r, 0), dib);
            }
            break;
        default:
            break;  // palettes, escapes, flood fills and the like are not drawn
        }
    }

    void EmitText(std::int32_t x, std::int32_t y, std::uint32_t options, const std::int32_t* rect,
                  const std::uint8_t* bytes, std::size_t length, std::vector<std::int32_t> dx)
    {
        // Decoded with the charset of the font selected at this point. DecodeAnsi folds dx from
        // per byte to per character, or clears it.
        const QString text = DecodeAnsi(bytes, length, charset_, &dx);
        const std::size_t chars = std::size_t(text.size());
        // The UTF-16 string is padded to four bytes: 3 characters take 6 bytes, padded to 8.
        const std::size_t stringBytes = (chars * 2 + 3) & ~std::size_t(3);
        out_.Begin(EMR_EXTTEXTOUTW);
        out_.Zeros(16);                 // bounds
        out_.U32(GM_COMPATIBLE);
        out_.Zeros(8);                  // scales
        out_.I32(x);
        out_.I32(y);
        out_.U32(std::uint32_t(chars));
        out_.U32(76);                   // string right after the fixed fields
        out_.U32(options);
        for (int i = 0; i < 4; ++i) out_.I32(rect ? rect[i] : 0);
        // The offset of the advance array is 76 plus the padded string, or 0 when there is no
        // array with one advance per character.
        out_.U32(dx.size() == chars && chars > 0 ? std::uint32_t(76 + stringBytes) : 0);
        out_.Bytes(text.utf16(), chars * 2);
        out_.Zeros(stringBytes - chars * 2);
        if (dx.size() == chars) {
            for (std::int32_t v : dx) out_.I32(v);
        }
        out_.End();
    }

    void EmitFont(Span r, int slot)
    {
        // LOGFONT16: five 16-bit values, eight bytes, then up to 32 bytes of face.
        const std::uint8_t charset = r.u8(6 + 13);
        std::size_t faceLength = 0;
        while (faceLength < 32 && r.Has(6 + 18 + faceLength, 1) && r.u8(6 + 18 + faceLength) != 0) ++faceLength;
        // The face is decoded with the font's own charset. The min keeps the pointer inside a
        // record shorter than 24 bytes, where faceLength is 0.
        const QString face = DecodeAnsi(r.data + std::min<std::size_t>(r.size, 24), faceLength, charset, nullptr);
        slots_[std::size_t(slot)].charset = charset;
        out_.Begin(EMR_EXTCREATEFONTINDIRECTW);
        out_.U32(std::uint32_t(slot + 1));
        // Height, width, escapement, orientation and weight widen from 16 to 32 bits. The eight
        // flag bytes and the face follow, as in LOGFONTW.
        for (int i = 0; i < 5; ++i) out_.I32(r.i16(6 + 2 * std::size_t(i)));
        for (int i = 0; i < 8; ++i) {
            const std::uint8_t b = r.u8(16 + std::size_t(i));
            out_.Bytes(&b, 1);
        }
        char16_t faceW[32] = {};
        // At most 31 UTF-16 units are copied, so the last one stays zero as the terminator.
        for (qsizetype i = 0; i < std::min<qsizetype>(face.size(), 31); ++i) faceW[i] = face[i].unicode();
        out_.Bytes(faceW, sizeof faceW);
        out_.End();
    }

    void EmitPatternBrush(std::uint32_t type, int handle, std::uint32_t usage, Span dib)
    {
        // The packed DIB is split into header-with-table and pixels, both placed right after the
        // 32-byte fixed part.
        const std::size_t info = std::min(PackedDibInfoSize(dib), dib.size);
        out_.Begin(type);
        out_.U32(std::uint32_t(handle));
        out_.U32(usage);
        out_.U32(32);
        out_.U32(std::uint32_t(info));
        out_.U32(std::uint32_t(32 + info));
        out_.U32(std::uint32_t(dib.size - info));
        out_.Bytes(dib.data, dib.size);
        out_.End();
    }

    // A bit-block transfer as EMR_BITBLT (no bitmap), EMR_STRETCHBLT or
    // EMR_STRETCHDIBITS, the bitmap split into its header and pixels.
    void EmitBlt(std::uint32_t type, std::uint32_t rop, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h, std::int32_t xs, std::int32_t ys, std::int32_t ws, std::int32_t hs, Span dib,
                 std::uint32_t usage)
    {
        const std::size_t info = std::min(PackedDibInfoSize(dib), dib.size);
        out_.Begin(type);
        out_.Zeros(16);
        // The fixed part is 80 bytes for STRETCHDIBITS, 100 for BITBLT and 108 for STRETCHBLT,
        // which adds the source width and height.
        if (type == EMR_STRETCHDIBITS) {
            const std::uint32_t head = 80;
            for (std::int32_t v : {x, y, xs, ys, ws, hs}) out_.I32(v);
            out_.U32(head);
            out_.U32(std::uint32_t(info));
            out_.U32(std::uint32_t(head + info));
            out_.U32(std::uint32_t(dib.size - info));
            out_.U32(usage);
            out_.U32(rop);
            out_.I32(w);
            out_.I32(h);
        } else {
            const std::uint32_t head = type == EMR_BITBLT ? 100 : 108;
            for (std::int32_t v : {x, y, w, h}) out_.I32(v);
            out_.U32(rop);
            out_.I32(xs);
            out_.I32(ys);
            // An identity source transform, so the player reads the source origin unchanged.
            const float identity[6] = {1, 0, 0, 1, 0, 0};
            out_.Bytes(identity, sizeof identity);
            out_.U32(0xFFFFFF);
            out_.U32(usage);
            const bool bitmap = dib.size > 0;
            // Without a bitmap the header and pixel sizes stay 0, and the player then treats the
            // record as a pattern operation.
            out_.U32(bitmap ? head : 0);
            out_.U32(std::uint32_t(info));
            out_.U32(bitmap ? std::uint32_t(head + info) : 0);
            out_.U32(std::uint32_t(dib.size - info));
            if (type == EMR_STRETCHBLT) {
                out_.I32(ws);
                out_.I32(hs);
            }
        }
        out_.Bytes(dib.data, dib.size);
        out_.End();
    }

    void EmitSetDib(std::int32_t x, std::int32_t y, std::int32_t xs, std::int32_t ys, std::int32_t w, std::int32_t h,
                    std::uint32_t usage, std::uint32_t scans, std::uint32_t start, Span dib)
    {
        const std::size_t info = std::min(PackedDibInfoSize(dib), dib.size);
        out_.Begin(EMR_SETDIBITSTODEVICE);
        out_.Zeros(16);
        for (std::int32_t v : {x, y, xs, ys, w, h}) out_.I32(v);
        // 76 is the fixed part of EMR_SETDIBITSTODEVICE, so the header and pixels follow it
        // directly.
        out_.U32(76);
        out_.U32(std::uint32_t(info));
        out_.U32(std::uint32_t(76 + info));
        out_.U32(std::uint32_t(dib.size - info));
        out_.U32(usage);
        out_.U32(start);
        out_.U32(scans);
        out_.Bytes(dib.data, dib.size);
        out_.End();
    }

    // Region operations refer to the region object by handle (0: none),
    // so a large region is stored once however often it is used.
    void EmitRegion(std::int32_t op, std::int32_t region, std::int32_t brush, std::int32_t fw, std::int32_t fh)
    {
        out_.Simple(PRIV_REGION, {op, region, brush, fw, fh});
    }

    // Old device-dependent bitmaps (1, 24 or 32 bits, one plane) as a
    // top-down DIB; empty for anything else.
    static std::string Bitmap16ToDib(Span r, std::size_t header, std::size_t bitsAt)
    {
        const std::int32_t width = r.i16(header + 2), height = r.i16(header + 4), widthBytes = r.i16(header + 6);
        const int planes = r.u8(header + 8), bpp = r.u8(header + 9);
        // Rejects anything whose stated row width cannot hold width * bpp bits, or whose rows run
        // past the record. Width 10 at 24 bits needs widthBytes of at least 30.
        if (width <= 0 || height <= 0 || widthBytes <= 0 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32)
            || std::int64_t(widthBytes) * 8 < std::int64_t(width) * bpp
            || !r.Has(bitsAt, std::uint64_t(widthBytes) * std::uint64_t(height))) {
            return {};
        }
        // DIB rows are padded to four bytes and Bitmap16 rows to widthBytes, so each row copies
        // the shorter of the two.
        const std::size_t stride = ((std::size_t(width) * bpp + 31) / 32) * 4;
        std::string dib(40 + (bpp == 1 ? 8 : 0) + stride * std::size_t(height), '\0');
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) dib[at + std::size_t(i)] = char(v >> (8 * i));
        };
        put32(0, 40);
        put32(4, std::uint32_t(width));
        // A negative height makes the DIB top-down.
        put32(8, std::uint32_t(-height));
        // One DWORD holds planes (1) in its low half and the bit count in its high half.
        put32(12, 1u | std::uint32_t(bpp) << 16);
        std::size_t at = 40;
        if (bpp == 1) {
            // A 1-bit bitmap gets a two-entry table: 0 bits are black and 1 bits are white.
            put32(40, 0x000000);
            put32(44, 0xFFFFFF);
            at = 48;
        }
        const std::size_t rowBytes = std::min<std::size_t>(stride, std::size_t(widthBytes));
        for (std::int32_t y = 0; y < height; ++y) {
            std::memcpy(&dib[at + stride * std::size_t(y)], r.data + bitsAt + std::size_t(widthBytes) * std::size_t(y),
                        rowBytes);
        }
        return dib;
    }

    // WMF Region object: a header, then scans of left/right pairs. Its
    // header is 20 bytes in some writers' files and 22 in others; the scan
    // counts agree only with the right one.
    static bool ParseRegion(Span region, std::vector<std::int32_t>& rects)
    {
        for (std::size_t header : {std::size_t(22), std::size_t(20)}) {
            rects.clear();
            // In either layout the scan count lies 12 bytes before the first scan.
            const std::size_t scans = region.u16(header - 12);
            std::size_t at = header;
            // The short reading must find real scans to be believed.
            bool ok = header == 22 || scans > 0;
            for (std::size_t s = 0; s < scans && ok; ++s) {
                const std::size_t count = region.u16(at);
                // Each scan holds its count, top, bottom, count x-values and the count again. Two
                // x-values take 6 + 4 + 2 = 12 bytes.
                const std::size_t size = 6 + count * 2 + 2;
                if (!region.Has(at, size) || region.u16(at + size - 2) != count || count % 2) {
                    ok = false;
                    break;
                }
                const std::int32_t top = region.i16(at + 2), bottom = region.i16(at + 4);
                for (std::size_t i = 0; i < count; i += 2) {
                    // Each left/right pair becomes a left, top, right, bottom quadruple.
                    rects.insert(rects.end(), {region.i16(at + 6 + 2 * i), top, region.i16(at + 8 + 2 * i), bottom});
                }
                at += size;
            }
            if (ok) return true;
        }
        rects.clear();
        return false;
    }

    Model& m_;
    EmfWriter out_;
    std::vector<Slot> slots_;
    int charset_ = DEFAULT_CHARSET;  // of the selected font, for decoding text
    std::vector<int> charsets_;       // saved with SaveDC
};

} // namespace

namespace {

// ---- Drawing objects -------------------------------------------------------------------

struct PenDef {
    QPen pen = QPen(Qt::black, 0);  // width in logical units; 0 is one pixel
    bool null = false;
    bool insideFrame = false;       // shapes keep the whole line inside their box
};

struct BrushDef {
    enum Kind : std::uint8_t { Null, Solid, Hatch, Pattern, Mono } kind = Solid;
    QColor color = Qt::white;
    Qt::BrushStyle hatch = Qt::SolidPattern;
    QImage image;  // Pattern: the tile; Mono: black/white tile, recoloured at use
};

struct GdiObject {
    enum Kind : std::uint8_t { Empty, Pen, Brush, Font, Region, Other } kind = Empty;
    PenDef pen;
    BrushDef brush;
    FontDef font;
    Span region;  // WMF regions: RECTLs in logical units, inside the record stream
};

// Everything SaveDC keeps.
struct DcState {
    int mapMode = MM_TEXT;
    double wox = 0, woy = 0, wex = 1, wey = 1;  // window origin and extent
    double vox = 0, voy = 0, vex = 1, vey = 1;  // viewport origin and extent
    QTransform world;
    PenDef pen;
    BrushDef brush;
    FontDef font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    // These start at GDI's defaults: opaque background, alternate fill and the copy pen.
    bool opaqueBk = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    int rop2 = R2_COPYPEN;
    std::uint32_t textAlign = 0;
    // The arc direction is counter-clockwise unless AD_CLOCKWISE was set.
    bool clockwise = false;
    double miterLimit = 10;
    QPointF cp;  // current position, logical
    // Clip in output space; a plain rectangle is kept as one so that QPainter
    // gets its fast rectangle clip.
    bool clipped = false;
    bool clipIsRect = false;
    QRectF clipRect;
    QPainterPath clipPath;
    // Takes a new value from the player's counter on every clip change. SyncClip compares it with
    // the version it last gave the painter.
    std::uint64_t clipVersion = 0;
};

constexpr QPainter::CompositionMode kSourceOver = QPainter::CompositionMode_SourceOver;

// How a ROP3 code is drawn: with the source bitmap, as a brush fill, as a
// plain colour or not at all. Codes without a QPainter equivalent fall back
// to the nearest common case.
struct RopPlan {
    enum Kind { Source, Pattern, Fill, Skip } kind = Source;
    QPainter::CompositionMode mode = kSourceOver;
    QColor color;
};

RopPlan PlanRop3(std::uint32_t rop)
{
    using M = QPainter::CompositionMode;
    // Only the operation index in bits 16 to 23 is used; the low 16 bits are ignored.
    const int code = int(rop >> 16 & 0xFF);
    // The common codes are matched directly: 0xCC copies the source, 0xF0 copies the pattern, and
    // 0xAA leaves the destination.
    switch (code) {
    case 0xCC: return {RopPlan::Source, kSourceOver, {}};
    case 0xEE: return {RopPlan::Source, M::RasterOp_SourceOrDestination, {}};
    case 0x88: return {RopPlan::Source, M::RasterOp_SourceAndDestination, {}};
    case 0x66: return {RopPlan::Source, M::RasterOp_SourceXorDestination, {}};
    case 0x44: return {RopPlan::Source, M::RasterOp_SourceAndNotDestination, {}};
    case 0x33: return {RopPlan::Source, M::RasterOp_NotSource, {}};
    case 0x11: return {RopPlan::Source, M::RasterOp_NotSourceAndNotDestination, {}};
    case 0xBB: return {RopPlan::Source, M::RasterOp_NotSourceOrDestination, {}};
    case 0xF0: return {RopPlan::Pattern, kSourceOver, {}};
    case 0x5A: return {RopPlan::Pattern, M::RasterOp_SourceXorDestination, {}};
    case 0x55: return {RopPlan::Fill, M::RasterOp_NotDestination, Qt::black};
    case 0x00: return {RopPlan::Fill, kSourceOver, Qt::black};
    case 0xFF: return {RopPlan::Fill, kSourceOver, Qt::white};
    case 0xAA: return {RopPlan::Skip, kSourceOver, {}};
    default: break;
    }
    // A ROP3 code is a truth table over pattern (bits 7..4 vs 3..0 differ),
    // source (bits 7,6,3,2 vs 5,4,1,0) and destination.
    const bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
    const bool usesPattern = ((code >> 4) & 0x0F) != (code & 0x0F);
    if (usesSource) return {RopPlan::Source, kSourceOver, {}};
    if (usesPattern) return {RopPlan::Pattern, kSourceOver, {}};
    return {RopPlan::Skip, kSourceOver, {}};
}

// Relies on Qt's enum, which lists every raster operation from RasterOp_SourceOrDestination on,
// after the blend modes.
bool IsRasterOp(QPainter::CompositionMode mode) { return mode >= QPainter::RasterOp_SourceOrDestination; }

PenDef MakePen(std::uint32_t style, double width, QColor color, bool cosmetic, const Span* userStyle,
                std::uint32_t userCount)
{
    PenDef s;
    const std::uint32_t kind = style & PS_STYLE_MASK;
    if (kind == PS_NULL) {
        s.null = true;
        s.pen = QPen(Qt::NoPen);
        return s;
    }
    // A negative or non-finite width becomes 0, which is a one-pixel line.
    if (!Finite(width) || width < 0) width = 0;
    width = std::min(width, 32767.0);  // QPen refuses 32768 and more
    if (cosmetic) width = 0;
    QPen pen(color);
    pen.setWidthF(width);
    switch (style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: pen.setCapStyle(Qt::SquareCap); break;
    case PS_ENDCAP_FLAT: pen.setCapStyle(Qt::FlatCap); break;
    // The default end cap and join of a geometric pen are round, as in GDI.
    default: pen.setCapStyle(Qt::RoundCap); break;
    }
    switch (style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: pen.setJoinStyle(Qt::BevelJoin); break;
    case PS_JOIN_MITER: pen.setJoinStyle(Qt::MiterJoin); break;
    default: pen.setJoinStyle(Qt::RoundJoin); break;
    }
    // Dash lengths: thin pens use GDI's fixed pixel patterns, wide ones
    // patterns in multiples of the width (QPen counts in widths either way).
    const bool thin = width <= 1;
    QList<qreal> dashes;
    switch (kind) {
    // A thin PS_DASH is 18 pixels on and 6 off. A 4-unit pen draws 12 on and 4 off, because QPen
    // counts the pattern in widths.
    case PS_DASH: dashes = thin ? QList<qreal>{18, 6} : QList<qreal>{3, 1}; break;
    case PS_DOT: dashes = thin ? QList<qreal>{3, 3} : QList<qreal>{1, 1}; break;
    case PS_DASHDOT: dashes = thin ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1}; break;
    case PS_DASHDOTDOT: dashes = thin ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1}; break;
    case PS_ALTERNATE: dashes = {1, 1}; break;
    case PS_USERSTYLE:
        if (userStyle != nullptr) {
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(userCount, 64); ++i) {
                // User dash lengths are logical units, divided by the width to match QPen's units.
                // They are kept above 0.01 so that no segment vanishes. An odd list is doubled, so
                // on and off keep alternating the same way.
                dashes << std::max(0.01, double(userStyle->u32(4 * std::size_t(i))) / std::max(width, 1.0));
            }
            if (dashes.size() % 2) dashes += QList<qreal>(dashes);
        }
        break;
    // Inside-frame matters only for pens wider than one unit; FrameRect then shrinks shapes by
    // half the width.
    case PS_INSIDEFRAME: s.insideFrame = width > 1; break;
    default: break;
    }
    if (!dashes.isEmpty()) {
        pen.setDashPattern(dashes);
        // Thin dashed lines get flat caps, since round or square caps would fill the gaps.
        if (thin) pen.setCapStyle(Qt::FlatCap);
    }
    s.pen = pen;
    return s;
}

BrushDef MakeBrush(std::uint32_t style, QColor color, std::uint32_t hatch)
{
    BrushDef b;
    b.color = color;
    switch (style) {
    case BS_NULL: b.kind = BrushDef::Null; break;
    case BS_HATCHED:
        b.kind = BrushDef::Hatch;
        switch (hatch) {
        case HS_HORIZONTAL: b.hatch = Qt::HorPattern; break;
        case HS_VERTICAL: b.hatch = Qt::VerPattern; break;
        case HS_FDIAGONAL: b.hatch = Qt::FDiagPattern; break;
        case HS_BDIAGONAL: b.hatch = Qt::BDiagPattern; break;
        case HS_CROSS: b.hatch = Qt::CrossPattern; break;
        case HS_DIAGCROSS: b.hatch = Qt::DiagCrossPattern; break;
        // An unknown hatch index falls back to a solid brush of the same colour.
        default: b.kind = BrushDef::Solid; break;
        }
        break;
    // Every other style, pattern styles included, draws as a solid colour.
    default: b.kind = BrushDef::Solid; break;
    }
    return b;
}

GdiObject StockObject(std::uint32_t index)
{
    GdiObject o;
    switch (index) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case DC_BRUSH: {
        // Indexed by the stock number, which runs from 0 to 4 for these five brushes; DC_BRUSH
        // starts white.
        static const int grays[] = {255, 192, 128, 64, 0};
        const int g = index == DC_BRUSH ? 255 : grays[index];
        o.kind = GdiObject::Brush;
        o.brush = MakeBrush(BS_SOLID, QColor(g, g, g), 0);
        break;
    }
    case NULL_BRUSH:
        o.kind = GdiObject::Brush;
        o.brush.kind = BrushDef::Null;
        break;
    case WHITE_PEN: case BLACK_PEN: case NULL_PEN: case DC_PEN:
        o.kind = GdiObject::Pen;
        o.pen = MakePen(index == NULL_PEN ? PS_NULL : PS_SOLID, 0, index == WHITE_PEN ? Qt::white : Qt::black, true,
                        nullptr, 0);
        break;
    case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case SYSTEM_FIXED_FONT:
        o.kind = GdiObject::Font;
        o.font = MakeFont(12, 0, 0, 400, false, false, false, ANSI_CHARSET, 0x31, QStringLiteral("Courier New"));
        // The top bit keeps stock font serials apart from those of created fonts, which count up
        // from 1.
        o.font.serial = 0x80000000u | index;
        break;
    case ANSI_VAR_FONT: case SYSTEM_FONT: case DEVICE_DEFAULT_FONT: case DEFAULT_GUI_FONT:
        o.kind = GdiObject::Font;
        o.font = MakeFont(index == DEFAULT_GUI_FONT ? -12 : 16, 0, 0, 400, false, false, false, DEFAULT_CHARSET,
                          0x20, QString());
        o.font.serial = 0x80000000u | index;
        break;
    default:
        break;
    }
    return o;
}

// The stock objects, made once. Never destroyed: Qt's font machinery may be
// gone by the time static destructors run.
const GdiObject& Stock(std::uint32_t index)
{
    static const std::array<GdiObject, DC_PEN + 1>* const table = [] {
        auto* t = new std::array<GdiObject, DC_PEN + 1>;
        for (std::uint32_t i = 0; i <= DC_PEN; ++i) (*t)[i] = StockObject(i);
        return t;
    }();
    static const GdiObject empty;
    // An index past DC_PEN gives an Empty object, which Select ignores.
    return index <= DC_PEN ? (*table)[index] : empty;
}

// ---- The player ------------------------------------------------------------------------

class Player {
public:
    Player(const Model& model, QPainter& painter)
        : m_(model), p_(painter), base_(painter.transform()), toOutput_(model.toOutput)
    {
        // One entry per handle; Slot never hands out entry 0.
        objects_.resize(std::min<std::uint32_t>(model.handles, kMaxObjects + 1));
        QPaintEngine* engine = painter.paintEngine();
        // Raster-op composition modes are used only on engines that report them; elsewhere they
        // fall back to source-over.
        rasterOps_ = engine != nullptr && engine->hasFeature(QPaintEngine::RasterOpModes);
        // The DC starts out as GDI's does: black pen, white brush and the system font.
        dc_.pen = Stock(BLACK_PEN).pen;
        dc_.brush = Stock(WHITE_BRUSH).brush;
        dc_.font = Stock(SYSTEM_FONT).font;
        UpdateMapping();
    }

    void Play()
    {
        const std::string& stream = m_.Stream();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
        std::size_t off = m_.begin;
        // off + 8 <= end makes sure the type and size words can be read before they are loaded.
        while (off + 8 <= m_.end) {
            const std::uint32_t type = U32(bytes + off);
            const std::uint32_t size = U32(bytes + off + 4);
            if (size < 8 || size > m_.end - off) {
                break;  // cannot happen after the load-time walk; stop rather than trust it
            }
            if (type == EMR_EOF) {
                break;
            }
            Record(type, Span{bytes + off, size}, off);
            off += size;
        }
    }

private:
    enum class Set : std::uint8_t { Unknown, Current, None };
    enum class Xform : std::uint8_t { Unknown, Full, Base };

    // ---- Transform --------------------------------------------------------------
    void UpdateMapping()
    {
        double sx = 1, sy = 1;
        const DcState& d = dc_;
        switch (d.mapMode) {
        // Metric modes use fixed units with y pointing up. At 96 dpi, MM_LOMETRIC maps 0.1 mm to
        // about 0.378 pixels, with y negated.
        case MM_LOMETRIC: sx = m_.pxPerMmX / 10; sy = -m_.pxPerMmY / 10; break;
        case MM_HIMETRIC: sx = m_.pxPerMmX / 100; sy = -m_.pxPerMmY / 100; break;
        case MM_LOENGLISH: sx = m_.pxPerMmX * 0.254; sy = -m_.pxPerMmY * 0.254; break;
        case MM_HIENGLISH: sx = m_.pxPerMmX * 0.0254; sy = -m_.pxPerMmY * 0.0254; break;
        case MM_TWIPS: sx = m_.pxPerMmX * 25.4 / 1440; sy = -m_.pxPerMmY * 25.4 / 1440; break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            sx = d.vex / d.wex;
            sy = d.vey / d.wey;
            if (d.mapMode == MM_ISOTROPIC) {
                // Isotropic mode keeps units square by using the smaller magnitude on both axes,
                // each axis keeping its own sign.
                const double s = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(s, sx);
                sy = std::copysign(s, sy);
            }
            break;
        default: break;
        }
        // The translation is the viewport origin minus the window origin times the scale, so the
        // window origin lands on the viewport origin. With window origin 100, scale 2 and viewport
        // origin 0, logical 100 maps to 0.
        const QTransform page(sx, 0, 0, sy, d.vox - d.wox * sx, d.voy - d.woy * sy);
        // QTransform uses row vectors, so the world transform applies first, then the page
        // mapping, then device to output; full_ adds the caller's transform last.
        T_ = d.world * page * toOutput_;
        full_ = T_ * base_;
        // A degenerate or non-finite mapping switches drawing off instead of handing Qt a singular
        // transform. Records that only set state still apply.
        drawable_ = Finite(T_.m11()) && Finite(T_.m12()) && Finite(T_.m21()) && Finite(T_.m22()) && Finite(T_.dx())
            && Finite(T_.dy()) && std::abs(T_.determinant()) > 1e-300;
        flipped_ = T_.determinant() < 0;
        // The geometric mean of the two axis scales decides how many device pixels a pen width
        // becomes.
        penScale_ = std::sqrt(std::abs(full_.determinant()));
        if (!Finite(penScale_)) penScale_ = 1;
        // Pen widths and tiled brushes depend on the transform, so they are realised again at
        // their next use.
        xformSet_ = Xform::Unknown;
        penSet_ = Set::Unknown;
        if (dc_.brush.kind == BrushDef::Pattern || dc_.brush.kind == BrushDef::Mono) brushSet_ = Set::Unknown;
    }

    void UseFullTransform()
    {
        // setTransform is called only when the painter may hold the other transform. Every place
        // that changes the painter's state sets the flag back to Unknown.
        if (xformSet_ != Xform::Full) {
            p_.setTransform(full_);
            xformSet_ = Xform::Full;
        }
    }
    void UseBaseTransform()
    {
        if (xformSet_ != Xform::Base) {
            p_.setTransform(base_);
            xformSet_ = Xform::Base;
        }
    }

    // ---- Painter state kept in step ------------------------------------------------
    void SyncClip()
    {
        if (appliedClip_ == dc_.clipVersion) return;
        appliedClip_ = dc_.clipVersion;
        // Back to the caller's state (and clip), then narrow it again.
        p_.restore();
        p_.save();
        // restore() also brought back the caller's pen, brush, transform, composition and
        // background, so every cached flag is forgotten.
        penSet_ = brushSet_ = Set::Unknown;
        xformSet_ = Xform::Unknown;
        comp_ = -1;
        bgKnown_ = false;
        if (dc_.clipped) {
            UseBaseTransform();
            if (dc_.clipIsRect) {
                p_.setClipRect(dc_.clipRect, Qt::IntersectClip);
            } else if (SpendClipWork(std::uint64_t(dc_.clipPath.elementCount()))) {
                // A path clip costs work per element; past the budget the path's bounding
                // rectangle clips instead.
                p_.setClipPath(dc_.clipPath, Qt::IntersectClip);
            } else {
                p_.setClipRect(dc_.clipPath.boundingRect(), Qt::IntersectClip);
            }
        }
    }

    void SetComposition(QPainter::CompositionMode mode)
    {
        // Raster modes the engine lacks become plain source-over.
        if (IsRasterOp(mode) && !rasterOps_) mode = kSourceOver;
        if (comp_ != int(mode)) {
            p_.setCompositionMode(mode);
            comp_ = int(mode);
        }
    }

    // ROP2 as a composition mode; false for R2_NOP.
    bool Rop2Mode(QPainter::CompositionMode& mode) const
    {
        using M = QPainter::CompositionMode;
        // R2_COPYPEN and the fixed-colour modes R2_BLACK and R2_WHITE fall to source-over, and
        // MixColor supplies the fixed colour.
        switch (dc_.rop2) {
        case R2_NOP: return false;
        case R2_NOTMERGEPEN: mode = M::RasterOp_NotSourceAndNotDestination; break;
        case R2_MASKNOTPEN: mode = M::RasterOp_NotSourceAndDestination; break;
        case R2_NOTCOPYPEN: mode = M::RasterOp_NotSource; break;
        case R2_MASKPENNOT: mode = M::RasterOp_SourceAndNotDestination; break;
        case R2_NOT: mode = M::RasterOp_NotDestination; break;
        case R2_XORPEN: mode = M::RasterOp_SourceXorDestination; break;
        case R2_NOTMASKPEN: mode = M::RasterOp_NotSourceOrNotDestination; break;
        case R2_MASKPEN: mode = M::RasterOp_SourceAndDestination; break;
        case R2_NOTXORPEN: mode = M::RasterOp_NotSourceXorDestination; break;
        case R2_MERGENOTPEN: mode = M::RasterOp_NotSourceOrDestination; break;
        case R2_MERGEPENNOT: mode = M::RasterOp_SourceOrNotDestination; break;
        case R2_MERGEPEN: mode = M::RasterOp_SourceOrDestination; break;
        default: mode = kSourceOver; break;
        }
        if (IsRasterOp(mode) && !rasterOps_) {
            // Without raster operations an inversion cannot be shown at all.
            if (dc_.rop2 == R2_NOT) return false;
            mode = kSourceOver;
        }
        return true;
    }

    // R2_BLACK and R2_WHITE paint in a fixed colour whatever the pen or brush.
    QColor MixColor(const QColor& c) const
    {
        return dc_.rop2 == R2_BLACK ? QColor(Qt::black) : dc_.rop2 == R2_WHITE ? QColor(Qt::white) : c;
    }

    QBrush RealizeBrush(const BrushDef& b, bool inOutputSpace) const
    {
        switch (b.kind) {
        case BrushDef::Null: return Qt::NoBrush;
        case BrushDef::Solid: return QBrush(MixColor(b.color));
        case BrushDef::Hatch: return QBrush(MixColor(b.color), b.hatch);
        case BrushDef::Pattern:
        case BrushDef::Mono: {
            QImage tile = b.image;
            if (b.kind == BrushDef::Mono) {
                // Monochrome patterns: black bits take the text colour, white
                // ones the background colour.
                const QRgb fg = dc_.textColor.rgb(), bg = dc_.bkColor.rgb();
                for (int y = 0; y < tile.height(); ++y) {
                    QRgb* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
                    // A black tile pixel (grey 0) takes the text colour; a white one (grey 255)
                    // takes the background colour.
                    for (int x = 0; x < tile.width(); ++x) line[x] = qGray(line[x]) < 128 ? fg : bg;
                }
            }
            QBrush brush(tile);
            // Tiles are laid in output pixels from the picture's origin.
            if (!inOutputSpace) brush.setTransform(T_.inverted());
            return brush;
        }
        }
        return Qt::NoBrush;
    }

    // The DC's pen as QPainter should get it, kept while nothing it depends
    // on changes (re-selecting the same pen is common and then free).
    const QPen& RealizedPen()
    {
        const QPen& source = dc_.pen.pen;
        if (realized_.valid && realized_.source == source && realized_.rop2 == dc_.rop2
            && realized_.miter == dc_.miterLimit && realized_.scale == penScale_) {
            return realized_.pen;
        }
        QPen pen = source;
        pen.setColor(MixColor(source.color()));
        pen.setMiterLimit(dc_.miterLimit);
        // A 1-unit pen at a scale of 0.5 is 0.5 device pixels wide and becomes cosmetic. At a
        // scale of 2.5 it is 2.5 pixels wide and gets square caps and bevel joins.
        const double deviceWidth = source.widthF() * penScale_;
        if (source.widthF() > 0 && deviceWidth < 1.5) {
            // GDI never draws a line thinner than one pixel; as a cosmetic
            // pen QPainter also takes its fast line path.
            pen.setWidthF(0);
        } else if (deviceWidth <= 3) {
            // Round ends and corners differ from square/bevel ones by under
            // half a pixel here, and cost QPainter's stroker several times as much.
            if (pen.capStyle() == Qt::RoundCap) pen.setCapStyle(Qt::SquareCap);
            if (pen.joinStyle() == Qt::RoundJoin) pen.setJoinStyle(Qt::BevelJoin);
        }
        // The cache holds every input used above, so a change in any one of them builds the pen
        // again.
        realized_ = {true, source, dc_.rop2, dc_.miterLimit, penScale_, pen};
        return realized_.pen;
    }

    // The DC's brush for QPainter, kept while its inputs stay the same.
    const QBrush& RealizedBrush()
    {
        const BrushDef& b = dc_.brush;
        const bool tiled = b.kind == BrushDef::Pattern || b.kind == BrushDef::Mono;
        auto& c = realizedBrush_;
        // Tiled brushes also depend on T_, and monochrome ones on the text and background colours.
        // Solid and hatch brushes depend only on colour, hatch and ROP2.
        if (c.valid && c.kind == b.kind && c.color == b.color && c.hatch == b.hatch
            && c.image == b.image.cacheKey() && c.rop2 == dc_.rop2 && (!tiled || c.T == T_)
            && (b.kind != BrushDef::Mono || (c.text == dc_.textColor && c.bk == dc_.bkColor))) {
            return c.brush;
        }
        c = {true, b.kind, b.color, b.hatch, b.image.cacheKey(), dc_.rop2, T_, dc_.textColor, dc_.bkColor,
             RealizeBrush(b, false)};
        return c.brush;
    }

    // Makes the painter ready to stroke and/or fill with the DC's pen and
    // brush; false when nothing would show.
    bool Prepare(bool stroke, bool fill)
    {
        stroke = stroke && !dc_.pen.null;
        fill = fill && dc_.brush.kind != BrushDef::Null;
        QPainter::CompositionMode mode = kSourceOver;
        // Nothing to draw, an unusable mapping or R2_NOP all skip the shape before any painter
        // state is touched.
        if ((!stroke && !fill) || !drawable_ || !Rop2Mode(mode)) return false;
        // SyncClip may restore the painter, so it must run before the transform, pen and brush are
        // set.
        SyncClip();
        UseFullTransform();
        const Set wantPen = stroke ? Set::Current : Set::None;
        if (penSet_ != wantPen) {
            p_.setPen(stroke ? RealizedPen() : noPen_);
            penSet_ = wantPen;
        }
        const Set wantBrush = fill ? Set::Current : Set::None;
        if (brushSet_ != wantBrush) {
            p_.setBrush(fill ? RealizedBrush() : noBrush_);
            brushSet_ = wantBrush;
        }
        SetComposition(mode);
        SyncBackground();
        return true;
    }

    // Opaque background shows in hatch gaps and dash gaps, as in GDI.
    void SyncBackground()
    {
        // Background mode and colour are set only when they differ from what the painter was last
        // given.
        if (bgKnown_ && bgOpaque_ == dc_.opaqueBk && bgColor_ == dc_.bkColor) return;
        p_.setBackgroundMode(dc_.opaqueBk ? Qt::OpaqueMode : Qt::TransparentMode);
        p_.setBackground(dc_.bkColor);
        bgKnown_ = true;
        bgOpaque_ = dc_.opaqueBk;
        bgColor_ = dc_.bkColor;
    }

    void PenChanged() { penSet_ = Set::Unknown; }
    void BrushChanged() { brushSet_ = Set::Unknown; }

    // ---- Paths ---------------------------------------------------------------------
    // Figures continued from the current position (LineTo, the "To"
    // records) start there when no figure is open; call before moving it.
    void BeginFigureAtCp()
    {
        if (!figureOpen_) {
            path_.moveTo(T_.map(dc_.cp));
            figureOpen_ = true;
        }
    }
    void AddToPath(const QPainterPath& logical)
    {
        // A path that would grow past kMaxPathElements is marked broken. It can then be neither
        // drawn nor used as a clip.
        if (path_.elementCount() + logical.elementCount() > kMaxPathElements) {
            pathBroken_ = true;
            return;
        }
        path_.addPath(T_.map(logical));
        // A closed shape ends the open figure, so a following LineTo starts a new one at the
        // current position.
        figureOpen_ = false;
    }
    void AddFigure(const QPointF* pts, int n, bool closed)
    {
        if (path_.elementCount() + n > kMaxPathElements) {
            pathBroken_ = true;
            return;
        }
        path_.moveTo(T_.map(pts[0]));
        for (int i = 1; i < n; ++i) path_.lineTo(T_.map(pts[i]));
        if (closed) path_.closeSubpath();
        figureOpen_ = false;
    }

    // The finished path in logical units of the current transform, so that
    // a geometric pen gets its logical width.
    bool TakePath(QPainterPath& logical)
    {
        if (!pathReady_ || pathBroken_ || !drawable_) return false;
        // The path is built in output space, because the mapping can change inside a path bracket.
        // It is mapped back through the T_ in force when it is used.
        logical = T_.inverted().map(path_);
        logical.setFillRule(dc_.fillRule);
        // A path is used once; a second fill without a new bracket draws nothing.
        pathReady_ = false;
        path_ = QPainterPath();
        return true;
    }

    // ---- Shapes ----------------------------------------------------------------------
    void Polyline(const QPointF* pts, int n)
    {
        if (n < 2) return;
        // Inside a path bracket shapes only add figures. Nothing is drawn until a fill, stroke or
        // clip-path record uses the path.
        if (inPath_) return AddFigure(pts, n, false);
        if (Prepare(true, false)) p_.drawPolyline(pts, n);
    }

    void Polygon(const QPointF* pts, int n)
    {
        if (n < 2) return;
        if (inPath_) return AddFigure(pts, n, true);
        if (Prepare(true, true)) p_.drawPolygon(pts, n, dc_.fillRule);
    }

    void PolylineTo(const QPointF* pts, int n)
    {
        if (n < 1) return;
        if (inPath_) {
            BeginFigureAtCp();
            if (path_.elementCount() + n > kMaxPathElements) {
                pathBroken_ = true;
            } else {
                for (int i = 0; i < n; ++i) path_.lineTo(T_.map(pts[i]));
            }
            figureOpen_ = true;
        } else if (Prepare(true, false)) {
            // The current position goes first, because PolylineTo draws from it to the first
            // point.
            line_.clear();
            line_.push_back(dc_.cp);
            line_.insert(line_.end(), pts, pts + n);
            p_.drawPolyline(line_.data(), int(line_.size()));
        }
        // The current position moves to the last point whether or not anything was drawn.
        dc_.cp = pts[n - 1];
    }

    void Bezier(const QPointF* pts, int n, bool fromCp)
    {
        const int start = fromCp ? 0 : 1;
        // A Bezier needs a start point plus three points per segment. PolyBezier with 7 points
        // draws 2 segments, and PolyBezierTo with 6 points also draws 2, starting from the current
        // position.
        if (n < start + 3) return;
        QPainterPath path(fromCp ? dc_.cp : pts[0]);
        int i = start;
        for (; i + 2 < n; i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        if (inPath_) {
            if (fromCp) {
                BeginFigureAtCp();
                if (path_.elementCount() + n > kMaxPathElements) {
                    pathBroken_ = true;
                } else {
                    for (int k = 0; k + 2 < n; k += 3) {
                        path_.cubicTo(T_.map(pts[k]), T_.map(pts[k + 1]), T_.map(pts[k + 2]));
                    }
                }
            } else {
                AddToPath(path);
            }
        } else if (Prepare(true, false)) {
            p_.drawPath(path);
        }
        // i ends just past the last control point used, so pts[i - 1] is the final end point;
        // leftover points are ignored.
        if (fromCp) dc_.cp = pts[i - 1];
    }

    void PolyDraw(const QPointF* pts, const std::uint8_t* types, int n)
    {
        QPainterPath path(dc_.cp);
        for (int i = 0; i < n; ++i) {
            // PT_CLOSEFIGURE is a flag on a line or Bezier point. The base type must be a move, a
            // line or the first of three Bezier points.
            const int t = types[i] & ~PT_CLOSEFIGURE;
            if (t == PT_MOVETO) {
                path.moveTo(pts[i]);
            } else if (t == PT_LINETO) {
                path.lineTo(pts[i]);
            } else if (t == PT_BEZIERTO && i + 2 < n) {
                path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
                i += 2;
            } else {
                return;  // malformed type sequence: GDI refuses the whole record
            }
            if (types[i] & PT_CLOSEFIGURE) path.closeSubpath();
        }
        if (n > 0) dc_.cp = pts[n - 1];
        if (inPath_) return AddToPath(path);
        if (Prepare(true, false)) p_.drawPath(path);
    }

    void PolyPoly(const QPointF* pts, const std::vector<int>& counts, bool closed)
    {
        if (inPath_) {
            int at = 0;
            for (int c : counts) {
                if (c >= 2) AddFigure(pts + at, c, closed);
                at += c;
            }
            return;
        }
        // Open polylines are drawn one by one under one Prepare. Closed ones form a single path,
        // so the fill rule works across polygons: under alternate fill, a square inside a square
        // becomes a frame.
        if (!closed) {
            if (!Prepare(true, false)) return;
            int at = 0;
            for (int c : counts) {
                if (c >= 2) p_.drawPolyline(pts + at, c);
                at += c;
            }
            return;
        }
        QPainterPath path;
        path.setFillRule(dc_.fillRule);
        int at = 0;
        for (int c : counts) {
            if (c >= 2) {
                path.moveTo(pts[at]);
                for (int i = 1; i < c; ++i) path.lineTo(pts[at + i]);
                path.closeSubpath();
            }
            at += c;
        }
        if (Prepare(true, true)) p_.drawPath(path);
    }

    QRectF FrameRect(QRectF r) const
    {
        r = r.normalized();
        // A PS_INSIDEFRAME pen 4 units wide shrinks a 0 to 100 box to 2 to 98, so its stroke stays
        // within 0 to 100.
        if (dc_.pen.insideFrame && !dc_.pen.null) {
            const double h = dc_.pen.pen.widthF() / 2;
            r.adjust(h, h, -h, -h);
        }
        return r;
    }

    void Rectangle(const QRectF& box)
    {
        const QRectF r = FrameRect(box);
        if (inPath_) {
            const QPointF pts[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
            return AddFigure(pts, 4, true);
        }
        if (Prepare(true, true)) p_.drawRect(r);
    }

    void RoundRect(const QRectF& box, QSizeF corner)
    {
        const QRectF r = FrameRect(box);
        // The corner ellipse's width and height become radii, each capped at half the box.
        const double rx = std::min(std::abs(corner.width()) / 2, r.width() / 2);
        const double ry = std::min(std::abs(corner.height()) / 2, r.height() / 2);
        if (inPath_) {
            QPainterPath path;
            path.addRoundedRect(r, rx, ry);
            return AddToPath(path);
        }
        if (Prepare(true, true)) p_.drawRoundedRect(r, rx, ry);
    }

    void Ellipse(const QRectF& box)
    {
        const QRectF r = FrameRect(box);
        if (inPath_) {
            QPainterPath path;
            path.addEllipse(r);
            return AddToPath(path);
        }
        if (Prepare(true, true)) p_.drawEllipse(r);
    }

    enum class ArcKind { Arc, ArcTo, Chord, Pie };

    // Start and end points only give directions from the centre; the sweep
    // follows the arc direction as it shows on the device (a flipped mapping
    // reverses it in logical units).
    void Arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end)
    {
        const QRectF r = FrameRect(box);
        if (r.width() <= 0 || r.height() <= 0) return;
        const QPointF c = r.center();
        const double rx = r.width() / 2, ry = r.height() / 2;
        // Dividing by the radii reads the points on the ellipse's own unit circle. y is negated
        // because Qt's angles run counter-clockwise with y pointing down.
        const double a1 = std::atan2(-(start.y() - c.y()) / ry, (start.x() - c.x()) / rx) * 180 / M_PI;
        const double a2 = std::atan2(-(end.y() - c.y()) / ry, (end.x() - c.x()) / rx) * 180 / M_PI;
        // The sweep is counter-clockwise in logical units when the DC asks for counter-clockwise
        // on an unflipped mapping, or for clockwise on a flipped one.
        const bool ccw = dc_.clockwise == flipped_;
        double sweep = a2 - a1;
        // From 0 to 90 degrees, counter-clockwise sweeps +90 and clockwise sweeps -270. Equal
        // angles give a full turn.
        if (ccw) {
            while (sweep <= 0) sweep += 360;
        } else {
            while (sweep >= 0) sweep -= 360;
        }
        QPainterPath path;
        if (kind == ArcKind::Pie) {
            path.moveTo(c);
            path.arcTo(r, a1, sweep);
            path.closeSubpath();
        } else {
            if (kind == ArcKind::ArcTo) {
                path.moveTo(dc_.cp);
                QPainterPath probe;
                // ArcTo first draws a line from the current position to the arc's start point,
                // which a probe path finds.
                probe.arcMoveTo(r, a1);
                path.lineTo(probe.currentPosition());
            } else {
                path.arcMoveTo(r, a1);
            }
            path.arcTo(r, a1, sweep);
            if (kind == ArcKind::Chord) path.closeSubpath();
        }
        const bool closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
        if (inPath_) {
            if (kind == ArcKind::ArcTo) {
                BeginFigureAtCp();
                path_.connectPath(T_.map(path));
                figureOpen_ = true;
            } else {
                AddToPath(path);
            }
        } else if (Prepare(true, closed)) {
            p_.drawPath(path);
        }
        if (kind == ArcKind::ArcTo) dc_.cp = path.currentPosition();
    }

    void AngleArc(QPointF centre, double radius, double start, double sweep)
    {
        if (!Finite(start) || !Finite(sweep) || radius < 0) return;
        // The sweep is bounded to ten full turns, so a huge value cannot produce a vast path.
        sweep = std::clamp(sweep, -3600.0, 3600.0);
        const QRectF r(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QPainterPath path(dc_.cp);
        QPainterPath probe;
        probe.arcMoveTo(r, start);
        path.lineTo(probe.currentPosition());
        path.arcTo(r, start, sweep);
        if (inPath_) {
            BeginFigureAtCp();
            path_.connectPath(T_.map(path));
            figureOpen_ = true;
        } else if (Prepare(true, false)) {
            p_.drawPath(path);
        }
        dc_.cp = path.currentPosition();
    }

    void LineTo(QPointF pt)
    {
        if (inPath_) {
            BeginFigureAtCp();
            path_.lineTo(T_.map(pt));
        } else if (Prepare(true, false)) {
            p_.drawLine(dc_.cp, pt);
        }
        dc_.cp = pt;
    }

    void SetPixel(QPointF pt, QColor color)
    {
        if (inPath_ || !drawable_) return;
        SyncClip();
        UseBaseTransform();
        SetComposition(kSourceOver);
        const QPointF at = T_.map(pt);
        // The pixel is filled in output space, at the pixel that contains the mapped point.
        p_.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), 1, 1), color);
    }

    // ---- Clipping --------------------------------------------------------------------
    static QPainterPath RectPath(const QRectF& r)
    {
        QPainterPath p;
        p.addRect(r);
        return p;
    }
    // "No clip" as a region: far larger than any output.
    static QPainterPath Everything() { return RectPath(QRectF(-1e7, -1e7, 2e7, 2e7)); }

    QPainterPath ClipAsPath() const { return dc_.clipIsRect ? RectPath(dc_.clipRect) : dc_.clipPath; }

    // Clip arithmetic on paths grows with their size (about 50 ms per
    // thousand rectangles); this keeps a file from asking for it without end.
    bool SpendClipWork(std::uint64_t elements)
    {
        if (clipWork_ + elements > kMaxClipWork) return false;
        clipWork_ += elements;
        return true;
    }

    // Combines an output-space region into the clip.
    void CombineClip(int mode, QPainterPath region, bool regionIsRect, QRectF rect)
    {
        DcState& d = dc_;
        if (mode != RGN_COPY && d.clipped && !(d.clipIsRect && regionIsRect)
            && !SpendClipWork(std::uint64_t(d.clipPath.elementCount()) + std::uint64_t(region.elementCount()))) {
            // Out of budget: rectangles stand in for the shapes.
            const QRectF current = d.clipIsRect ? d.clipRect : d.clipPath.boundingRect();
            const QRectF other = regionIsRect ? rect : region.boundingRect();
            d.clipIsRect = true;
            d.clipPath = QPainterPath();
            // Clip 0 to 100 ANDed with a path whose bounds are 50 to 150 keeps 50 to 100. XOR and
            // DIFF keep the current rectangle as it is.
            d.clipRect = mode == RGN_AND ? current.intersected(other) : mode == RGN_OR ? current.united(other) : current;
            d.clipVersion = ++clipCounter_;
            return;
        }
        switch (mode) {
        case RGN_COPY:
            d.clipped = true;
            d.clipIsRect = regionIsRect;
            d.clipRect = rect;
            d.clipPath = regionIsRect ? QPainterPath() : region;
            break;
        case RGN_AND:
            // AND with no clip is the same as setting the region.
            if (!d.clipped) return CombineClip(RGN_COPY, region, regionIsRect, rect);
            if (d.clipIsRect && regionIsRect) {
                d.clipRect = d.clipRect.intersected(rect);
            } else {
                d.clipPath = ClipAsPath().intersected(regionIsRect ? RectPath(rect) : region);
                d.clipIsRect = false;
            }
            break;
        case RGN_OR:
            if (!d.clipped) return;  // already everything
            d.clipPath = ClipAsPath().united(regionIsRect ? RectPath(rect) : region);
            d.clipIsRect = false;
            break;
        case RGN_XOR:
        case RGN_DIFF: {
            // XOR and DIFF start from a rectangle covering everything when there is no clip. XOR
            // is built as the union minus the intersection.
            const QPainterPath current = d.clipped ? ClipAsPath() : Everything();
            const QPainterPath other = regionIsRect ? RectPath(rect) : region;
            d.clipPath = mode == RGN_DIFF ? current.subtracted(other)
                                          : current.united(other).subtracted(current.intersected(other));
            d.clipped = true;
            d.clipIsRect = false;
            break;
        }
        default:
            return;
        }
        // Every change gets a new version, so SyncClip applies it again before the next drawing.
        d.clipVersion = ++clipCounter_;
    }

    void ResetClip()
    {
        if (!dc_.clipped) return;
        dc_.clipped = false;
        dc_.clipIsRect = false;
        dc_.clipPath = QPainterPath();
        // A new version lets SyncClip restore the painter's unclipped base.
        dc_.clipVersion = ++clipCounter_;
    }

    // A logical rectangle in output space (a rectangle again unless the
    // world transform rotates or shears).
    void LogicalRectRegion(const QRectF& logical, QPainterPath& path, bool& isRect, QRectF& rect) const
    {
        const QRectF r = logical.normalized();
        // Only scale and translation keep an axis-aligned rectangle axis-aligned, and then mapRect
        // is exact.
        if (T_.m12() == 0 && T_.m21() == 0) {
            isRect = true;
            rect = T_.mapRect(r);
        } else {
            isRect = false;
            path = T_.map(RectPath(r));
        }
    }

    void ClipRect(const QRectF& logical, bool exclude)
    {
        if (!drawable_) return;
        QPainterPath path;
        bool isRect = false;
        QRectF rect;
        LogicalRectRegion(logical, path, isRect, rect);
        // Excluding a rectangle is a DIFF, and intersecting with one is an AND.
        CombineClip(exclude ? RGN_DIFF : RGN_AND, path, isRect, rect);
    }

    // RGNDATA (device rectangles) to an output-space path.
    bool RegionPath(Span data, QPainterPath& path, bool& isRect, QRectF& rect)
    {
        const std::uint32_t headerSize = data.u32(0);
        const std::uint32_t count = data.u32(8);
        // headerSize is the header's dwSize and count its nCount. At least 32 header bytes and
        // every 16-byte rectangle must fit.
        if (headerSize < 32 || count > kMaxPointsPerRecord || !data.Has(headerSize, std::uint64_t(count) * 16)) {
            return false;
        }
        path = QPainterPath();
        path.setFillRule(Qt::WindingFill);
        const bool affordable = SpendClipWork(count);
        QRectF bounds;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t o = headerSize + 16 * std::size_t(i);
            // Region rectangles are in device pixels, so they pass through toOutput_ alone and
            // skip the world and page transforms.
            const QRectF r = toOutput_.mapRect(
                QRectF(QPointF(data.i32(o), data.i32(o + 4)), QPointF(data.i32(o + 8), data.i32(o + 12))).normalized());
            bounds = bounds.united(r);
            if (affordable) path.addRect(r);
        }
        // With one rectangle, or past the budget, the bounds stand in and the fast rectangle clip
        // is used.
        isRect = count == 1 || !affordable;  // past the work budget the bounds stand in
        if (isRect) rect = bounds;
        return true;
    }

    // WMF region rectangles (logical) in output space.
    void LogicalRectsPath(Span rects, QPainterPath& path, bool& isRect, QRectF& rect)
    {
        const std::size_t count = rects.size / 16;
        path = QPainterPath();
        path.setFillRule(Qt::WindingFill);
        isRect = false;
        // A region without rectangles becomes an empty rectangle, so clipping to it hides
        // everything.
        if (count == 0) {
            isRect = true;
            rect = QRectF();
            return;
        }
        QRectF bounds;
        const bool affordable = SpendClipWork(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t o = 16 * i;
            const QRectF r = QRectF(QPointF(rects.i32(o), rects.i32(o + 4)), QPointF(rects.i32(o + 8), rects.i32(o + 12)))
                                 .normalized();
            bounds = bounds.united(r);
            if (affordable) {
                // Each rectangle is mapped through T_ as a polygon, so a rotating world transform
                // turns it correctly.
                path.addPolygon(T_.map(QPolygonF(r)));
                path.closeSubpath();
            }
        }
        if (count == 1 || !affordable) {
            // One rectangle, or past the work budget: its bounds stand in.
            LogicalRectRegion(bounds, path, isRect, rect);
        }
    }

    // Fills (or inverts, or frames) an output-space region.
    void PaintRegion(const QPainterPath& region, const BrushDef* brush, bool invert, QSizeF frame = {})
    {
        if (inPath_ || region.isEmpty()) return;
        SyncClip();
        UseBaseTransform();
        // Inversion is drawn as a fill in NotDestination mode, where the fill colour itself has no
        // effect.
        if (invert) {
            SetComposition(QPainter::RasterOp_NotDestination);
            p_.fillPath(region, Qt::black);
            return;
        }
        if (brush == nullptr || brush->kind == BrushDef::Null) return;
        SetComposition(kSourceOver);
        const QBrush b = RealizeBrush(*brush, true);
        if (frame.isEmpty()) {
            p_.fillPath(region, b);
        } else {
            const QPainterPath outline = region.simplified();
            QPainterPathStroker stroker;
            // The frame is the inner band of the region. A stroke twice the larger frame size
            // straddles the outline and is cut back to the region, which leaves that size inside.
            stroker.setWidth(2 * std::max(frame.width(), frame.height()));
            p_.fillPath(stroker.createStroke(outline).intersected(outline), b);
        }
    }

    // ---- Objects -----------------------------------------------------------------------
    GdiObject* Slot(std::uint32_t index)
    {
        // Handle 0 and handles past the table give null.
        return index > 0 && index < objects_.size() ? &objects_[index] : nullptr;
    }

    const GdiObject* Object(std::uint32_t index)
    {
        // A handle with the stock flag set names a stock object.
        return (index & STOCK_FLAG) ? &Stock(index & ~STOCK_FLAG) : Slot(index);
    }

    void Select(std::uint32_t index)
    {
        const GdiObject* o = Object(index);
        if (o == nullptr) return;
        switch (o->kind) {
        case GdiObject::Pen: dc_.pen = o->pen; PenChanged(); break;
        case GdiObject::Brush: dc_.brush = o->brush; BrushChanged(); break;
        // A font has no painter state to invalidate; Text reads dc_.font on every call.
        case GdiObject::Font: dc_.font = o->font; break;
        default: break;
        }
    }

    // ---- Bitmaps -----------------------------------------------------------------------
    enum ImageVariant : std::uint64_t { kPlain = 0, kAlpha = 1, kMask = 2, kBrushTile = 3, kBand = 4 };

    // Decoded bitmap of a record, cached for later draws of the same picture.
    Model::CachedImage Dib(std::size_t recordOffset, ImageVariant variant, Span info, Span bits, std::uint32_t usage,
                           std::uint32_t bandRows = 0)
    {
        // Each record offset can hold up to sixteen cached variants: offset 0x1234 with kAlpha
        // gives key 0x12341.
        const std::uint64_t key = std::uint64_t(recordOffset) << 4 | variant;
        {
            std::lock_guard lock(m_.cacheMutex);
            auto it = m_.cache.find(key);
            // The lock is not held while decoding, so other draws can reach the cache in the
            // meantime.
            if (it != m_.cache.end()) return it->second;
        }
        Model::CachedImage entry;
        if (bandRows > 0) {
            // SetDIBitsToDevice bands: the header's height is the whole
            // bitmap's, the bits hold only `bandRows` scan lines.
            QByteArray patched(reinterpret_cast<const char*>(info.data), qsizetype(info.size));
            // Only info headers of 40 bytes or more carry a 32-bit height at byte 8 to patch. The
            // patched height keeps its sign, so the row order stays the same.
            if (info.size >= 40 && info.u32(0) >= 40) {
                const std::int32_t h = info.i32(8);
                const std::int32_t rows = std::int32_t(std::min<std::uint32_t>(bandRows, 0x7FFFFFFF));
                const std::int32_t v = h < 0 ? -rows : rows;
                std::memcpy(patched.data() + 8, &v, 4);
            }
            entry.image = DecodeDib(Span{reinterpret_cast<const std::uint8_t*>(patched.constData()), info.size}, bits,
                                    usage, DibAlpha::Ignore);
        } else {
            entry.image = DecodeDib(info, bits, usage, variant == kAlpha ? DibAlpha::Premultiplied : DibAlpha::Ignore);
        }
        // Kept so StretchDIBits and SetDIBitsToDevice can count source rows from the right end of
        // the bitmap.
        entry.topDown = info.size >= 40 && info.u32(0) >= 40 && info.i32(8) < 0;
        const std::size_t bytes = std::size_t(entry.image.sizeInBytes());
        std::lock_guard lock(m_.cacheMutex);
        // A bitmap that would go past the cache budget is still returned; it is simply decoded
        // again at the next draw.
        if (m_.cacheBytes + bytes <= kBitmapCacheBytes) {
            m_.cache.emplace(key, entry);
            m_.cacheBytes += bytes;
        }
        return entry;
    }

    // Fill of a logical rectangle for pattern and colour raster operations.
    void PatBlt(const QRectF& dest, std::uint32_t rop)
    {
        if (inPath_ || !drawable_) return;
        const RopPlan plan = PlanRop3(rop);
        QBrush brush;
        if (plan.kind == RopPlan::Pattern) {
            if (dc_.brush.kind == BrushDef::Null) return;
            brush = RealizeBrush(dc_.brush, false);
        } else if (plan.kind == RopPlan::Fill) {
            brush = QBrush(plan.color);
        } else {
            return;
        }
        // Without raster ops, NotDestination would paint a solid colour instead of inverting, so
        // the fill is skipped.
        if (IsRasterOp(plan.mode) && !rasterOps_ && plan.mode == QPainter::RasterOp_NotDestination) return;
        SyncClip();
        UseFullTransform();
        SetComposition(plan.mode);
        p_.fillRect(dest.normalized(), brush);
    }

    void Blit(const QImage& source, QRectF dest, QRectF src, const RopPlan& plan, double opacity = 1)
    {
        if (inPath_ || !drawable_ || source.isNull() || plan.kind != RopPlan::Source) return;
        if (dest.width() == 0 || dest.height() == 0 || src.width() == 0 || src.height() == 0) return;
        // Negative extents mirror: GDI flips when source and destination
        // signs differ.
        const bool mirrorX = (dest.width() < 0) != (src.width() < 0);
        const bool mirrorY = (dest.height() < 0) != (src.height() < 0);
        dest = dest.normalized();
        src = src.normalized();
        QImage image = source;
        if (mirrorX || mirrorY) {
            src = src.intersected(QRectF(image.rect()));
            // For a mirrored copy the source part is cut out and flipped first, so drawImage
            // always gets positive rectangles.
            image = image.copy(src.toAlignedRect()).mirrored(mirrorX, mirrorY);
            src = QRectF(image.rect());
        }
        if (IsRasterOp(plan.mode) && !rasterOps_ && plan.mode == QPainter::RasterOp_NotDestination) return;
        SyncClip();
        UseFullTransform();
        SetComposition(plan.mode);
        // AlphaBlend's constant alpha goes through the painter's opacity and is reset right after
        // the draw.
        if (opacity < 1) p_.setOpacity(opacity);
        p_.drawImage(dest, image, src);
        if (opacity < 1) p_.setOpacity(1);
    }

    // Source rectangle (top-down rows) of StretchDIBits and SetDIBitsToDevice:
    // for bottom-up bitmaps their y counts from the bottom row.
    static double SourceTop(const Model::CachedImage& img, double y, double h)
    {
        // For a bottom-up bitmap of 100 rows, y 10 and height 20 start at top row 100 - 10 - 20 =
        // 70.
        return img.topDown ? y : img.image.height() - y - h;
    }

    // ---- Text --------------------------------------------------------------------------
    struct RawFontEntry {
        std::uint32_t serial = 0;
        int pixels = 0;
        QFont font;
        QRawFont raw;
    };

    RawFontEntry& RawFont(const FontDef& f, int pixels)
    {
        for (RawFontEntry& e : rawFonts_) {
            // Entries with pixel size 0 are unused slots and never match.
            if (e.serial == f.serial && e.pixels == pixels && e.pixels != 0) return e;
        }
        // The eight entries are replaced in turn.
        RawFontEntry& e = rawFonts_[nextRawFont_++ % rawFonts_.size()];
        e.serial = f.serial;
        e.pixels = pixels;
        e.font = f.font;
        e.font.setPixelSize(pixels);
        // QRawFont::fromFont resolves the face once for each size, and repeated text at that size
        // reuses it.
        e.raw = QRawFont::fromFont(e.font);
        return e;
    }

    void FillLogicalRect(const QRectF& r, const QColor& color)
    {
        if (!drawable_) return;
        SyncClip();
        UseFullTransform();
        SetComposition(kSourceOver);
        p_.fillRect(r.normalized(), color);
    }

    // ExtTextOut: `dx` holds one advance per character (logical units) or is null.
    void Text(QPointF ref, std::uint32_t options, const QRectF* rect, const QChar* chars, int n,
              const std::int32_t* dx, int dxStride)
    {
        if (!drawable_) return;
        // TA_UPDATECP draws at the current position and ignores the record's reference point.
        if (dc_.textAlign & TA_UPDATECP) ref = dc_.cp;
        // The opaque box is filled even when there is no text, so ETO_OPAQUE alone clears a
        // rectangle.
        if (rect != nullptr && (options & ETO_OPAQUE) && !inPath_) FillLogicalRect(*rect, dc_.bkColor);
        if (n <= 0) return;
        FontDef& f = dc_.font;

        // Glyphs stand upright on the device unless the world transform
        // rotates or shears: GDI never mirrors text for a flipped mapping.
        QTransform L(T_.m11(), T_.m12(), T_.m21(), T_.m22(), 0, 0);
        if (L.m12() == 0 && L.m21() == 0) {
            // Without rotation only the scale magnitudes are kept, so a flipped y axis still gives
            // upright glyphs.
            L = QTransform::fromScale(std::abs(L.m11()), std::abs(L.m22()));
        } else if (L.determinant() < 0) {
            // A mapping that rotates and mirrors has its y reversed first, which leaves a rotation
            // without the mirror.
            L = QTransform::fromScale(1, -1) * L;
        }
        const QTransform Lb = L * QTransform(base_.m11(), base_.m12(), base_.m21(), base_.m22(), 0, 0);
        // yScale is output pixels per logical unit along the glyphs' vertical; deviceScale is the
        // same on the caller's device.
        const double yScale = std::hypot(L.m21(), L.m22());
        const double deviceScale = std::hypot(Lb.m21(), Lb.m22());
        if (!(yScale > 0) || !(deviceScale > 0)) return;
        // A negative height is the em size itself, and a positive one is a cell height converted
        // by the face's em-to-cell ratio. Zero means 12 output pixels.
        double em = f.height < 0 ? -double(f.height) : f.height > 0 ? f.height * f.emPerCell : 12 / yScale;
        if (f.height > 0 && !f.emComputed) {
            // The ratio is measured once per font at 100 pixels. Ascent 88 plus descent 12 gives
            // 1.0, and ascent 110 plus descent 25 gives 100 / 135, about 0.74.
            RawFontEntry& probe = RawFont(f, 100);
            const double cell = probe.raw.isValid() ? probe.raw.ascent() + probe.raw.descent() : 0;
            if (cell > 1) f.emPerCell = 100 / cell;
            f.emComputed = true;
            em = f.height * f.emPerCell;
        }
        // The pixel size is the em as it lands on the device. An em of 20 logical units at 1.5
        // device pixels each gives 30 pixels, and k = 20 / 30 logical units per font pixel.
        const int pixels = int(std::clamp(std::lround(em * deviceScale), 1L, long(kMaxFontPixels)));
        const double k = em / pixels;  // logical units per font pixel
        if (!(k > 0) || !Finite(k)) return;
        RawFontEntry& font = RawFont(f, pixels);

        // Glyphs from the selected face; any it lacks send the text through
        // QPainter's own font fallback instead.
        glyphs_.resize(std::size_t(n));
        positions_.resize(std::size_t(n) + 1);
        int numGlyphs = n;
        // A glyph index of 0 means the face lacks that character, and one such character sends the
        // whole string through QPainter's fallback.
        bool direct = font.raw.isValid() && font.raw.glyphIndexesForChars(chars, n, glyphs_.data(), &numGlyphs)
            && numGlyphs == n;
        for (int i = 0; direct && i < n; ++i) direct = glyphs_[std::size_t(i)] != 0;

        double ascent = 0, descent = 0, hs = 1;
        QFontMetricsF* metrics = nullptr;
        std::optional<QFontMetricsF> fallbackMetrics;
        if (direct) {
            ascent = font.raw.ascent();
            descent = font.raw.descent();
            if (f.width > 0 && dx == nullptr && font.raw.averageCharWidth() > 0) {
                // A requested average width stretches glyphs across when the record gives no
                // advances. Width 10 against an average of 8 font pixels, at k 1, gives hs = 1.25.
                hs = f.width / (font.raw.averageCharWidth() * k);
            }
        } else {
            fallbackMetrics.emplace(font.font);
            metrics = &*fallbackMetrics;
            ascent = metrics->ascent();
            descent = metrics->descent();
        }
        // Pen positions in font pixels along the baseline.
        double x = 0;
        if (dx != nullptr) {
            for (int i = 0; i < n; ++i) {
                positions_[std::size_t(i)] = QPointF(x, 0);
                // Record advances are logical units; dividing by k turns them into font pixels
                // along the baseline.
                x += dx[std::size_t(i) * std::size_t(dxStride)] / k;
            }
        } else if (direct) {
            font.raw.advancesForGlyphIndexes(glyphs_.data(), positions_.data(), n, QRawFont::SeparateAdvances);
            for (int i = 0; i < n; ++i) {
                const double advance = positions_[std::size_t(i)].x();
                positions_[std::size_t(i)] = QPointF(x, 0);
                x += advance;
            }
        } else {
            // On the fallback path the whole string is measured only to align it; drawText then
            // places the glyphs.
            x = metrics->horizontalAdvance(QString(chars, n));
        }
        const double width = x;
        double ax = 0, ay = 0;
        switch (dc_.textAlign & TA_HORIZONTAL_MASK) {
        case TA_CENTER: ax = -width / 2; break;
        case TA_RIGHT: ax = -width; break;
        default: break;
        }
        switch (dc_.textAlign & TA_VERTICAL_MASK) {
        case TA_BASELINE: break;
        case TA_BOTTOM: ay = -descent; break;
        // The top alignment, the default value 0, moves the baseline down by the ascent so the
        // text's top sits at the reference point.
        default: ay = ascent; break;
        }
        QTransform rotation;
        rotation.rotate(-f.escapement);
        // Font-pixel coordinates are scaled by k, and by hs across, into logical units. They are
        // then rotated by the escapement, oriented by L and moved to the reference point in output
        // space.
        const QTransform frame = QTransform::fromScale(k * hs, k) * rotation * L * QTransform::fromTranslate(
                                     T_.map(ref).x(), T_.map(ref).y());
        if (dc_.textAlign & TA_UPDATECP) {
            // The current position moves by the text's logical width along the escapement: forward
            // for left alignment, back for right, not at all for centre.
            const double moved = (dc_.textAlign & TA_HORIZONTAL_MASK) == TA_CENTER ? 0
                : (dc_.textAlign & TA_HORIZONTAL_MASK) == TA_RIGHT                 ? -width * k * hs
                                                                                   : width * k * hs;
            const double a = f.escapement * M_PI / 180;
            dc_.cp = ref + QPointF(moved * std::cos(a), -moved * std::sin(a));
        }

        if (inPath_) {
            QPainterPath glyphs;
            // Inside a path bracket the glyph outlines go into the path through the same frame.
            glyphs.addText(QPointF(ax, ay), font.font, QString(chars, n));
            if (path_.elementCount() + glyphs.elementCount() > kMaxPathElements) {
                pathBroken_ = true;
            } else {
                path_.addPath(frame.map(glyphs));
            }
            figureOpen_ = false;
            return;
        }
        SyncClip();
        const bool clipText = rect != nullptr && (options & ETO_CLIPPED);
        if (clipText) {
            // ETO_CLIPPED clips to the logical rectangle under the full transform, inside a save
            // that is restored after drawing.
            p_.save();
            p_.setTransform(full_);
            p_.setClipRect(rect->normalized(), Qt::IntersectClip);
        }
        p_.setTransform(frame * base_);
        xformSet_ = Xform::Unknown;
        SetComposition(kSourceOver);
        // Opaque background mode is switched off so Qt adds no box of its own behind the glyphs;
        // the GDI box is filled explicitly below.
        if (bgKnown_ && bgOpaque_) {
            p_.setBackgroundMode(Qt::TransparentMode);
            bgKnown_ = false;
        }
        // The box spans the advance width, and from the ascent above the aligned baseline down to
        // the descent below it.
        if (dc_.opaqueBk) p_.fillRect(QRectF(ax, ay - ascent, width, ascent + descent), dc_.bkColor);
        p_.setPen(dc_.textColor);
        penSet_ = Set::Unknown;
        // The glyph cache draws each glyph into a bitmap of its size on the
        // device: a font scaled far beyond the screen would ask for bitmaps
        // of millions of pixels a side. Such text is filled as outlines, and
        // text larger than any device is not drawn at all.
        // The same goes for glyphs stretched far more one way than the other
        // (Qt's glyph cache fails on those), which outlines draw faithfully.
        const QTransform device = frame * base_;
        const double alongX = pixels * std::hypot(device.m11(), device.m12());
        const double alongY = pixels * std::hypot(device.m21(), device.m22());
        const double glyphPixels = std::max(alongX, alongY);
        // Stretched means one axis is more than kMaxGlyphStretch times the other.
        const bool stretched = !(alongX <= kMaxGlyphStretch * alongY && alongY <= kMaxGlyphStretch * alongX);
        if (!Finite(glyphPixels) || glyphPixels > kMaxGlyphPixels || stretched) {
            // Text bigger than kMaxTextPixels draws nothing at all.
            if (Finite(glyphPixels) && glyphPixels <= kMaxTextPixels) {
                QPainterPath outlines;
                outlines.addText(QPointF(ax, ay), font.font, QString(chars, n));
                p_.fillPath(outlines, dc_.textColor);
            }
        } else if (direct) {
            QGlyphRun run;
            run.setRawFont(font.raw);
            run.setRawData(glyphs_.data(), positions_.data(), n);
            p_.drawGlyphRun(QPointF(ax, ay), run);
            // QGlyphRun's own decorations land off the baseline once the
            // run is offset; draw them from the face's metrics instead.
            const double thickness = std::max(1.0, font.raw.lineThickness());
            if (font.font.underline()) {
                p_.fillRect(QRectF(ax, ay + font.raw.underlinePosition(), width, thickness), dc_.textColor);
            }
            if (font.font.strikeOut()) {
                p_.fillRect(QRectF(ax, ay - font.raw.xHeight() / 2 - thickness / 2, width, thickness), dc_.textColor);
            }
        } else {
            p_.setFont(font.font);
            if (dx != nullptr) {
                for (int i = 0; i < n; ++i) {
                    // A surrogate pair is drawn as one string, so a character outside the BMP is
                    // not split.
                    const int len = (chars[i].isHighSurrogate() && i + 1 < n) ? 2 : 1;
                    p_.drawText(positions_[std::size_t(i)] + QPointF(ax, ay), QString(chars + i, len));
                    i += len - 1;
                }
            } else {
                p_.drawText(QPointF(ax, ay), QString(chars, n));
            }
        }
        if (clipText) {
            p_.restore();
            // restore() brought back the earlier composition and background, so their cached
            // values are forgotten.
            comp_ = -1;
            bgKnown_ = false;
        }
    }

    // One EMRTEXT at `o` of record `r`.
    void TextRecord(Span r, std::size_t o, bool wide)
    {
        if (!r.Has(o, 20)) return;
        const QPointF ref(r.i32(o), r.i32(o + 4));
        const std::uint32_t count = r.u32(o + 8);
        const std::uint32_t offString = r.u32(o + 12);
        const std::uint32_t options = r.u32(o + 16);
        QRectF rect;
        std::size_t dxField = o + 20;
        // Without ETO_NO_RECT the EMRTEXT has a 16-byte rectangle before offDx. With o at 36,
        // offDx is read at 72 instead of 56.
        if (!(options & ETO_NO_RECT)) {
            if (!r.Has(o, 40)) return;
            rect = QRectF(QPointF(r.i32(o + 20), r.i32(o + 24)), QPointF(r.i32(o + 28), r.i32(o + 32)));
            dxField = o + 36;
        }
        const std::uint32_t offDx = r.u32(dxField);
        const bool useRect = !(options & ETO_NO_RECT) && (options & (ETO_OPAQUE | ETO_CLIPPED));
        // Offsets inside EMRTEXT count from the start of the record, so they index r directly.
        if (!r.Has(offString, std::uint64_t(count) * (wide ? 2 : 1))) return;
        // ETO_PDY stores an x and a y advance per character; only the x ones, every second value,
        // are used.
        const int stride = (options & ETO_PDY) ? 2 : 1;
        const bool haveDx = offDx != 0 && r.Has(offDx, std::uint64_t(count) * 4 * std::uint64_t(stride));
        dx_.clear();
        if (haveDx) {
            dx_.resize(std::size_t(count) * std::size_t(stride));
            for (std::size_t i = 0; i < dx_.size(); ++i) dx_[i] = r.i32(offDx + 4 * i);
        }
        if (options & ETO_GLYPH_INDEX) {
            // Glyph numbers of the recording machine's font mean nothing with
            // ours; only the background box can be honoured.
            Text(ref, options, useRect ? &rect : nullptr, nullptr, 0, nullptr, 1);
            return;
        }
        chars_.resize(count);
        if (wide) {
            for (std::uint32_t i = 0; i < count; ++i) chars_[i] = QChar(r.u16(offString + 2 * std::size_t(i)));
        } else {
            // ANSI text has one advance per byte, which DecodeAnsi folds to one per character or
            // clears.
            std::vector<std::int32_t> perByte;
            if (haveDx) {
                perByte.resize(count);
                for (std::uint32_t i = 0; i < count; ++i) perByte[i] = dx_[std::size_t(i) * std::size_t(stride)];
            }
            const QString text = DecodeAnsi(r.data + offString, count, dc_.font.charset, &perByte);
            chars_.assign(text.begin(), text.end());
            dx_ = std::move(perByte);
            if (dx_.size() != chars_.size()) dx_.clear();
            return Text(ref, options, useRect ? &rect : nullptr, chars_.data(), int(chars_.size()),
                        dx_.empty() ? nullptr : dx_.data(), 1);
        }
        Text(ref, options, useRect ? &rect : nullptr, chars_.data(), int(count), haveDx ? dx_.data() : nullptr,
             stride);
    }

    // ---- Records ---------------------------------------------------------------------
    bool ReadPoints(Span r, std::size_t at, std::uint32_t count, bool small)
    {
        // Three 16-bit points need 12 bytes; three 32-bit points need 24.
        if (count > kMaxPointsPerRecord || !r.Has(at, std::uint64_t(count) * (small ? 4 : 8))) return false;
        pts_.resize(count);
        if (small) {
            for (std::uint32_t i = 0; i < count; ++i) {
                pts_[i] = QPointF(I16(r.data + at + 4 * i), I16(r.data + at + 4 * i + 2));
            }
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                pts_[i] = QPointF(I32(r.data + at + 8 * std::size_t(i)), I32(r.data + at + 8 * std::size_t(i) + 4));
            }
        }
        return true;
    }

    static QRectF RectAt(Span r, std::size_t o)
    {
        return QRectF(QPointF(r.i32(o), r.i32(o + 4)), QPointF(r.i32(o + 8), r.i32(o + 12)));
    }

    static bool ReadXform(Span r, std::size_t o, QTransform& out)
    {
        double v[6];
        for (int i = 0; i < 6; ++i) {
            v[i] = r.f32(o + 4 * std::size_t(i));
            // Non-finite or huge values, and nearly singular matrices, are refused, so the caller
            // keeps its previous transform.
            if (!Finite(v[i]) || std::abs(v[i]) > 1e9) return false;
        }
        out = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
        return std::abs(out.determinant()) > 1e-12;
    }

    bool Scaled() const { return dc_.mapMode == MM_ISOTROPIC || dc_.mapMode == MM_ANISOTROPIC; }

    void Record(std::uint32_t type, Span r, std::size_t offset)
    {
        switch (type) {
        // -- mapping
        case EMR_SETMAPMODE: {
            const int mode = int(r.u32(8));
            // Out-of-range modes and repeats of the current mode are ignored; a repeat must not
            // reset the isotropic extents below.
            if (mode < MM_TEXT || mode > MM_ANISOTROPIC || mode == dc_.mapMode) break;
            if (mode == MM_ISOTROPIC) {
                // Starts from the MM_LOMETRIC scale, as GDI does.
                dc_.wex = 1000;
                dc_.wey = 1000;
                dc_.vex = m_.pxPerMmX * 100;
                dc_.vey = -m_.pxPerMmY * 100;
            }
            dc_.mapMode = mode;
            UpdateMapping();
            break;
        }
        case EMR_SETWINDOWEXTEX:
        case EMR_SETVIEWPORTEXTEX: {
            const double cx = r.i32(8), cy = r.i32(12);
            // Extents count only in the two scaled modes, and a zero extent would divide by zero
            // in UpdateMapping.
            if (!Scaled() || cx == 0 || cy == 0 || r.size < 16) break;
            (type == EMR_SETWINDOWEXTEX ? dc_.wex : dc_.vex) = cx;
            (type == EMR_SETWINDOWEXTEX ? dc_.wey : dc_.vey) = cy;
            UpdateMapping();
            break;
        }
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTORGEX:
            if (r.size < 16) break;
            (type == EMR_SETWINDOWORGEX ? dc_.wox : dc_.vox) = r.i32(8);
            (type == EMR_SETWINDOWORGEX ? dc_.woy : dc_.voy) = r.i32(12);
            UpdateMapping();
            break;
        case EMR_SCALEWINDOWEXTEX:
        case EMR_SCALEVIEWPORTEXTEX: {
            const double xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
            if (!Scaled() || r.size < 24 || xd == 0 || yd == 0 || xn == 0 || yn == 0) break;
            double& ex = type == EMR_SCALEWINDOWEXTEX ? dc_.wex : dc_.vex;
            double& ey = type == EMR_SCALEWINDOWEXTEX ? dc_.wey : dc_.vey;
            // An extent of 1000 scaled by 3/2 becomes 1500.
            ex = ex * xn / xd;
            ey = ey * yn / yd;
            UpdateMapping();
            break;
        }
        case EMR_SETWORLDTRANSFORM: {
            QTransform x;
            if (r.size >= 32 && ReadXform(r, 8, x)) {
                dc_.world = x;
                UpdateMapping();
            }
            break;
        }
        case EMR_MODIFYWORLDTRANSFORM: {
            QTransform x;
            const std::uint32_t mode = r.u32(32);
            if (r.size < 36) break;
            if (mode == MWT_IDENTITY) {
                dc_.world = QTransform();
            } else if (ReadXform(r, 8, x)) {
                // With row vectors, left-multiplying applies the new transform before the existing
                // one.
                if (mode == MWT_LEFTMULTIPLY) dc_.world = x * dc_.world;
                else if (mode == MWT_RIGHTMULTIPLY) dc_.world = dc_.world * x;
                else if (mode == MWT_SET) dc_.world = x;
                else break;
            } else {
                break;
            }
            UpdateMapping();
            break;
        }
        // -- state
        case EMR_SAVEDC:
            // Saves beyond kMaxSaveDepth are dropped.
            if (saved_.size() < kMaxSaveDepth) saved_.push_back(dc_);
            break;
        case EMR_RESTOREDC: {
            const std::int64_t level = r.i32(8);
            const std::int64_t depth = std::int64_t(saved_.size());
            // The same levels as in the translator: -1 is the newest save, and a positive n counts
            // from the first.
            const std::int64_t target = level < 0 ? depth + level : level - 1;
            if (target < 0 || target >= depth || r.size < 12) break;
            dc_ = saved_[std::size_t(target)];
            saved_.resize(std::size_t(target));
            PenChanged();
            BrushChanged();
            // The restored state may carry another clip, mapping, pen and brush. The clip is
            // applied again through its version.
            UpdateMapping();
            break;
        }
        case EMR_SETBKMODE:
            if (r.u32(8) == TRANSPARENT || r.u32(8) == OPAQUE) dc_.opaqueBk = r.u32(8) == OPAQUE;
            break;
        case EMR_SETPOLYFILLMODE:
            if (r.u32(8) == ALTERNATE || r.u32(8) == WINDING) {
                dc_.fillRule = r.u32(8) == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
            }
            break;
        case EMR_SETROP2:
            if (r.u32(8) >= R2_BLACK && r.u32(8) <= R2_WHITE) {
                dc_.rop2 = int(r.u32(8));
                PenChanged();
                BrushChanged();
            }
            break;
        case EMR_SETTEXTALIGN: dc_.textAlign = r.u32(8); break;
        case EMR_SETTEXTCOLOR:
            dc_.textColor = ColorRef(r.u32(8));
            if (dc_.brush.kind == BrushDef::Mono) BrushChanged();
            break;
        case EMR_SETBKCOLOR:
            dc_.bkColor = ColorRef(r.u32(8));
            if (dc_.brush.kind == BrushDef::Mono) BrushChanged();
            break;
        case EMR_SETARCDIRECTION: dc_.clockwise = r.u32(8) == AD_CLOCKWISE; break;
        case EMR_SETMITERLIMIT: {
            // Written as an integer by the format, as a float by some writers.
            const std::uint32_t raw = r.u32(8);
            // A limit of 10 stored as an integer reads as 10. As a float, 10.0 has the bits
            // 0x41200000, far above 0x10000.
            double limit = raw < 0x10000 ? double(raw) : double(F32(r.data + 8));
            if (Finite(limit) && limit >= 1 && limit <= 1000) {
                dc_.miterLimit = limit;
                PenChanged();
            }
            break;
        }
        case EMR_MOVETOEX:
            dc_.cp = QPointF(r.i32(8), r.i32(12));
            // A MoveTo ends the open figure, so the next line in a path starts a new subpath here.
            figureOpen_ = false;
            break;
        // -- objects
        case EMR_CREATEPEN:
            if (GdiObject* o = Slot(r.u32(8)); o != nullptr && r.size >= 28) {
                const std::uint32_t style = r.u32(12);
                const double width = r.i32(16);
                o->kind = GdiObject::Pen;
                // A width of 0 or less makes a cosmetic one-pixel pen.
                o->pen = MakePen(style, width, ColorRef(r.u32(24)), width <= 0, nullptr, 0);
            }
            break;
        case EMR_EXTCREATEPEN:
            if (GdiObject* o = Slot(r.u32(8)); o != nullptr && r.size >= 52) {
                const std::uint32_t style = r.u32(28);
                const std::uint32_t brushStyle = r.u32(36);
                const std::uint32_t entries = r.u32(48);
                // Up to 64 user dash entries follow the fixed 52 bytes. If they do not all fit,
                // the span is empty and no user dashes are used.
                const Span user = r.Sub(52, std::uint64_t(std::min<std::uint32_t>(entries, 64)) * 4);
                // A geometric pen of width 0 is treated as cosmetic too.
                const bool cosmetic = !(style & PS_GEOMETRIC) || r.u32(32) == 0;
                o->kind = GdiObject::Pen;
                // A null brush style makes the pen invisible.
                o->pen = MakePen(brushStyle == BS_NULL ? PS_NULL : style, double(r.u32(32)), ColorRef(r.u32(40)),
                                 cosmetic, user.size > 0 ? &user : nullptr, user.size / 4);
            }
            break;
        case EMR_CREATEBRUSHINDIRECT:
            if (GdiObject* o = Slot(r.u32(8)); o != nullptr && r.size >= 24) {
                o->kind = GdiObject::Brush;
                o->brush = MakeBrush(r.u32(12), ColorRef(r.u32(16)), r.u32(20));
            }
            break;
        case EMR_CREATEDIBPATTERNBRUSHPT:
        case EMR_CREATEMONOBRUSH:
            if (GdiObject* o = Slot(r.u32(8)); o != nullptr && r.size >= 32) {
                const Span info = r.Sub(r.u32(16), r.u32(20));
                const Span bits = r.Sub(r.u32(24), r.u32(28));
                // Brush tiles are cached under their own variant, apart from any bitmap drawn by
                // the same record.
                const Model::CachedImage img = Dib(offset, kBrushTile, info, bits, r.u32(12));
                o->kind = GdiObject::Brush;
                if (img.image.isNull()) {
                    // An undecodable tile still creates a grey solid brush, so selecting it still
                    // changes the brush.
                    o->brush = MakeBrush(BS_SOLID, Qt::gray, 0);
                } else {
                    o->brush.kind = type == EMR_CREATEMONOBRUSH ? BrushDef::Mono : BrushDef::Pattern;
                    // Stored opaque: pattern brushes ignore any alpha.
                    o->brush.image = img.image.convertToFormat(QImage::Format_RGB32);
                }
            }
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            if (GdiObject* o = Slot(r.u32(8)); o != nullptr && r.size >= 44) {
                QString face;
                // The face is up to 32 UTF-16 units at byte 40, ending at the first zero.
                for (std::size_t i = 0; i < 32 && r.Has(40 + 2 * i, 2) && r.u16(40 + 2 * i) != 0; ++i) {
                    face += QChar(r.u16(40 + 2 * i));
                }
                o->kind = GdiObject::Font;
                o->font = MakeFont(r.i32(12), r.i32(16), r.i32(20), r.i32(28), r.u8(32) != 0, r.u8(33) != 0,
                                   r.u8(34) != 0, r.u8(35), r.u8(39), face);
                // Each created font gets a fresh serial for the raw-font cache, so re-creating a
                // slot never reuses another font's entry.
                o->font.serial = ++fontSerial_;
            }
            break;
        case EMR_CREATEPALETTE:
        case 99:   // EMR_CREATECOLORSPACE
        case 122:  // EMR_CREATECOLORSPACEW
            // Palettes and colour spaces take their slot so that later records see it in use, but
            // they draw nothing.
            if (GdiObject* o = Slot(r.u32(8))) {
                *o = GdiObject{};
                o->kind = GdiObject::Other;
            }
            break;
        case EMR_SELECTOBJECT: Select(r.u32(8)); break;
        case EMR_DELETEOBJECT:
        case 101:  // EMR_DELETECOLORSPACE
            if (GdiObject* o = Slot(r.u32(8))) *o = GdiObject{};
            break;
        // -- lines and shapes
        case EMR_LINETO:
            if (r.size >= 16) LineTo(QPointF(r.i32(8), r.i32(12)));
            break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
        case EMR_POLYGON:
        case EMR_POLYGON16:
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16:
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16: {
            // The 16-bit record types of this group are all numbered from EMR_POLYBEZIER16 upward,
            // above the 32-bit ones.
            const bool small = type >= EMR_POLYBEZIER16;
            // The count is at byte 24, after the bounds, and the points start at 28.
            if (!ReadPoints(r, 28, r.u32(24), small)) break;
            const int n = int(pts_.size());
            switch (type) {
            case EMR_POLYLINE: case EMR_POLYLINE16: Polyline(pts_.data(), n); break;
            case EMR_POLYGON: case EMR_POLYGON16: Polygon(pts_.data(), n); break;
            case EMR_POLYLINETO: case EMR_POLYLINETO16: PolylineTo(pts_.data(), n); break;
            case EMR_POLYBEZIER: case EMR_POLYBEZIER16: Bezier(pts_.data(), n, false); break;
            default: Bezier(pts_.data(), n, true); break;
            }
            break;
        }
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16: {
            const bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
            const std::uint32_t polys = r.u32(24), total = r.u32(28);
            if (polys > kMaxPointsPerRecord || !r.Has(32, std::uint64_t(polys) * 4)) break;
            counts_.resize(polys);
            std::uint64_t sum = 0;
            for (std::uint32_t i = 0; i < polys; ++i) {
                // Each count is capped, and together they must equal the stated total before any
                // point is read.
                counts_[i] = int(std::min<std::uint32_t>(r.u32(32 + 4 * std::size_t(i)), kMaxPointsPerRecord));
                sum += std::uint64_t(counts_[i]);
            }
            if (sum != total || !ReadPoints(r, 32 + 4 * std::size_t(polys), total, small)) break;
            PolyPoly(pts_.data(), counts_, type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16);
            break;
        }
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16: {
            const bool small = type == EMR_POLYDRAW16;
            const std::uint32_t count = r.u32(24);
            if (!ReadPoints(r, 28, count, small)) break;
            // One type byte per point follows the points.
            const std::size_t typesAt = 28 + std::size_t(count) * (small ? 4 : 8);
            if (!r.Has(typesAt, count)) break;
            PolyDraw(pts_.data(), r.data + typesAt, int(count));
            break;
        }
        case EMR_RECTANGLE:
            if (r.size >= 24) Rectangle(RectAt(r, 8));
            break;
        case EMR_ELLIPSE:
            if (r.size >= 24) Ellipse(RectAt(r, 8));
            break;
        case EMR_ROUNDRECT:
            if (r.size >= 32) RoundRect(RectAt(r, 8), QSizeF(r.i32(24), r.i32(28)));
            break;
        case EMR_ARC:
        case EMR_ARCTO:
        case EMR_CHORD:
        case EMR_PIE:
            if (r.size >= 40) {
                const ArcKind kind = type == EMR_ARC ? ArcKind::Arc : type == EMR_ARCTO ? ArcKind::ArcTo
                                   : type == EMR_CHORD ? ArcKind::Chord : ArcKind::Pie;
                Arc(kind, RectAt(r, 8), QPointF(r.i32(24), r.i32(28)), QPointF(r.i32(32), r.i32(36)));
            }
            break;
        case EMR_ANGLEARC:
            // The radius is unsigned; the start and sweep are float degrees.
            if (r.size >= 28) AngleArc(QPointF(r.i32(8), r.i32(12)), r.u32(16), r.f32(20), r.f32(24));
            break;
        case EMR_SETPIXELV:
            if (r.size >= 20) SetPixel(QPointF(r.i32(8), r.i32(12)), ColorRef(r.u32(16)));
            break;
        // -- paths
        case EMR_BEGINPATH:
            inPath_ = true;
            // BeginPath discards any earlier path, finished or not.
            pathReady_ = false;
            pathBroken_ = false;
            figureOpen_ = false;
            path_ = QPainterPath();
            break;
        case EMR_ENDPATH:
            if (inPath_) {
                inPath_ = false;
                // A path that overflowed is dropped at EndPath.
                pathReady_ = !pathBroken_;
            }
            break;
        case EMR_ABORTPATH:
            inPath_ = pathReady_ = figureOpen_ = false;
            path_ = QPainterPath();
            break;
        case EMR_CLOSEFIGURE:
            if (inPath_) {
                path_.closeSubpath();
                figureOpen_ = false;
            }
            break;
        case EMR_FLATTENPATH:
        case EMR_WIDENPATH:
            break;  // the path is drawn as curves anyway; widening is rare
        case EMR_FILLPATH:
        case EMR_STROKEPATH:
        case EMR_STROKEANDFILLPATH: {
            QPainterPath path;
            if (!TakePath(path)) break;
            const bool stroke = type != EMR_FILLPATH, fill = type != EMR_STROKEPATH;
            if (Prepare(stroke, fill)) p_.drawPath(path);
            break;
        }
        case EMR_SELECTCLIPPATH:
            // A clip path is used once, like a filled path. It is already in output space, which
            // is where clips live, so it is combined unmapped with the record's mode.
            if (pathReady_ && !pathBroken_) {
                QPainterPath clip = path_;
                clip.setFillRule(dc_.fillRule);
                pathReady_ = false;
                path_ = QPainterPath();
                CombineClip(int(r.u32(8)), clip, false, {});
            }
            break;
        // -- clipping
        case EMR_INTERSECTCLIPRECT:
        case EMR_EXCLUDECLIPRECT:
            if (r.size >= 24) ClipRect(RectAt(r, 8), type == EMR_EXCLUDECLIPRECT);
            break;
        case EMR_EXTSELECTCLIPRGN: {
            const std::uint32_t size = r.u32(8);
            const int mode = int(r.u32(12));
            const Span data = r.Sub(16, size);
            // RGN_COPY with no region data, or with zero rectangles, resets the clip.
            if (mode == RGN_COPY && (size < 32 || data.u32(8) == 0)) {
                ResetClip();  // RGN_COPY without a region: back to no clip
                break;
            }
            QPainterPath path;
            bool isRect = false;
            QRectF rect;
            if (RegionPath(data, path, isRect, rect)) CombineClip(mode, path, isRect, rect);
            break;
        }
        case EMR_OFFSETCLIPRGN:
            if (dc_.clipped && drawable_ && r.size >= 16) {
                // The offset is logical, so it is mapped as a vector: the difference of two mapped
                // points drops the translation.
                const QPointF d = T_.map(QPointF(r.i32(8), r.i32(12))) - T_.map(QPointF(0, 0));
                dc_.clipRect.translate(d);
                dc_.clipPath.translate(d);
                dc_.clipVersion = ++clipCounter_;
            }
            break;
        case EMR_SETMETARGN:
            break;  // only matters to later "reset" records, which we treat as a full reset
        // -- regions
        case EMR_FILLRGN:
        case EMR_PAINTRGN:
        case EMR_INVERTRGN:
        case EMR_FRAMERGN: {
            // The region data follows a fixed part that differs by record: 28 bytes, 4 more for a
            // brush handle, and 8 more again for the frame size.
            const std::size_t dataAt = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
            const Span data = r.Sub(dataAt, r.u32(24));
            QPainterPath path;
            bool isRect = false;
            QRectF rect;
            if (!RegionPath(data, path, isRect, rect)) break;
            const BrushDef* brush = &dc_.brush;
            if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
                const GdiObject* o = Object(r.u32(28));
                if (o == nullptr || o->kind != GdiObject::Brush) break;
                const BrushDef chosen = o->brush;
                PaintRegion(path, &chosen, false,
                            type == EMR_FRAMERGN ? QSizeF(std::abs(r.i32(32)), std::abs(r.i32(36))) : QSizeF());
                break;
            }
            PaintRegion(path, brush, type == EMR_INVERTRGN);
            break;
        }
        // -- bitmaps
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
        case EMR_MASKBLT: {
            if (r.size < 100) break;
            // The destination is x, y, width and height in logical units, not two corners.
            const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            const std::uint32_t rop = r.u32(40);
            const bool stretch = type == EMR_STRETCHBLT || type == EMR_ALPHABLEND || type == EMR_TRANSPARENTBLT;
            // A zero header or pixel size means a pattern or colour operation only. AlphaBlend and
            // TransparentBlt without a bitmap draw nothing.
            if (r.u32(88) == 0 || r.u32(96) == 0) {
                if (type == EMR_BITBLT || type == EMR_STRETCHBLT || type == EMR_MASKBLT) PatBlt(dest, rop);
                break;
            }
            if (stretch && r.size < 108) break;
            QTransform srcXform;
            // A source transform that rotates, or cannot be read, is replaced by the identity.
            // Only its scale and offset ever reach the source rectangle.
            if (!ReadXform(r, 52, srcXform) || srcXform.isRotating()) srcXform = QTransform();
            // BitBlt and MaskBlt copy at the destination size.
            const double sw = stretch ? r.i32(100) : dest.width(), sh = stretch ? r.i32(104) : dest.height();
            QRectF src(srcXform.map(QPointF(r.i32(44), r.i32(48))),
                       QSizeF(sw * srcXform.m11(), sh * srcXform.m22()));
            const Span info = r.Sub(r.u32(84), r.u32(88));
            const Span bits = r.Sub(r.u32(92), r.u32(96));
            // AlphaBlend and TransparentBlt have no ROP3 and always copy the source.
            RopPlan plan = type == EMR_BITBLT || type == EMR_STRETCHBLT || type == EMR_MASKBLT ? PlanRop3(rop)
                                                                                               : RopPlan{};
            if (plan.kind != RopPlan::Source) {
                PatBlt(dest, rop);
                break;
            }
            double opacity = 1;
            ImageVariant variant = kPlain;
            if (type == EMR_ALPHABLEND) {
                // For AlphaBlend the rop field holds the blend function: the constant source alpha
                // in bits 16 to 23, and AC_SRC_ALPHA in bit 24.
                opacity = (rop >> 16 & 0xFF) / 255.0;
                if (rop >> 24 & 1) variant = kAlpha;  // AC_SRC_ALPHA: per-pixel premultiplied alpha
            }
            Model::CachedImage img = Dib(offset, variant, info, bits, r.u32(80));
            // For TransparentBlt the same field holds the key colour.
            if (type == EMR_TRANSPARENTBLT && !img.image.isNull()) img.image = Keyed(img.image, offset, rop);
            if (type == EMR_MASKBLT && r.size >= 128 && !img.image.isNull()) {
                img.image = Masked(img.image, offset, r.Sub(r.u32(112), r.u32(116)), r.Sub(r.u32(120), r.u32(124)),
                                   QPoint(r.i32(100), r.i32(104)), src.topLeft().toPoint());
            }
            Blit(img.image, dest, src, plan, opacity);
            break;
        }
        case EMR_STRETCHDIBITS: {
            if (r.size < 80) break;
            const QRectF dest(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
            const RopPlan plan = PlanRop3(r.u32(68));
            if (plan.kind != RopPlan::Source) {
                PatBlt(dest, r.u32(68));
                break;
            }
            const Model::CachedImage img = Dib(offset, kPlain, r.Sub(r.u32(48), r.u32(52)),
                                               r.Sub(r.u32(56), r.u32(60)), r.u32(64));
            const double sh = r.i32(44);
            // Source rows are converted to top-down before the blit; negative sizes mirror, as in
            // Blit.
            Blit(img.image, dest, QRectF(r.i32(32), SourceTop(img, r.i32(36), sh), r.i32(40), sh), plan);
            break;
        }
        case EMR_SETDIBITSTODEVICE: {
            if (r.size < 76) break;
            const std::uint32_t start = r.u32(68), scans = r.u32(72);
            const Span info = r.Sub(r.u32(48), r.u32(52));
            DibInfo whole;
            // The whole bitmap's header is parsed first to learn its full height, and a band that
            // starts past it is skipped.
            if (!ParseDibInfo(info, r.u32(64), whole) || scans == 0 || start >= whole.height) break;
            const Model::CachedImage band = Dib(offset, kBand, info, r.Sub(r.u32(56), r.u32(60)), r.u32(64),
                                                std::uint32_t(std::min<std::int64_t>(scans, whole.height - start)));
            if (band.image.isNull()) break;
            // Rows in top-down numbering of the whole bitmap.
            const double xs = r.i32(32), ys = r.i32(36), w = r.i32(40), h = r.i32(44);
            const double H = double(whole.height), rows = band.image.height();
            const double srcTop = whole.topDown ? ys : H - ys - h;
            // Take a bottom-up bitmap of 100 rows, with start 20 and a band of 30 rows: the band
            // covers top rows 50 to 80. A source of ys 0 and h 100 covers 0 to 100, so rows 50 to
            // 80 are drawn at y + 50.
            const double bandTop = whole.topDown ? double(start) : H - double(start) - rows;
            const double top = std::max(srcTop, bandTop), bottom = std::min(srcTop + h, bandTop + rows);
            if (bottom <= top || w <= 0) break;
            Blit(band.image, QRectF(r.i32(24), r.i32(28) + (top - srcTop), w, bottom - top),
                 QRectF(xs, top - bandTop, w, bottom - top), RopPlan{});
            break;
        }
        case EMR_GRADIENTFILL:
            GradientFill(r);
            break;
        // -- text
        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA:
            // The EMRTEXT starts at byte 36, after the bounds, the graphics mode and the two
            // scales.
            TextRecord(r, 36, type == EMR_EXTTEXTOUTW);
            break;
        case EMR_POLYTEXTOUTW:
        case EMR_POLYTEXTOUTA: {
            const std::uint32_t strings = r.u32(36);
            // The EMRTEXT headers of PolyTextOut are taken 40 bytes apart, and each finds its
            // string and advances through its own offsets.
            for (std::uint32_t i = 0; i < strings && r.Has(40 + 40 * std::size_t(i), 40); ++i) {
                TextRecord(r, 40 + 40 * std::size_t(i), type == EMR_POLYTEXTOUTW);
            }
            break;
        }
        // -- private records of translated WMF streams
        case PRIV_OFFSETWINDOWORG:
        case PRIV_OFFSETVIEWPORTORG:
            // Private records count only in translated WMF streams, so an EMF that uses these
            // numbers is not affected.
            if (m_.enhanced || r.size < 16) break;
            (type == PRIV_OFFSETWINDOWORG ? dc_.wox : dc_.vox) += r.i32(8);
            (type == PRIV_OFFSETWINDOWORG ? dc_.woy : dc_.voy) += r.i32(12);
            UpdateMapping();
            break;
        case PRIV_CREATEREGION:
            if (GdiObject* o = Slot(r.u32(8)); o != nullptr && !m_.enhanced) {
                *o = GdiObject{};
                o->kind = GdiObject::Region;
                const std::uint32_t count = r.u32(12);
                // The region points into the record stream, which lives as long as the model.
                o->region = count <= kMaxPointsPerRecord ? r.Sub(16, std::uint64_t(count) * 16) : Span{};
            }
            break;
        case PRIV_REGION: {
            if (m_.enhanced || r.size < 28 || !drawable_) break;
            const int op = r.i32(8);
            const GdiObject* region = Slot(r.u32(12));
            // A clip with handle 0 is WMF's "no region" and resets the clip.
            if (op == REGION_CLIP && r.u32(12) == 0) {
                ResetClip();
                break;
            }
            if (region == nullptr || region->kind != GdiObject::Region) break;
            QPainterPath path;
            bool isRect = false;
            QRectF rect;
            LogicalRectsPath(region->region, path, isRect, rect);
            if (op == REGION_CLIP) {
                CombineClip(RGN_COPY, path, isRect, rect);
            } else if (op == REGION_PAINT || op == REGION_INVERT) {
                PaintRegion(isRect ? RectPath(rect) : path, &dc_.brush, op == REGION_INVERT);
            } else if (const GdiObject* o = Slot(r.u32(16)); o != nullptr && o->kind == GdiObject::Brush) {
                const BrushDef chosen = o->brush;
                // The frame size is logical, so it is mapped as a vector, like a clip offset.
                const QPointF frame = T_.map(QPointF(r.i32(20), r.i32(24))) - T_.map(QPointF(0, 0));
                PaintRegion(isRect ? RectPath(rect) : path, &chosen, false,
                            op == REGION_FRAME ? QSizeF(std::abs(frame.x()), std::abs(frame.y())) : QSizeF());
            }
            break;
        }
        default:
            break;  // comments (EMF+ included), palettes, colour management, unknown records
        }
    }

    // TransparentBlt: pixels of the key colour become transparent.
    QImage Keyed(const QImage& image, std::size_t offset, std::uint32_t key)
    {
        const std::uint64_t cacheKey = std::uint64_t(offset) << 4 | kMask;
        {
            std::lock_guard lock(m_.cacheMutex);
            auto it = m_.cache.find(cacheKey);
            if (it != m_.cache.end()) return it->second.image;
        }
        QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
        // The key is compared with alpha forced to opaque, so it matches opaque pixels of that
        // RGB; each match becomes fully transparent.
        const QRgb transparent = ColorRef(key).rgb();
        for (int y = 0; y < keyed.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x) {
                if ((line[x] | 0xFF000000) == transparent) line[x] = 0;
            }
        }
        keyed = keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        Remember(cacheKey, keyed);
        return keyed;
    }

    // MaskBlt with the usual "source where the mask is set, keep the
    // destination elsewhere".
    QImage Masked(const QImage& image, std::size_t offset, Span maskInfo, Span maskBits, QPoint maskAt, QPoint srcAt)
    {
        const std::uint64_t cacheKey = std::uint64_t(offset) << 4 | kMask;
        {
            std::lock_guard lock(m_.cacheMutex);
            auto it = m_.cache.find(cacheKey);
            if (it != m_.cache.end()) return it->second.image;
        }
        const QImage mask = DecodeDib(maskInfo, maskBits, DIB_RGB_COLORS, DibAlpha::Ignore);
        if (mask.isNull()) return image;
        QImage out = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < out.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            // Source pixel x reads mask pixel x - srcX + maskX, and the same for y.
            const int my = y - srcAt.y() + maskAt.y();
            for (int x = 0; x < out.width(); ++x) {
                const int mx = x - srcAt.x() + maskAt.x();
                // Mask pixels off the mask bitmap count as unset; a grey of 128 or more counts as
                // set.
                const bool set = mask.valid(mx, my) && qGray(mask.pixel(mx, my)) >= 128;
                if (!set) line[x] = 0;
            }
        }
        out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        Remember(cacheKey, out);
        return out;
    }

    void Remember(std::uint64_t key, const QImage& image)
    {
        std::lock_guard lock(m_.cacheMutex);
        const std::size_t bytes = std::size_t(image.sizeInBytes());
        // The bytes are counted only when the key was newly added and the budget allows.
        if (m_.cacheBytes + bytes <= kBitmapCacheBytes && m_.cache.emplace(key, Model::CachedImage{image, false}).second) {
            m_.cacheBytes += bytes;
        }
    }

    // GradientFill: rectangles get a true linear gradient; triangles (which
    // QPainter cannot shade per vertex) are filled with their mean colour.
    void GradientFill(Span r)
    {
        if (inPath_ || !drawable_ || r.size < 36) return;
        const std::uint32_t vertices = r.u32(24), meshes = r.u32(28), mode = r.u32(32);
        if (vertices > kMaxPointsPerRecord || meshes > kMaxPointsPerRecord) return;
        const std::size_t meshAt = 36 + std::size_t(vertices) * 16;
        // Triangle meshes (mode 2) hold three vertex indices; rectangle meshes hold two.
        const std::size_t meshSize = mode == 2 ? 12 : 8;
        if (!r.Has(36, std::uint64_t(vertices) * 16) || !r.Has(meshAt, std::uint64_t(meshes) * meshSize)) return;
        auto vertex = [&](std::uint32_t i, QPointF& pt, QColor& c) {
            // An out-of-range vertex index skips that mesh.
            if (i >= vertices) return false;
            const std::size_t o = 36 + std::size_t(i) * 16;
            pt = QPointF(r.i32(o), r.i32(o + 4));
            // TRIVERTEX colours have 16 bits per channel and only the high byte is used: 0xFF00
            // gives 255.
            c = QColor(r.u16(o + 8) >> 8, r.u16(o + 10) >> 8, r.u16(o + 12) >> 8);
            return true;
        };
        SyncClip();
        UseFullTransform();
        SetComposition(kSourceOver);
        for (std::uint32_t m = 0; m < meshes; ++m) {
            const std::size_t o = meshAt + m * meshSize;
            QPointF a, b, c;
            QColor ca, cb, cc;
            if (mode == 2) {
                if (!vertex(r.u32(o), a, ca) || !vertex(r.u32(o + 4), b, cb) || !vertex(r.u32(o + 8), c, cc)) continue;
                const QColor mean((ca.red() + cb.red() + cc.red()) / 3, (ca.green() + cb.green() + cc.green()) / 3,
                                  (ca.blue() + cb.blue() + cc.blue()) / 3);
                QPainterPath tri(a);
                tri.lineTo(b);
                tri.lineTo(c);
                tri.closeSubpath();
                p_.fillPath(tri, mean);
            } else if (mode <= 1) {
                if (!vertex(r.u32(o), a, ca) || !vertex(r.u32(o + 4), b, cb)) continue;
                const QRectF rect = QRectF(a, b).normalized();
                // Mode 0 runs the gradient across the rectangle horizontally, mode 1 vertically.
                QLinearGradient g(a, mode == 0 ? QPointF(b.x(), a.y()) : QPointF(a.x(), b.y()));
                g.setColorAt(0, ca);
                g.setColorAt(1, cb);
                p_.fillRect(rect, g);
            }
        }
    }

    const Model& m_;
    QPainter& p_;
    const QTransform base_;
    const QTransform toOutput_;
    QTransform T_, full_;
    bool drawable_ = true;
    bool flipped_ = false;
    double penScale_ = 1;  // device pixels per logical unit, for pen widths
    const QPen noPen_{Qt::NoPen};
    const QBrush noBrush_{Qt::NoBrush};
    struct {
        bool valid = false;
        BrushDef::Kind kind = BrushDef::Null;
        QColor color;
        Qt::BrushStyle hatch = Qt::NoBrush;
        // The tile's cacheKey, so a different image builds the brush again.
        qint64 image = 0;
        int rop2 = 0;
        QTransform T;
        QColor text, bk;
        QBrush brush;
    } realizedBrush_;
    struct {
        bool valid = false;
        QPen source;
        int rop2 = 0;
        double miter = 0;
        double scale = 0;
        QPen pen;
    } realized_;
    bool rasterOps_ = false;

    DcState dc_;
    std::vector<DcState> saved_;
    std::vector<GdiObject> objects_;
    std::uint32_t fontSerial_ = 0;
    std::uint64_t clipCounter_ = 0;
    std::uint64_t clipWork_ = 0;  // path elements spent on clipping this draw

    // Unknown makes the next Prepare set the pen or brush; None means the painter holds none.
    Set penSet_ = Set::Unknown, brushSet_ = Set::Unknown;
    Xform xformSet_ = Xform::Unknown;
    // -1 means the painter's composition mode is not known.
    int comp_ = -1;
    bool bgKnown_ = false, bgOpaque_ = false;
    QColor bgColor_;
    // The clipVersion last given to the painter. 0 matches a DC that has never clipped, so no
    // restore happens until a clip appears.
    std::uint64_t appliedClip_ = 0;

    bool inPath_ = false, pathReady_ = false, pathBroken_ = false, figureOpen_ = false;
    QPainterPath path_;  // output space

    std::vector<QPointF> pts_, line_, positions_;
    std::vector<int> counts_;
    std::vector<quint32> glyphs_;
    std::vector<QChar> chars_;
    std::vector<std::int32_t> dx_;
    // A small ring of raw fonts, keyed by font serial and pixel size.
    std::array<RawFontEntry, 8> rawFonts_;
    std::size_t nextRawFont_ = 0;
};

} // namespace

Metafile Metafile::FromBytes(std::string bytes)
{
    auto model = std::make_shared<Model>();
    model->bytes = std::move(bytes);
    const Span file{reinterpret_cast<const std::uint8_t*>(model->bytes.data()), model->bytes.size()};
    // An EMF is recognised by an EMR_HEADER record of at least 88 bytes with the EMF signature at
    // byte 40. Anything else is read as a WMF, which throws if it is not one.
    if (file.Has(0, 88) && file.u32(0) == EMR_HEADER && file.u32(40) == kEmfSignature) {
        LoadEmf(*model);
    } else {
        WmfTranslator(*model).Run();
    }
    Metafile result;
    result.model_ = std::move(model);
    return result;
}

// An empty Metafile has no model and gives an invalid size.
QSize Metafile::Size() const { return model_ ? model_->size : QSize(); }

void Metafile::Draw(QPainter& painter) const
{
    if (!model_ || !painter.isActive()) return;
    painter.save();  // the caller's state, given back untouched
    painter.save();  // our base, restored whenever the clip widens again
    {
        // SyncClip restores to and re-saves the inner state, so the caller's outer state is never
        // popped during play.
        Player player(*model_, painter);
        player.Play();
    }
    painter.restore();
    painter.restore();
}

bool Metafile::IsEnhanced() const { return model_ && model_->enhanced; }

// Gives the loaded file bytes for EMF and WMF alike; an empty Metafile gives a static empty
// string.
const std::string& Metafile::Bytes() const
{
    static const std::string empty;
    return model_ ? model_->bytes : empty;
}

} // namespace platform
