// A tiny writer of enhanced (EMF) and standard (WMF) metafiles, so that tests
// and the demo generator can build exactly the records they need.
#pragma once

#include "platform/MetafileRecords.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mftest {

using namespace platform::metafile;

// Little-endian byte buffer.
class Bytes {
public:
    // Every multi-byte writer below is built on U8, lowest byte first.
    Bytes& U8(std::uint8_t v) { data_.push_back(char(v)); return *this; }
    Bytes& U16(std::uint16_t v) { return U8(std::uint8_t(v)).U8(std::uint8_t(v >> 8)); }
    // Signed values are written as their two's-complement bit pattern, so I16(-1) gives FF FF.
    Bytes& I16(std::int16_t v) { return U16(std::uint16_t(v)); }
    // U16(0x1234) appends 34 12, and U32(0x11223344) appends 44 33 22 11.
    Bytes& U32(std::uint32_t v) { return U16(std::uint16_t(v)).U16(std::uint16_t(v >> 16)); }
    Bytes& I32(std::int32_t v) { return U32(std::uint32_t(v)); }
    Bytes& F32(float f)
    {
        std::uint32_t bits;
        static_assert(sizeof bits == sizeof f);
        // memcpy copies the float's bits unchanged, with no numeric conversion; they are then
        // written like any 32-bit value.
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    Bytes& Raw(std::string_view s) { data_.append(s); return *this; }
    Bytes& Zeros(std::size_t n) { data_.append(n, '\0'); return *this; }
    // Pad(4) on a 6-byte buffer adds two zero bytes; a size that is already a multiple gets none.
    Bytes& Pad(std::size_t multiple)
    {
        while (data_.size() % multiple) data_.push_back('\0');
        return *this;
    }
    std::size_t Size() const { return data_.size(); }
    const std::string& Str() const { return data_; }
    // The bytes are moved out and the buffer's content is then unspecified, so Take ends the
    // buffer's use.
    std::string Take() { return std::move(data_); }

private:
    std::string data_;
};

// Red is in the low byte and blue in bits 16–23, so Rgb(1, 2, 3) is 0x030201.
inline std::uint32_t Rgb(int r, int g, int b) { return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16; }

// A packed DIB (BITMAPINFOHEADER, colour table or masks, rows). `rows` are
// given top row first, each as its row bytes before padding; the writer
// orders and pads them for the height's sign.
inline std::string MakeDib(int width, int height, int bpp, const std::vector<std::uint32_t>& palette,
                           const std::vector<std::string>& rows, std::uint32_t compression = BI_RGB,
                           const std::vector<std::uint32_t>& masks = {})
{
    Bytes b;
    // The header fields in order are: size 40, width, height, one plane, bits per pixel,
    // compression, image size 0, two resolution fields, colours used (the palette size) and 0
    // important colours.
    b.U32(40).I32(width).I32(height).U16(1).U16(std::uint16_t(bpp)).U32(compression).U32(0).I32(2835).I32(2835)
        .U32(std::uint32_t(palette.size())).U32(0);
    // Masks, when given, follow the 40-byte header and come before any colour table.
    for (std::uint32_t m : masks) b.U32(m);
    // Palette entries arrive as Rgb values and are written blue, green, red, then a zero byte.
    for (std::uint32_t c : palette) b.U8(std::uint8_t(c >> 16)).U8(std::uint8_t(c >> 8)).U8(std::uint8_t(c)).U8(0);
    // Rows are padded to whole 32-bit words: width 3 at 24 bpp gives (72 + 31) / 32 * 4 = 12
    // bytes.
    const std::size_t stride = ((std::size_t(width) * std::size_t(bpp) + 31) / 32) * 4;
    const int count = height < 0 ? -height : height;
    for (int i = 0; i < count; ++i) {
        // A positive height stores rows bottom-up, so the last given row is written first; a
        // negative height keeps the given order. `rows` needs |height| entries, each no longer
        // than the stride.
        const std::string& row = rows[std::size_t(height < 0 ? i : count - 1 - i)];
        b.Raw(row).Zeros(stride - row.size());
    }
    return b.Take();
}

// Bytes of header and table at the front of a MakeDib result, as EMF
// records store the two parts apart.
inline std::size_t DibInfoSize(int paletteEntries, int maskCount = 0)
{
    // Mirrors MakeDib's layout: 2 palette entries and no masks give 48.
    return 40 + std::size_t(paletteEntries) * 4 + std::size_t(maskCount) * 4;
}

struct Point { std::int32_t x, y; };

class EmfWriter {
public:
    // Frame in 0.01 mm, bounds in device pixels; the reference device is
    // 96 dpi unless set otherwise.
    EmfWriter& Frame(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
    {
        frame_[0] = l; frame_[1] = t; frame_[2] = r; frame_[3] = b;
        return *this;
    }
    EmfWriter& Bounds(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
    {
        bounds_[0] = l; bounds_[1] = t; bounds_[2] = r; bounds_[3] = b;
        return *this;
    }
    // A picture of w x h pixels at 96 dpi.
    EmfWriter& SizePx(int w, int h)
    {
        Bounds(0, 0, w - 1, h - 1);
        // Bounds are inclusive, so 100 px gives 0..99. The frame converts at 2540 hundredths of a
        // mm per inch: 100 * 2540 / 96 = 2645.8, rounded to 2646, the default frame.
        return Frame(0, 0, int(w * 2540.0 / 96 + 0.5), int(h * 2540.0 / 96 + 0.5));
    }
    EmfWriter& Device(std::int32_t px, std::int32_t py, std::int32_t mmx, std::int32_t mmy)
    {
        device_[0] = px; device_[1] = py; device_[2] = mmx; device_[3] = mmy;
        return *this;
    }
    EmfWriter& Handles(std::uint16_t n) { handles_ = n; return *this; }

    // A record from 32-bit fields.
    EmfWriter& Rec(std::uint32_t type, std::initializer_list<std::int32_t> fields)
    {
        Bytes b;
        for (std::int32_t v : fields) b.I32(v);
        return Raw(type, b.Str());
    }
    // A record from its payload (after type and size).
    EmfWriter& Raw(std::uint32_t type, std::string_view payload)
    {
        Bytes b;
        // The size covers the 8-byte type and size fields plus the payload rounded up to 4. A
        // 5-byte payload makes a 16-byte record, with Pad(4) adding the 3 pad bytes.
        b.U32(type).U32(std::uint32_t(8 + ((payload.size() + 3) & ~std::size_t(3)))).Raw(payload).Pad(4);
        body_.Raw(b.Str());
        // Counted for the header's record total.
        ++records_;
        return *this;
    }
    // Bytes exactly as given (for malformed records).
    EmfWriter& Verbatim(std::string_view bytes)
    {
        // No size or padding is added, so a body left misaligned stays so; the bytes still count
        // as one record.
        body_.Raw(bytes);
        ++records_;
        return *this;
    }

    EmfWriter& Pen(std::uint32_t ih, std::uint32_t style, std::int32_t width, std::uint32_t color)
    {
        // The fields are the object index, style, width, a 0 beside the width, and colour.
        return Rec(EMR_CREATEPEN, {std::int32_t(ih), std::int32_t(style), width, 0, std::int32_t(color)});
    }
    EmfWriter& Brush(std::uint32_t ih, std::uint32_t style, std::uint32_t color, std::uint32_t hatch = 0)
    {
        return Rec(EMR_CREATEBRUSHINDIRECT, {std::int32_t(ih), std::int32_t(style), std::int32_t(color), std::int32_t(hatch)});
    }
    EmfWriter& Select(std::uint32_t ih) { return Rec(EMR_SELECTOBJECT, {std::int32_t(ih)}); }
    EmfWriter& Delete(std::uint32_t ih) { return Rec(EMR_DELETEOBJECT, {std::int32_t(ih)}); }
    EmfWriter& Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) { return Rec(EMR_RECTANGLE, {l, t, r, b}); }
    // Selects a solid brush and a null pen and fills a rectangle.
    EmfWriter& FillRect(std::uint32_t ih, std::uint32_t color, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
    {
        // The stock null pen draws no outline. The stock white brush is put back before the
        // created brush is deleted, so the created brush is no longer selected when it goes.
        Brush(ih, BS_SOLID, color).Select(ih).Select(STOCK_FLAG | NULL_PEN).Rect(l, t, r, b);
        return Select(STOCK_FLAG | WHITE_BRUSH).Delete(ih);
    }
    EmfWriter& Font(std::uint32_t ih, std::int32_t height, std::u16string_view face, std::int32_t weight = 400,
                    std::int32_t escapement = 0, std::uint8_t charset = 1, bool italic = false, bool underline = false)
    {
        Bytes b;
        // Escapement is written twice, as escapement and orientation. The eight bytes after the
        // weight are italic, underline, a 0, the charset and four zeros.
        b.U32(ih).I32(height).I32(0).I32(escapement).I32(escapement).I32(weight)
            .U8(italic).U8(underline).U8(0).U8(charset).U8(0).U8(0).U8(0).U8(0);
        // The face takes 32 UTF-16 units: longer names are cut to 32 and shorter ones zero-filled,
        // so a 32-unit name has no terminator.
        for (std::size_t i = 0; i < 32; ++i) b.U16(i < face.size() ? std::uint16_t(face[i]) : 0);
        return Raw(EMR_EXTCREATEFONTINDIRECTW, b.Str());
    }
    // ExtTextOutW with an optional rectangle and advances.
    EmfWriter& TextW(std::int32_t x, std::int32_t y, std::u16string_view text, std::uint32_t options = 0,
                     std::vector<std::int32_t> dx = {}, std::int32_t rl = 0, std::int32_t rt = 0, std::int32_t rr = 0,
                     std::int32_t rb = 0)
    {
        Bytes b;
        // The string's offset from the record's start is 8 bytes of type and size, 16 of bounds,
        // then 13 fields of 4 bytes: 76 in all.
        const std::uint32_t stringAt = 76;
        // Two bytes per character, rounded up to 4: "abc" takes 8 bytes, so its advances start at
        // 84.
        const std::size_t stringBytes = (text.size() * 2 + 3) & ~std::size_t(3);
        b.Zeros(16).U32(GM_COMPATIBLE).F32(0).F32(0).I32(x).I32(y).U32(std::uint32_t(text.size())).U32(stringAt)
            .U32(options).I32(rl).I32(rt).I32(rr).I32(rb)
            .U32(dx.empty() ? 0 : std::uint32_t(stringAt + stringBytes));
        for (char16_t c : text) b.U16(c);
        b.Pad(4);
        for (std::int32_t d : dx) b.I32(d);
        return Raw(EMR_EXTTEXTOUTW, b.Str());
    }
    EmfWriter& Poly(std::uint32_t type, const std::vector<Point>& pts)
    {
        // The 16-bit forms are taken to be the types numbered from EMR_POLYBEZIER16 upward; they
        // store each coordinate cut to int16.
        const bool small = type >= EMR_POLYBEZIER16;
        Bytes b;
        // 16 zero bytes stand for the bounds, followed by the point count.
        b.Zeros(16).U32(std::uint32_t(pts.size()));
        for (Point p : pts) {
            if (small) b.I16(std::int16_t(p.x)).I16(std::int16_t(p.y));
            else b.I32(p.x).I32(p.y);
        }
        return Raw(type, b.Str());
    }
    EmfWriter& PolyPoly(std::uint32_t type, const std::vector<std::vector<Point>>& polys)
    {
        const bool small = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYLINE16;
        Bytes b;
        std::uint32_t total = 0;
        for (const auto& p : polys) total += std::uint32_t(p.size());
        // Two triangles write 2 polygons and 6 points, then the counts 3 and 3, then the six
        // points.
        b.Zeros(16).U32(std::uint32_t(polys.size())).U32(total);
        for (const auto& p : polys) b.U32(std::uint32_t(p.size()));
        for (const auto& poly : polys) {
            for (Point p : poly) {
                if (small) b.I16(std::int16_t(p.x)).I16(std::int16_t(p.y));
                else b.I32(p.x).I32(p.y);
            }
        }
        return Raw(type, b.Str());
    }
    // StretchDIBits of a packed DIB whose header and table take `infoSize` bytes.
    EmfWriter& StretchDib(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sw,
                          std::int32_t sh, const std::string& dib, std::size_t infoSize, std::uint32_t rop = SRCCOPY)
    {
        Bytes b;
        // The header starts 80 bytes into the record (8 of type and size, 16 of bounds, 14 fields
        // of 4). The bits follow it at 80 + infoSize and take the rest of the DIB.
        b.Zeros(16).I32(x).I32(y).I32(0).I32(0).I32(sw).I32(sh).U32(80).U32(std::uint32_t(infoSize))
            .U32(std::uint32_t(80 + infoSize)).U32(std::uint32_t(dib.size() - infoSize)).U32(DIB_RGB_COLORS).U32(rop)
            .I32(w).I32(h).Raw(dib);
        return Raw(EMR_STRETCHDIBITS, b.Str());
    }
    // BitBlt without a source bitmap: a pattern or colour raster operation.
    EmfWriter& PatBlt(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t rop)
    {
        Bytes b;
        // With no source, the source position is 0, 0, followed by an identity transform (1, 0, 0,
        // 1, 0, 0) and six zero fields.
        b.Zeros(16).I32(x).I32(y).I32(w).I32(h).U32(rop).I32(0).I32(0).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0)
            .U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
        return Raw(EMR_BITBLT, b.Str());
    }
    EmfWriter& Xform(std::uint32_t type, float m11, float m12, float m21, float m22, float dx, float dy,
                     std::int32_t mode = -1)
    {
        Bytes b;
        b.F32(m11).F32(m12).F32(m21).F32(m22).F32(dx).F32(dy);
        // The trailing mode field is written only when one is given (mode >= 0).
        if (mode >= 0) b.I32(mode);
        return Raw(type, b.Str());
    }
    // ExtSelectClipRgn with device rectangles (none: the "reset" form).
    EmfWriter& ClipRegion(std::uint32_t mode, const std::vector<std::vector<std::int32_t>>& rects)
    {
        Bytes data;
        if (!rects.empty()) {
            // The region data is a 32-byte header (size 32, type 1, rectangle count, their byte
            // size and a zero bound), then 16 bytes per rectangle; each inner vector must hold
            // four values.
            data.U32(32).U32(1).U32(std::uint32_t(rects.size())).U32(std::uint32_t(rects.size() * 16))
                .I32(0).I32(0).I32(0).I32(0);
            for (const auto& r : rects) data.I32(r[0]).I32(r[1]).I32(r[2]).I32(r[3]);
        }
        Bytes b;
        // With no rectangles the data size is 0 and only the mode follows it.
        b.U32(std::uint32_t(data.Size())).U32(mode).Raw(data.Str());
        return Raw(EMR_EXTSELECTCLIPRGN, b.Str());
    }
    EmfWriter& Comment(std::string_view data)
    {
        Bytes b;
        // The data's byte count comes first; Raw then pads the record to 4 bytes.
        b.U32(std::uint32_t(data.size())).Raw(data);
        return Raw(EMR_GDICOMMENT, b.Str());
    }

    std::string Finish(bool withEof = true)
    {
        // The EOF fields are no palette entries, their offset 16, and 20, the EOF record's own
        // size (8 plus three fields). A second Finish with withEof adds another EOF to body_.
        if (withEof) Rec(EMR_EOF, {0, 16, 20});
        Bytes h;
        // 108 bytes cover exactly the fields written below.
        const std::uint32_t headerSize = 108;
        h.U32(EMR_HEADER).U32(headerSize);
        for (std::int32_t v : bounds_) h.I32(v);
        for (std::int32_t v : frame_) h.I32(v);
        // The total size counts header and body, and the record count adds one for the header
        // itself.
        h.U32(kEmfSignature).U32(0x10000).U32(std::uint32_t(headerSize + body_.Size())).U32(records_ + 1)
            .U16(handles_).U16(0).U32(0).U32(0).U32(0);
        h.I32(device_[0]).I32(device_[1]).I32(device_[2]).I32(device_[3]);
        h.U32(0).U32(0).U32(0);                                  // pixel format, OpenGL
        h.I32(device_[2] * 1000).I32(device_[3] * 1000);         // micrometres
        return h.Str() + body_.Str();
    }

private:
    // 2646 × 0.01 mm is 100 px at 96 dpi, matching the default bounds of 0..99.
    std::int32_t frame_[4] = {0, 0, 2646, 2646};
    std::int32_t bounds_[4] = {0, 0, 99, 99};
    std::int32_t device_[4] = {1920, 1080, 508, 286};  // 96 dpi, rounded as Windows reports it
    std::uint16_t handles_ = 16;
    Bytes body_;
    std::uint32_t records_ = 0;
};

class WmfWriter {
public:
    // With a placeable header (box in units of `inch` per inch) or without.
    WmfWriter& Placeable(std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b, std::uint16_t inch)
    {
        // Finish writes the placeable header; this call only records the box and units.
        placeable_ = true;
        box_[0] = l; box_[1] = t; box_[2] = r; box_[3] = b;
        inch_ = inch;
        return *this;
    }
    WmfWriter& Objects(std::uint16_t n) { objects_ = n; return *this; }

    // A record from 16-bit parameters in file order (last argument first).
    WmfWriter& Rec(std::uint16_t function, std::initializer_list<std::int32_t> words)
    {
        Bytes b;
        // Each value is cut to 16 bits, lowest byte first, and written in the order listed.
        for (std::int32_t w : words) b.U16(std::uint16_t(w));
        return Raw(function, b.Str());
    }
    WmfWriter& Raw(std::uint16_t function, std::string_view params)
    {
        Bytes b;
        // Sizes are in 16-bit words: 3 for the 4-byte size and the function, plus the parameters
        // rounded to an even length, so 5 bytes of parameters make a 6-word record.
        const std::size_t padded = (params.size() + 1) & ~std::size_t(1);
        b.U32(std::uint32_t(3 + padded / 2)).U16(function).Raw(params).Pad(2);
        body_.Raw(b.Str());
        // Feeds the header's largest-record field; Verbatim bytes never update it.
        maxRecord_ = std::max<std::uint32_t>(maxRecord_, std::uint32_t(3 + padded / 2));
        return *this;
    }
    WmfWriter& Verbatim(std::string_view bytes)
    {
        body_.Raw(bytes);
        return *this;
    }
    // COLORREF parameters are two words, low word first.
    static std::int32_t Lo(std::uint32_t c) { return std::int32_t(c & 0xFFFF); }
    // Rgb(255, 0, 0) is 0xFF: low word 0xFF, high word 0.
    static std::int32_t Hi(std::uint32_t c) { return std::int32_t(c >> 16); }

    WmfWriter& Window(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h)
    {
        Rec(META_SETMAPMODE, {MM_ANISOTROPIC});
        // The arguments follow file order, so y comes before x, and height before width.
        Rec(META_SETWINDOWORG, {y, x});
        return Rec(META_SETWINDOWEXT, {h, w});
    }
    WmfWriter& Brush(std::uint16_t style, std::uint32_t color, std::uint16_t hatch = 0)
    {
        return Rec(META_CREATEBRUSHINDIRECT, {style, Lo(color), Hi(color), hatch});
    }
    WmfWriter& Pen(std::uint16_t style, std::int16_t width, std::uint32_t color)
    {
        return Rec(META_CREATEPENINDIRECT, {style, width, 0, Lo(color), Hi(color)});
    }
    WmfWriter& Select(std::uint16_t slot) { return Rec(META_SELECTOBJECT, {slot}); }
    WmfWriter& Delete(std::uint16_t slot) { return Rec(META_DELETEOBJECT, {slot}); }
    WmfWriter& Rect(std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b)
    {
        // In file order as well: bottom, right, top, left.
        return Rec(META_RECTANGLE, {b, r, t, l});
    }
    WmfWriter& Font(std::int16_t height, std::string_view face, std::uint8_t charset = 0, std::int16_t weight = 400)
    {
        Bytes b;
        // Five 16-bit fields (height, width, escapement, orientation, weight), then eight single
        // bytes with the charset fourth, then the face name and its terminating zero.
        b.I16(height).I16(0).I16(0).I16(0).I16(weight).U8(0).U8(0).U8(0).U8(charset).U8(0).U8(0).U8(0).U8(0);
        b.Raw(face).U8(0);
        return Raw(META_CREATEFONTINDIRECT, b.Str());
    }
    WmfWriter& TextOut(std::int16_t x, std::int16_t y, std::string_view bytes)
    {
        Bytes b;
        // The length, the string padded to an even length, then y before x.
        b.U16(std::uint16_t(bytes.size())).Raw(bytes).Pad(2).I16(y).I16(x);
        return Raw(META_TEXTOUT, b.Str());
    }
    WmfWriter& StretchDib(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, std::int16_t sw,
                          std::int16_t sh, const std::string& dib)
    {
        Bytes b;
        // The parameters in file order are: raster op, usage, source height and width, source y
        // and x (both 0), destination height, width, y and x, then the DIB.
        b.U32(SRCCOPY).U16(DIB_RGB_COLORS).I16(sh).I16(sw).I16(0).I16(0).I16(h).I16(w).I16(y).I16(x).Raw(dib);
        return Raw(META_STRETCHDIB, b.Str());
    }

    std::string Finish(bool withEof = true)
    {
        if (withEof) Rec(META_EOF, {});
        Bytes out;
        if (placeable_) {
            Bytes p;
            // The placeable header is the key, a zero handle, the box, units per inch and a zero:
            // 20 bytes in all.
            p.U32(kPlaceableKey).U16(0).I16(box_[0]).I16(box_[1]).I16(box_[2]).I16(box_[3]).U16(inch_).U32(0);
            std::uint16_t sum = 0;
            // The checksum XORs the header's ten 16-bit words, each read low byte first, and is
            // appended as the last word.
            for (std::size_t i = 0; i < p.Size(); i += 2) {
                sum ^= std::uint16_t(std::uint8_t(p.Str()[i]) | std::uint8_t(p.Str()[i + 1]) << 8);
            }
            p.U16(sum);
            out.Raw(p.Str());
        }
        // The standard header holds type 1, a 9-word header size, version 0x0300, the file size in
        // words (header plus body), the object count, the largest record and 0.
        out.U16(1).U16(9).U16(0x0300).U32(std::uint32_t(9 + body_.Size() / 2)).U16(objects_).U32(maxRecord_).U16(0);
        out.Raw(body_.Str());
        return out.Take();
    }

private:
    bool placeable_ = false;
    std::int16_t box_[4] = {};
    std::uint16_t inch_ = 1440;
    std::uint16_t objects_ = 8;
    Bytes body_;
    // Starts at 3, the size of a parameterless record such as EOF.
    std::uint32_t maxRecord_ = 3;
};

} // namespace mftest
