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
#include <unordered_map>
#include <vector>

namespace platform {

using namespace metafile;

namespace {

const char* const kBadMetafile = "メタファイルが不正です";

[[noreturn]] void Fail() { throw PictureError(kBadMetafile); }

// ---- Little-endian reads ------------------------------------------------------
// The callers check the range first; these only assemble bytes.
inline std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::int32_t I32(const std::uint8_t* p) { return std::int32_t(U32(p)); }
inline std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::int16_t I16(const std::uint8_t* p) { return std::int16_t(U16(p)); }
inline float F32(const std::uint8_t* p)
{
    const std::uint32_t bits = U32(p);
    float f;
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
        const std::int64_t h = info.i32(8);
        out.topDown = h < 0;
        out.height = h < 0 ? -h : h;
        out.bpp = info.u16(14);
        out.compression = info.u32(16);
        clrUsed = info.u32(32);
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
    if (out.width <= 0 || out.height <= 0 || out.width > kMaxBitmapSide || out.height > kMaxBitmapSide
        || out.width * out.height > kMaxBitmapPixels) {
        return false;
    }
    const bool embedded = out.compression == BI_JPEG || out.compression == BI_PNG;
    switch (out.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    case 0: if (!embedded) return false; break;
    default: return false;
    }
    if (out.compression == BI_RLE8 && out.bpp != 8) return false;
    if (out.compression == BI_RLE4 && out.bpp != 4) return false;
    if (out.compression > BI_ALPHABITFIELDS) return false;

    if (usage == DIB_PAL_COLORS && entrySize == 4) {
        entrySize = 2;
    }
    std::uint64_t entries = clrUsed;
    if (out.bpp >= 1 && out.bpp <= 8 && entries == 0) {
        entries = 1u << out.bpp;
    }
    if (entries > 65536 || !info.Has(offset, entries * entrySize)) {
        // A table that runs past the header is only acceptable when nothing
        // needs it; a short table for an indexed bitmap is a lying header.
        if (out.bpp > 8 && clrUsed != 0) {
            entries = 0;
        } else {
            return false;
        }
    }
    if (out.bpp <= 8) {
        const std::uint64_t used = std::min<std::uint64_t>(entries, 256);
        out.palette.resize(256, 0xFF000000);
        for (std::uint64_t i = 0; i < used; ++i) {
            const std::size_t o = std::size_t(offset + i * entrySize);
            if (entrySize == 2) {
                out.palette[i] = kVgaPalette[info.u16(o) & 15];
            } else {
                out.palette[i] = qRgb(info.u8(o + 2), info.u8(o + 1), info.u8(o));
            }
        }
    }
    out.infoSize = std::size_t(offset + entries * entrySize);
    return true;
}

// Size of the BITMAPINFO at the start of a packed DIB (0 when unreadable).
std::size_t PackedDibInfoSize(Span dib)
{
    DibInfo info;
    return ParseDibInfo(dib, DIB_RGB_COLORS, info) ? info.infoSize : 0;
}

struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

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
        if (max == 0) {
            return fallback;
        }
        return int(std::uint64_t((pixel & mask) >> shift) * 255 / max);
    }
};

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
    auto put = [&](int index) {
        if (x < dib.width && row < dib.height) {
            const int y = int(dib.topDown ? row : dib.height - 1 - row);
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = dib.palette[std::size_t(index) & 255];
        }
        ++x;
    };
    while (i + 1 < bits.size && row < dib.height) {
        const int count = bits.data[i];
        const int value = bits.data[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count && x < dib.width; ++k) {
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
    const std::int64_t stride = ((dib.width * dib.bpp + 31) / 32) * 4;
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
        const std::uint8_t* src = bits.data + stride * (dib.topDown ? y : dib.height - 1 - y);
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        switch (dib.bpp) {
        case 1:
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
            len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            len = 2;
        }
        len = std::min(len, n - i);
        lengths.push_back(len);
        i += len;
    }
    return lengths;
}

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
    if (IsAscii(p, n)) {
        return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
    }
    const char* codec = CharsetCodec(charset);
    bool utf8 = false;
    QString text;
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
        const bool doubleByte = !utf8 && (std::strcmp(codec, "Shift_JIS") == 0 || std::strcmp(codec, "GBK") == 0
                                          || std::strcmp(codec, "Big5") == 0 || std::strcmp(codec, "EUC-KR") == 0);
        std::vector<std::size_t> lengths;
        if (utf8 || doubleByte) {
            lengths = CharLengths(p, n, utf8);
        } else {
            lengths.assign(n, 1);
        }
        if (lengths.size() == std::size_t(text.size()) && advances->size() >= n) {
            std::vector<std::int32_t> folded;
            folded.reserve(lengths.size());
            std::size_t at = 0;
            for (std::size_t len : lengths) {
                std::int64_t sum = 0;
                for (std::size_t k = 0; k < len; ++k) sum += (*advances)[at + k];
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
    if (nonAscii || knownJapanese) {
        const bool proportional = norm.contains(u"Pゴシック") || norm.contains(u"P明朝")
            || norm.contains(u"PGothic", Qt::CaseInsensitive) || norm.contains(u"PMincho", Qt::CaseInsensitive)
            || norm.contains(u"UI") || norm.contains(u"Meiryo", Qt::CaseInsensitive) || norm.contains(u"メイリオ")
            || norm.contains(u"Yu ") || norm.contains(u"游") || !norm.contains(u"ゴシック");
        if (mincho) {
            return {proportional && (norm.contains(u"P明朝") || norm.contains(u"PMincho")) ? u"IPAPMincho"_qs
                                                                                           : u"IPAMincho"_qs};
        }
        return {proportional ? u"IPAPGothic"_qs : u"IPAGothic"_qs};
    }
    QStringList families;
    if (!face.isEmpty()) families << face;
    if (charset == SHIFTJIS_CHARSET) families << u"IPAPGothic"_qs;
    return families;
}

// A logical font: the face resolved once, the size applied per draw.
struct FontSpec {
    QFont font;               // families, weight, slant, lines; size set at draw time
    std::int32_t height = 0;  // logical; < 0 character height, > 0 cell height, 0 default
    std::int32_t width = 0;   // logical average width, 0 = natural
    double escapement = 0;    // degrees, counter-clockwise
    int charset = DEFAULT_CHARSET;
    double emPerCell = 0.8;   // em size / (ascent + descent), for positive heights
    std::uint32_t serial = 0; // identifies the font for the raw-font cache
};

FontSpec MakeFont(std::int32_t height, std::int32_t width, std::int32_t escapement, std::int32_t weight,
                  bool italic, bool underline, bool strikeOut, int charset, int pitchAndFamily, QString face)
{
    FontSpec f;
    face = face.trimmed();
    if (face.startsWith(u'@')) {
        face.remove(0, 1);  // vertical-writing variant: drawn horizontally
    }
    const QStringList families = MapFaceName(face, charset);
    if (!families.isEmpty()) {
        f.font.setFamilies(families);
    }
    switch (pitchAndFamily & 0xF0) {
    case 0x10: f.font.setStyleHint(QFont::Serif); break;
    case 0x20: f.font.setStyleHint(QFont::SansSerif); break;
    case 0x30: f.font.setStyleHint(QFont::Monospace); break;
    case 0x40: f.font.setStyleHint(QFont::Cursive); break;
    case 0x50: f.font.setStyleHint(QFont::Decorative); break;
    default: break;
    }
    f.font.setWeight(QFont::Weight(std::clamp(weight <= 0 ? 400 : weight, 1, 1000)));
    f.font.setItalic(italic);
    f.font.setUnderline(underline);
    f.font.setStrikeOut(strikeOut);
    f.font.setKerning(false);  // records carry their own advances
    f.height = height == INT32_MIN ? INT32_MAX : height;
    f.width = std::abs(width == INT32_MIN ? 0 : width);
    f.escapement = std::isfinite(escapement / 10.0) ? std::fmod(escapement / 10.0, 360.0) : 0;
    f.charset = charset;
    if (f.height > 0) {
        QFont probe = f.font;
        probe.setPixelSize(100);
        const QFontMetricsF metrics(probe);
        const double cell = metrics.ascent() + metrics.descent();
        if (cell > 1) {
            f.emPerCell = 100.0 / cell;
        }
    }
    return f;
}

// ---- Enhanced record writer (WMF translation) -------------------------------------

class EmfWriter {
public:
    void Begin(std::uint32_t type)
    {
        start_ = out_.size();
        U32(type);
        U32(0);
    }
    void End()
    {
        while ((out_.size() - start_) % 4) out_.push_back('\0');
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
    std::size_t Offset() const { return out_.size() - start_; }
    void Simple(std::uint32_t type, std::initializer_list<std::int32_t> values)
    {
        Begin(type);
        for (std::int32_t v : values) I32(v);
        End();
    }
    std::size_t Records() const { return records_; }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
    std::size_t start_ = 0;
    std::size_t records_ = 0;
};

// Records private to translated WMF streams (never honoured in EMF files):
// they carry WMF operations the enhanced format has no record for.
enum PrivateRecord : std::uint32_t {
    PRIV_OFFSETWINDOWORG = 0x10001,    // dx, dy
    PRIV_OFFSETVIEWPORTORG = 0x10002,  // dx, dy
    PRIV_REGION = 0x10003,             // op, mode/brush, frame w, frame h, count, count x RECTL (logical)
};
enum RegionOp : std::int32_t { REGION_CLIP = 1, REGION_FILL, REGION_PAINT, REGION_INVERT, REGION_FRAME };

} // namespace
