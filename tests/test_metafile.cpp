// Metafile player: files are built with MetafileWriter.h, played onto an
// image filled with a known colour, and judged by their pixels.

#include "platform/Metafile.h"

#include "platform/Errors.h"
#include "MetafileWriter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using platform::Metafile;
using platform::PictureError;
using namespace mftest;

namespace {

// The background every rendering starts from. A check against it with tolerance 0 passes only
// where the picture left the pixel untouched, because the image is opaque and its stored colour
// comes back exactly.
const QColor kBackground(40, 90, 160);
// The colours are packed values that go into records as they are, and they are compared against
// pixels only after Ref turns them into QColor.
const std::uint32_t kRed = Rgb(255, 0, 0);
const std::uint32_t kGreen = Rgb(0, 255, 0);
const std::uint32_t kBlue = Rgb(0, 0, 255);
const std::uint32_t kYellow = Rgb(255, 255, 0);

// An invalid size (the default) makes the image take the picture's own Size. The setup callback
// runs on the painter before Draw, so a test can hand the player a painter that already has a
// transform or clip.
QImage Render(const std::string& bytes, QSize size = {}, const std::function<void(QPainter&)>& setup = {})
{
    const Metafile picture = Metafile::FromBytes(bytes);
    QImage image(size.isValid() ? size : picture.Size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter painter(&image);
    if (setup) setup(painter);
    picture.Draw(painter);
    // Ending the painter before returning ensures every pending paint operation has reached the
    // image the caller inspects.
    painter.end();
    return image;
}

::testing::AssertionResult ColorAt(const QImage& image, int x, int y, QColor want, int tolerance = 24)
{
    // The tolerance applies to each channel separately. With the default 24, a pixel of (240, 10,
    // 5) still matches red (255, 0, 0), which absorbs antialiasing and rounding at shape edges.
    const QColor got = image.pixelColor(x, y);
    if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance
        && std::abs(got.blue() - want.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    // On failure the message names the pixel and both colours, so a failing case in a loop shows
    // what was drawn instead.
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << got.name().toStdString()
                                         << ", expected " << want.name().toStdString();
}

// Bytes of a literal, NULs included.
template <std::size_t N>
std::string B(const char (&s)[N])
{
    // N counts the literal's terminating NUL, so N - 1 keeps every byte, embedded NULs included.
    // Building the string from a plain char pointer would stop at the first NUL.
    return std::string(s, N - 1);
}

// Pixels that differ between two renderings of the same size.
int Differences(const QImage& a, const QImage& b)
{
    // A size mismatch returns -1, so a test expecting 0 also fails when the two renderings differ
    // in size.
    if (a.size() != b.size()) return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Pixels are compared as packed ARGB values, so any change in any channel counts as a
        // difference.
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

// The low byte is taken as red, the next as green and the third as blue. For example, 0x0000FF
// gives QColor(255, 0, 0) and 0xFF0000 gives QColor(0, 0, 255).
QColor Ref(std::uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// Pixels in a box that differ from the background.
int Inked(const QImage& image, QRect box, QColor like = QColor(), int tolerance = 80)
{
    int count = 0;
    // The box is clipped to the image first, so a box that reaches past the edge only counts real
    // pixels. QRect bottom() and right() are inclusive, so QRect(0, 50, 100, 1) scans x 0..99 on
    // row 50 only.
    box = box.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (like.isValid()) {
                // With a colour given, a pixel counts when the summed channel distance is within
                // the tolerance. With 80, a pixel of (230, 30, 20) counts as red, since 25 + 30 +
                // 20 = 75.
                if (std::abs(c.red() - like.red()) + std::abs(c.green() - like.green())
                        + std::abs(c.blue() - like.blue()) <= tolerance) {
                    ++count;
                }
            } else if (c != kBackground) {
                ++count;
            }
        }
    }
    return count;
}

std::string Emf100(const std::function<void(EmfWriter&)>& body)
{
    EmfWriter w;
    // The picture is made 100 by 100 pixels, so the tests can treat logical units as device pixels
    // unless a case changes the mapping.
    w.SizePx(100, 100);
    body(w);
    return w.Finish();
}

// Without a frame the bounds give the size and the device maps 1:1 (the
// frame's 0.01 mm units would scale by 0.99994 at 100 pixels).
std::string EmfExact100(const std::function<void(EmfWriter&)>& body)
{
    EmfWriter w;
    // An all-zero frame with bounds 0..99 inclusive gives 99 - 0 + 1 = 100 pixels on each axis.
    w.Frame(0, 0, 0, 0).Bounds(0, 0, 99, 99);
    body(w);
    return w.Finish();
}

std::string Wmf100(const std::function<void(WmfWriter&)>& body)
{
    WmfWriter w;
    // A 100-unit window with no placeable header gives a 100 by 100 picture, as the size cases
    // show, so WMF coordinates also land one to one on pixels.
    w.Window(0, 0, 100, 100);
    body(w);
    return w.Finish();
}

// ---- Size -----------------------------------------------------------------------------

struct SizeCase {
    const char* name;
    std::function<std::string()> make;
    QSize size;  // invalid: loading must fail
};

TEST(MetafileSize, FollowsTheHeaderRules)
{
    // Worked sizes at 96 dpi and 2540 hundredths of a millimetre per inch. 8467 by 6350 gives
    // 320.0 by 240.0. The 3540 - 1000 = 2540 span gives exactly 96. Bounds 10..109 and 20..69 give
    // 100 by 50 because both ends count. Placeable boxes of 1440 by 720 at 1440 per inch, and 576
    // by 288 at 576 per inch, both give one inch by half an inch, that is 96 by 48. In the
    // skipped-extent case the second extent's 30 becomes the height and 40 the width, so the {0,
    // 0} extent is passed over.
    const SizeCase cases[] = {
        {"emf frame 320x240", [] { return EmfWriter().Frame(0, 0, 8467, 6350).Bounds(0, 0, 319, 239).Finish(); },
         QSize(320, 240)},
        {"emf frame written inclusive", [] { return EmfWriter().Frame(0, 0, 8466, 6349).Finish(); }, QSize(320, 240)},
        {"emf frame away from origin", [] { return EmfWriter().Frame(1000, 2000, 3540, 4540).Finish(); },
         QSize(96, 96)},
        {"emf empty frame uses inclusive bounds",
         [] { return EmfWriter().Frame(0, 0, 0, 0).Bounds(10, 20, 109, 69).Finish(); }, QSize(100, 50)},
        {"emf inverted frame uses bounds", [] { return EmfWriter().Frame(500, 0, 0, 100).Bounds(0, 0, 9, 4).Finish(); },
         QSize(10, 5)},
        {"emf no frame no bounds", [] { return EmfWriter().Frame(0, 0, 0, 0).Bounds(5, 5, 0, 0).Finish(); }, QSize()},
        {"emf absurd frame", [] { return EmfWriter().Frame(0, 0, 100000000, 100).Finish(); }, QSize()},
        {"placeable wmf at 1440 per inch",
         [] { return WmfWriter().Placeable(0, 0, 1440, 720, 1440).Finish(); }, QSize(96, 48)},
        {"placeable wmf at 576 per inch, offset box",
         [] { return WmfWriter().Placeable(100, 100, 676, 388, 576).Finish(); }, QSize(96, 48)},
        {"plain wmf takes its window extent",
         [] { return WmfWriter().Window(0, 0, 200, 150).Rect(0, 0, 10, 10).Finish(); }, QSize(200, 150)},
        {"plain wmf with a flipped extent",
         [] { return WmfWriter().Window(0, 150, 200, -150).Finish(); }, QSize(200, 150)},
        {"plain wmf skips an empty extent",
         [] { return WmfWriter().Rec(META_SETWINDOWEXT, {0, 0}).Rec(META_SETWINDOWEXT, {30, 40}).Finish(); },
         QSize(40, 30)},
        {"plain wmf without extent", [] { return WmfWriter().Rect(0, 0, 10, 10).Finish(); }, QSize()},
        {"placeable wmf absurd box",
         [] { return WmfWriter().Placeable(-32000, 0, 32000, 100, 1).Finish(); }, QSize()},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid expected size marks a case whose loading must throw PictureError, not one
        // that loads to an empty picture.
        if (c.size.isValid()) {
            const Metafile m = Metafile::FromBytes(c.make());
            EXPECT_EQ(m.Size(), c.size);
        } else {
            EXPECT_THROW(Metafile::FromBytes(c.make()), PictureError);
        }
    }
}

TEST(MetafileSize, KeepsBytesAndKind)
{
    // Empty bodies give files with only what Emf100 and Wmf100 write: a header, a size, and a
    // window for the WMF.
    const std::string emf = Emf100([](EmfWriter&) {});
    const std::string wmf = Wmf100([](WmfWriter&) {});
    EXPECT_TRUE(Metafile::FromBytes(emf).IsEnhanced());
    EXPECT_FALSE(Metafile::FromBytes(wmf).IsEnhanced());
    // Bytes must give back exactly the input, so a loaded picture can be written out again
    // unchanged.
    EXPECT_EQ(Metafile::FromBytes(emf).Bytes(), emf);
    EXPECT_EQ(Metafile::FromBytes(wmf).Bytes(), wmf);
}

// ---- Malformed data ------------------------------------------------------------------

std::string Cut(std::string s, std::size_t n) { return s.substr(0, n); }

std::string Patch32(std::string s, std::size_t at, std::uint32_t v)
{
    // The value is stored little-endian, low byte first, at the offset given. The caller must keep
    // at + 4 within the string.
    for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char(v >> (8 * i));
    return s;
}

// A record with exactly these bytes after type and size, size taken as given.
std::string RawRecord(std::uint32_t type, std::uint32_t size, const std::string& payload)
{
    Bytes b;
    // The size field is written as given, not computed from the payload, so a test can make a
    // record's declared size disagree with its real length.
    b.U32(type).U32(size).Raw(payload);
    return b.Take();
}

struct BadCase {
    const char* name;
    std::function<std::string()> make;
    bool rejected;  // true: the load fails; false: the bad record is skipped
};

// For skipped cases the file goes on with a red rectangle, which must show.
std::string ThenRed(EmfWriter& w) { return w.FillRect(1, kRed, 60, 60, 90, 90).Finish(); }

TEST(MetafileMalformed, FailsOrSkipsWithoutCrashing)
{
    // A valid 2 by 2, 24-bit DIB that the bitmap cases below corrupt one field at a time.
    const std::string dib2x2 = MakeDib(2, 2, 24, {}, {std::string(6, '\xff'), std::string(6, '\0')});
    // Each case either makes FromBytes throw, or loads and skips the damaged record while the red
    // square drawn after it still shows.
    const BadCase cases[] = {
        {"empty", [] { return std::string(); }, true},
        {"random bytes", [] { return std::string("not a metafile at all, just text"); }, true},
        {"truncated emf header", [] { return Cut(Emf100([](EmfWriter&) {}), 60); }, true},
        {"bad emf signature", [] { return Patch32(Emf100([](EmfWriter&) {}), 40, 0x12345678); }, true},
        {"emf header size beyond file", [] { return Patch32(Emf100([](EmfWriter&) {}), 4, 100000); }, true},
        {"record larger than the rest",
         [] { EmfWriter w; w.SizePx(100, 100).Verbatim(RawRecord(EMR_RECTANGLE, 4000, std::string(16, '\0'))); return w.Finish(false); },
         true},
        {"record size zero",
         [] { EmfWriter w; w.SizePx(100, 100).Verbatim(RawRecord(EMR_RECTANGLE, 0, std::string(16, '\0'))); return w.Finish(); },
         true},
        {"record size not a multiple of four",
         [] { EmfWriter w; w.SizePx(100, 100).Verbatim(RawRecord(EMR_RECTANGLE, 22, std::string(14, '\0'))); return w.Finish(); },
         true},
        {"file cut inside a record", [] { return Cut(Emf100([](EmfWriter& w) { w.Rect(1, 1, 5, 5); }), 108 + 12); },
         true},
        {"truncated wmf header", [] { return Cut(Wmf100([](WmfWriter&) {}), 10); }, true},
        {"wmf record size zero",
         [] { return WmfWriter().Window(0, 0, 10, 10).Verbatim(std::string("\0\0\0\0\x1b\x04", 6)).Finish(); }, true},
        {"wmf record past the end",
         [] { return WmfWriter().Window(0, 0, 10, 10).Verbatim(std::string("\xff\0\0\0\x1b\x04", 6)).Finish(false); },
         true},
        {"huge point count",
         [] {
             EmfWriter w;
             // The polygon claims 0x7FFFFFFF points but carries one point's worth of data. The
             // count has to be checked against the record, not used to size a buffer.
             w.SizePx(100, 100).Rec(EMR_POLYGON16, {0, 0, 0, 0, 0x7FFFFFFF, 1, 2});
             return ThenRed(w);
         },
         false},
        {"point count past the record",
         [] {
             EmfWriter w;
             // The polyline claims 1000 points while its record holds only two.
             w.SizePx(100, 100).Rec(EMR_POLYLINE, {0, 0, 0, 0, 1000, 1, 2, 3, 4});
             return ThenRed(w);
         },
         false},
        {"polypolygon counts disagree",
         [] {
             EmfWriter w;
             // Two polygons of 3 and 100000 points are declared, but only a few coordinate pairs
             // follow, so the per-polygon counts disagree with the data.
             w.SizePx(100, 100).Rec(EMR_POLYPOLYGON, {0, 0, 0, 0, 2, 3, 100000, 100000, 1, 1, 2, 2, 3, 3});
             return ThenRed(w);
         },
         false},
        {"dib header claims more pixels than sent",
         [dib2x2] {
             EmfWriter w;
             // Offsets 4 and 8 of the DIB are patched to 4000 by 4000, so the header claims far
             // more pixels than the record sends.
             w.SizePx(100, 100).StretchDib(0, 0, 50, 50, 2, 2, Patch32(Patch32(dib2x2, 4, 4000), 8, 4000),
                                           DibInfoSize(0));
             return ThenRed(w);
         },
         false},
        {"dib with absurd dimensions",
         [dib2x2] {
             EmfWriter w;
             // Width 0x7FFFFFFF and height 0x80000000 are set in the header. A width times height
             // product at these values does not fit in 32 or even 62 bits of pixel count without
             // care.
             w.SizePx(100, 100).StretchDib(0, 0, 50, 50, 2, 2, Patch32(Patch32(dib2x2, 4, 0x7FFFFFFF), 8, 0x80000000u),
                                           DibInfoSize(0));
             return ThenRed(w);
         },
         false},
        {"dib offsets outside the record",
         [dib2x2] {
             EmfWriter w;
             // The info offset of 4000000 points far outside the record. A bitmap referenced there
             // has to be dropped, not read.
             w.SizePx(100, 100).StretchDib(0, 0, 50, 50, 2, 2, dib2x2, 4000000);
             return ThenRed(w);
         },
         false},
        {"dib with an 8-bit table that is not there",
         [] {
             EmfWriter w;
             const std::string dib = MakeDib(4, 4, 8, {}, {"\1\1\1\1", "\1\1\1\1", "\1\1\1\1", "\1\1\1\1"});
             // Offset 32 is set to 200 palette entries, though the DIB carries no colour table
             // before its pixel bits.
             w.SizePx(100, 100).StretchDib(0, 0, 50, 50, 4, 4, Patch32(dib, 32, 200), DibInfoSize(0));
             return ThenRed(w);
         },
         false},
        {"object index out of range",
         [] {
             EmfWriter w;
             // The handle table holds 4 slots, so the pen at 9999 and the selections of 9999 and
             // 70000 all fall outside it. Deleting 4 is also one past the last slot.
             w.SizePx(100, 100).Handles(4).Pen(9999, PS_SOLID, 5, kBlue).Select(9999).Select(70000).Delete(4)
                 .Brush(0, BS_SOLID, kBlue).Select(0);
             return ThenRed(w);
         },
         false},
        {"deep SaveDC",
         [] {
             EmfWriter w;
             w.SizePx(100, 100);
             // 5000 nested saves test that a deep save stack is handled, not capped by a crash.
             for (int i = 0; i < 5000; ++i) w.Rec(EMR_SAVEDC, {});
             // Restoring -100000 reaches far beyond the saved depth, then an absolute restore to
             // the first save follows.
             w.Rec(EMR_RESTOREDC, {-100000}).Rec(EMR_RESTOREDC, {1});
             return ThenRed(w);
         },
         false},
        {"zero window extent and NaN transform",
         [] {
             EmfWriter w;
             // A zero window extent, a viewport scale with zero denominators, a NaN world
             // transform and an all-zero (singular) transform each give a mapping that cannot be
             // inverted or divided by. The red square after them must still land at its place.
             w.SizePx(100, 100).Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {0, 0})
                 .Rec(EMR_SCALEWINDOWEXTEX, {1, 0, 1, 0})
                 .Xform(EMR_SETWORLDTRANSFORM, std::nanf(""), 0, 0, 1, 0, 0).Xform(EMR_SETWORLDTRANSFORM, 0, 0, 0, 0, 0, 0);
             return ThenRed(w);
         },
         false},
        {"text longer than its record",
         [] {
             EmfWriter w;
             // The record is 84 bytes long but its character count is 1000000, so the text length
             // has to be bounded by the record, not trusted.
             w.SizePx(100, 100).Verbatim(Bytes().U32(EMR_EXTTEXTOUTW).U32(84).Zeros(16).U32(1).Zeros(8).I32(5).I32(5)
                                              .U32(1000000).U32(76).U32(0).Zeros(16).U32(0).Zeros(8).Take());
             return ThenRed(w);
         },
         false},
        {"region with a lying rectangle count",
         [] {
             EmfWriter w;
             // The region header claims 50000 rectangles while the record carries none.
             w.SizePx(100, 100).Verbatim(Bytes().U32(EMR_EXTSELECTCLIPRGN).U32(64).U32(48).U32(RGN_AND).U32(32).U32(1)
                                              .U32(50000).U32(0).Zeros(16).Zeros(16).Take());
             return ThenRed(w);
         },
         false},
        {"absurd natural size", [] { return EmfWriter().Frame(0, 0, 2000000000, 1000).Finish(); }, true},
        {"absurd placeable size", [] { return WmfWriter().Placeable(0, 0, 32000, 32000, 10).Finish(); }, true},
        {"wmf region whose scans run past the record",
         [] {
             Bytes region;
             // The region claims 50 scans, but the record ends after the first scan's data. The
             // region records that use it, including a fill with brush index 7 and a paint, must
             // be skipped before the red rectangle draws.
             region.U16(0).U16(6).U32(0).U16(0).U16(50).U16(4).I16(0).I16(0).I16(100).I16(100).U16(60).I16(0).I16(30);
             return WmfWriter().Window(0, 0, 100, 100).Raw(META_CREATEREGION, region.Str()).Rec(META_SELECTCLIPREGION, {0})
                 .Rec(META_FILLREGION, {0, 7}).Rec(META_PAINTREGION, {9}).Brush(BS_SOLID, kRed).Select(1)
                 .Rect(60, 60, 90, 90).Finish();
         },
         false},
        {"wmf object index out of range and bad text",
         [] {
             // The table has two slots, so selecting or deleting slot 40 is out of range. The text
             // record claims 900 characters but carries one word of data.
             return WmfWriter().Objects(2).Window(0, 0, 100, 100).Select(40).Delete(40).Rec(META_TEXTOUT, {900, 65})
                 .Brush(BS_SOLID, kRed).Select(0).Rect(60, 60, 90, 90).Finish();
         },
         false},
        {"wmf with a full object table",
         [] {
             // With a one-slot table the blue brush has nowhere to go. The test expects red,
             // selected from slot 0, to stay in effect after the out-of-range Select(1).
             return WmfWriter().Objects(1).Window(0, 0, 100, 100).Brush(BS_SOLID, kRed).Brush(BS_SOLID, kBlue)
                 .Select(0).Select(1).Rect(60, 60, 90, 90).Finish();
         },
         false},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.make();
        if (c.rejected) {
            // A rejected file must fail with PictureError carrying exactly this message. Any other
            // exception type escapes the catch and fails the test.
            try {
                Metafile::FromBytes(bytes);
                ADD_FAILURE() << "loaded";
            } catch (const PictureError& e) {
                EXPECT_STREQ(e.what(), "メタファイルが不正です");
            }
        } else {
            // Skipped cases render at a fixed 100 by 100, since their headers do not all set a
            // size. The red square at 60..90 must cover (75, 75).
            const QImage image = Render(bytes, QSize(100, 100));
            EXPECT_TRUE(ColorAt(image, 75, 75, Ref(kRed)));
        }
    }
}

// ---- Drawing -------------------------------------------------------------------------------

TEST(MetafileDraw, FilledRectangleShowsOnlyItself)
{
    // The same red square is drawn once per format. The WMF version needs its own brush and null
    // pen objects, selected by slot.
    const std::string files[] = {
        Emf100([](EmfWriter& w) { w.FillRect(1, kRed, 20, 20, 60, 60); }),
        Wmf100([](WmfWriter& w) {
            w.Brush(BS_SOLID, kRed).Select(0).Pen(PS_NULL, 0, 0).Select(1).Rect(20, 20, 60, 60);
        }),
    };
    for (const std::string& f : files) {
        const QImage image = Render(f);
        EXPECT_TRUE(ColorAt(image, 40, 40, Ref(kRed)));
        // (21, 21) lies just inside the square's corner, so a half-pixel shift of the edge would
        // show here.
        EXPECT_TRUE(ColorAt(image, 21, 21, Ref(kRed)));
        EXPECT_TRUE(ColorAt(image, 10, 10, kBackground, 0));
        EXPECT_TRUE(ColorAt(image, 70, 40, kBackground, 0));
        EXPECT_TRUE(ColorAt(image, 40, 70, kBackground, 0));
    }
}

TEST(MetafileDraw, MappingModesPlaceLogicalUnits)
{
    struct Case {
        const char* name;
        std::function<void(EmfWriter&)> mapping;
        QPoint inside, outside;
    };
    // Worked placements of the 10..20 square. Window 50 by 100 on viewport 100 by 100 scales x by
    // 2 and y by 1, giving x 20..40 and y 10..20. Isotropic mode uses the smaller scale, 1, on
    // both axes, giving 10..20. A window origin of -30 shifts it to 40..50. A 100 extent scaled by
    // 2/1 doubles it to 20..40. A world translate of 50 gives x 60..70, and a world scale of 3
    // gives 30..60.
    const Case cases[] = {
        // Window 50 units onto a 100-pixel viewport: the 10..20 square lands on 20..40.
        {"anisotropic",
         [](EmfWriter& w) {
             w.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {50, 50})
                 .Rec(EMR_SETVIEWPORTEXTEX, {100, 100});
         },
         {35, 35}, {18, 18}},
        {"anisotropic stretched x only",
         [](EmfWriter& w) {
             w.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {50, 100})
                 .Rec(EMR_SETVIEWPORTEXTEX, {100, 100});
         },
         {35, 15}, {35, 25}},
        {"isotropic keeps the smaller scale",
         [](EmfWriter& w) {
             w.Rec(EMR_SETMAPMODE, {MM_ISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {50, 100})
                 .Rec(EMR_SETVIEWPORTEXTEX, {100, 100});
         },
         {15, 15}, {35, 15}},
        {"window origin",
         [](EmfWriter& w) { w.Rec(EMR_SETWINDOWORGEX, {-30, -30}); },
         {45, 45}, {15, 15}},
        {"scaled viewport",
         [](EmfWriter& w) {
             w.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {100, 100})
                 .Rec(EMR_SETVIEWPORTEXTEX, {100, 100}).Rec(EMR_SCALEVIEWPORTEXTEX, {2, 1, 2, 1});
         },
         {35, 35}, {18, 18}},
        // 0.1 mm units with y up; the viewport origin moved to the bottom.
        // 96 dpi: 10 units = 3.78 px, so the square spans about 3.8..7.6 px
        // right and up from the origin.
        {"lometric",
         [](EmfWriter& w) { w.Rec(EMR_SETMAPMODE, {MM_LOMETRIC}).Rec(EMR_SETVIEWPORTORGEX, {0, 100}); },
         {5, 94}, {5, 85}},
        {"world translate",
         [](EmfWriter& w) { w.Xform(EMR_SETWORLDTRANSFORM, 1, 0, 0, 1, 50, 0); },
         {65, 15}, {15, 15}},
        {"world scale by left multiply",
         [](EmfWriter& w) { w.Xform(EMR_MODIFYWORLDTRANSFORM, 3, 0, 0, 3, 0, 0, MWT_LEFTMULTIPLY); },
         {45, 45}, {15, 15}},
        {"world identity reset",
         [](EmfWriter& w) {
             w.Xform(EMR_SETWORLDTRANSFORM, 1, 0, 0, 1, 50, 0)
                 .Xform(EMR_MODIFYWORLDTRANSFORM, 1, 0, 0, 1, 0, 0, MWT_IDENTITY);
         },
         {15, 15}, {65, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mapping records come before the square, so each case only changes how the same
        // logical square is placed.
        const QImage image = Render(Emf100([&](EmfWriter& w) {
            c.mapping(w);
            w.FillRect(1, kRed, 10, 10, 20, 20);
        }));
        EXPECT_TRUE(ColorAt(image, c.inside.x(), c.inside.y(), Ref(kRed)));
        EXPECT_TRUE(ColorAt(image, c.outside.x(), c.outside.y(), kBackground, 0));
    }
}

TEST(MetafileDraw, ClippingNarrowsAndResets)
{
    struct Case {
        const char* name;
        std::function<void(EmfWriter&)> clip;
        std::vector<QPoint> red, background;
    };
    // Two intersections compose. 20..50 and 40..100 leave x 40..50, so (45, 30) is red, while (30,
    // 30) and (60, 30) are not. The clip path is the triangle below the line from (100, 0) to (0,
    // 100), which covers (10, 10) but not (90, 90).
    const Case cases[] = {
        {"intersect", [](EmfWriter& w) { w.Rec(EMR_INTERSECTCLIPRECT, {20, 20, 50, 50}); },
         {{30, 30}, {21, 48}}, {{10, 10}, {60, 60}, {55, 30}}},
        {"exclude", [](EmfWriter& w) { w.Rec(EMR_EXCLUDECLIPRECT, {20, 20, 50, 50}); },
         {{10, 10}, {60, 60}}, {{30, 30}}},
        {"intersect twice", [](EmfWriter& w) { w.Rec(EMR_INTERSECTCLIPRECT, {20, 20, 50, 50}).Rec(EMR_INTERSECTCLIPRECT, {40, 0, 100, 100}); },
         {{45, 30}}, {{30, 30}, {60, 30}}},
        {"region copy", [](EmfWriter& w) { w.ClipRegion(RGN_COPY, {{0, 0, 30, 30}, {70, 70, 100, 100}}); },
         {{10, 10}, {80, 80}}, {{50, 50}}},
        {"region copy without data resets",
         [](EmfWriter& w) { w.Rec(EMR_INTERSECTCLIPRECT, {20, 20, 50, 50}).ClipRegion(RGN_COPY, {}); },
         {{10, 10}, {80, 80}}, {}},
        {"region difference", [](EmfWriter& w) { w.ClipRegion(RGN_DIFF, {{0, 0, 50, 100}}); },
         {{80, 80}}, {{10, 10}}},
        {"clip path",
         [](EmfWriter& w) {
             w.Rec(EMR_BEGINPATH, {}).Poly(EMR_POLYGON16, {{0, 0}, {100, 0}, {0, 100}}).Rec(EMR_ENDPATH, {})
                 .Rec(EMR_SELECTCLIPPATH, {RGN_COPY});
         },
         {{10, 10}}, {{90, 90}}},
        {"restored by RestoreDC",
         [](EmfWriter& w) { w.Rec(EMR_SAVEDC, {}).Rec(EMR_INTERSECTCLIPRECT, {20, 20, 50, 50}).Rec(EMR_RESTOREDC, {-1}); },
         {{10, 10}, {30, 30}}, {}},
        {"world transform moves the clip rectangle",
         [](EmfWriter& w) {
             w.Xform(EMR_SETWORLDTRANSFORM, 1, 0, 0, 1, 50, 50).Rec(EMR_INTERSECTCLIPRECT, {0, 0, 20, 20})
                 .Xform(EMR_MODIFYWORLDTRANSFORM, 1, 0, 0, 1, 0, 0, MWT_IDENTITY);
         },
         {{60, 60}}, {{10, 10}, {80, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fill covers the whole picture, so the red pixels show exactly where each clip leaves
        // drawing possible.
        const QImage image = Render(Emf100([&](EmfWriter& w) {
            c.clip(w);
            w.FillRect(1, kRed, 0, 0, 100, 100);
        }));
        for (QPoint p : c.red) EXPECT_TRUE(ColorAt(image, p.x(), p.y(), Ref(kRed))) << p.x() << "," << p.y();
        for (QPoint p : c.background) EXPECT_TRUE(ColorAt(image, p.x(), p.y(), kBackground, 0)) << p.x() << "," << p.y();
    }
}

TEST(MetafileDraw, CallerTransformAndClipAreKeptAndRestored)
{
    const std::string file = Emf100([](EmfWriter& w) {
        // The XOR mode set here is replaced by COPYPEN before the fill, so the square should draw
        // as plain red. The player's own state must then leave no XOR composition on the caller's
        // painter.
        w.Rec(EMR_INTERSECTCLIPRECT, {0, 0, 50, 100}).Rec(EMR_SETROP2, {R2_XORPEN});
        w.Rec(EMR_SETROP2, {R2_COPYPEN}).FillRect(1, kRed, 0, 0, 100, 100);
    });
    QTransform before;
    bool clippedBefore = false;
    // The caller translates by 100 and clips to 0..30 in the translated space, that is device
    // 100..130. The picture has to draw inside both the caller's clip and the file's own clip.
    const QImage image = Render(file, QSize(200, 200), [&](QPainter& p) {
        p.translate(100, 100);
        p.setClipRect(QRect(0, 0, 30, 30));
        before = p.transform();
        clippedBefore = p.hasClipping();
    });
    // (110, 110) lies inside all three limits. (140, 110) is still inside the file's 0..50 clip,
    // shifted to 100..150, but outside the caller's clip.
    EXPECT_TRUE(ColorAt(image, 110, 110, Ref(kRed)));
    EXPECT_TRUE(ColorAt(image, 140, 110, kBackground, 0));  // caller's clip
    EXPECT_TRUE(ColorAt(image, 50, 50, kBackground, 0));    // caller's translation
    // And the painter comes back as it was given.
    const Metafile m = Metafile::FromBytes(file);
    // A second draw on a fresh painter checks what Draw leaves behind, separately from what it
    // draws.
    QImage other(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&other);
    p.translate(5, 7);
    p.setPen(QPen(Qt::green, 3));
    m.Draw(p);
    // The transform, pen, clipping and composition mode set by the metafile's records must all be
    // undone once Draw returns.
    EXPECT_EQ(p.transform(), QTransform::fromTranslate(5, 7));
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    EXPECT_FALSE(p.hasClipping());
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_TRUE(clippedBefore);
}

TEST(MetafileDraw, PenWidthStyleAndCosmeticLines)
{
    // A horizontal line across the picture at y = 50.
    struct Case {
        const char* name;
        std::function<void(EmfWriter&)> pen;
        std::vector<int> inked, clear;  // y offsets from the line, checked at x = 50
    };
    // Checked offsets at x = 50. A width of 9 covers -4..4 around the line, while ±7 stays clear.
    // A geometric width of 6 with flat caps covers ±2 and leaves ±5 clear. Width 0 and the
    // cosmetic pen draw one pixel, with ±2 clear.
    const Case cases[] = {
        {"width 9", [](EmfWriter& w) { w.Pen(1, PS_SOLID, 9, kBlue); }, {-4, 0, 4}, {-7, 7}},
        {"width 0 is one pixel", [](EmfWriter& w) { w.Pen(1, PS_SOLID, 0, kBlue); }, {0}, {-2, 2}},
        {"extended geometric width 6",
         [](EmfWriter& w) {
             w.Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, std::int32_t(PS_GEOMETRIC | PS_ENDCAP_FLAT), 6, BS_SOLID,
                                      std::int32_t(kBlue), 0, 0});
         },
         {-2, 2}, {-5, 5}},
        {"extended cosmetic", [](EmfWriter& w) { w.Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, PS_SOLID, 1, BS_SOLID, std::int32_t(kBlue), 0, 0}); },
         {0}, {-2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Render(Emf100([&](EmfWriter& w) {
            c.pen(w);
            // Selecting slot 1 makes the case's pen current before the line from (0, 50) to (100,
            // 50).
            w.Select(1).Rec(EMR_MOVETOEX, {0, 50}).Rec(EMR_LINETO, {100, 50});
        }));
        for (int dy : c.inked) EXPECT_TRUE(ColorAt(image, 50, 50 + dy, Ref(kBlue))) << dy;
        for (int dy : c.clear) EXPECT_TRUE(ColorAt(image, 50, 50 + dy, kBackground, 0)) << dy;
    }

    // A dashed pen leaves gaps along its line; a null pen draws nothing.
    const QImage dashed = Render(Emf100([](EmfWriter& w) {
        w.Pen(1, PS_DASH, 0, kBlue).Select(1).Rec(EMR_SETBKMODE, {TRANSPARENT})
            .Rec(EMR_MOVETOEX, {0, 50}).Rec(EMR_LINETO, {100, 50});
    }));
    // Only row 50 is counted. A dashed line over 100 pixels must leave some gaps (fewer than 95
    // inked) yet draw most of its length (more than 50).
    const int inked = Inked(dashed, QRect(0, 50, 100, 1), Ref(kBlue));
    EXPECT_GT(inked, 50);
    EXPECT_LT(inked, 95);
    const QImage none = Render(Emf100([](EmfWriter& w) {
        // The null pen is a stock object chosen through the stock flag, not a table slot. Not a
        // single pixel may change.
        w.Select(STOCK_FLAG | NULL_PEN).Rec(EMR_MOVETOEX, {0, 50}).Rec(EMR_LINETO, {100, 50});
    }));
    EXPECT_EQ(Inked(none, none.rect()), 0);
}

TEST(MetafileDraw, ShapesFillTheirInside)
{
    struct Case {
        const char* name;
        std::function<void(EmfWriter&)> shape;
        QPoint inside, outside;
    };
    // Outside points sit just beyond each curve. (14, 14) is about 50.9 pixels from the ellipse
    // centre, more than its radius of 40, and (11, 11) lies in the round rectangle's cut corner.
    // The pie runs counter-clockwise from (90, 50) to (50, 10), the upper right quarter, and
    // clockwise takes the other three quarters. The chord from (90, 50) to (10, 50) keeps the
    // upper half.
    const Case cases[] = {
        {"ellipse", [](EmfWriter& w) { w.Rec(EMR_ELLIPSE, {10, 10, 90, 90}); }, {50, 50}, {14, 14}},
        {"round rect", [](EmfWriter& w) { w.Rec(EMR_ROUNDRECT, {10, 10, 90, 90, 40, 40}); }, {50, 12}, {11, 11}},
        {"polygon 32", [](EmfWriter& w) { w.Poly(EMR_POLYGON, {{10, 10}, {90, 10}, {10, 90}}); }, {20, 20}, {80, 80}},
        {"polygon 16", [](EmfWriter& w) { w.Poly(EMR_POLYGON16, {{10, 10}, {90, 10}, {10, 90}}); }, {20, 20}, {80, 80}},
        {"polypolygon with a hole (alternate)",
         [](EmfWriter& w) {
             w.PolyPoly(EMR_POLYPOLYGON16, {{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}});
         },
         {20, 20}, {50, 50}},
        {"polypolygon winding fills the hole",
         [](EmfWriter& w) {
             w.Rec(EMR_SETPOLYFILLMODE, {WINDING})
                 .PolyPoly(EMR_POLYPOLYGON, {{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}});
         },
         {50, 50}, {5, 5}},
        {"pie", [](EmfWriter& w) { w.Rec(EMR_PIE, {10, 10, 90, 90, 90, 50, 50, 10}); }, {65, 35}, {35, 65}},
        {"pie clockwise",
         [](EmfWriter& w) { w.Rec(EMR_SETARCDIRECTION, {AD_CLOCKWISE}).Rec(EMR_PIE, {10, 10, 90, 90, 90, 50, 50, 10}); },
         {35, 65}, {65, 35}},
        {"chord", [](EmfWriter& w) { w.Rec(EMR_CHORD, {10, 10, 90, 90, 90, 50, 10, 50}); }, {50, 20}, {50, 70}},
        {"path of beziers and lines",
         [](EmfWriter& w) {
             w.Rec(EMR_BEGINPATH, {}).Rec(EMR_MOVETOEX, {10, 10})
                 .Poly(EMR_POLYBEZIERTO16, {{40, 0}, {60, 0}, {90, 10}}).Rec(EMR_LINETO, {90, 90})
                 .Poly(EMR_POLYLINETO, {{10, 90}}).Rec(EMR_CLOSEFIGURE, {}).Rec(EMR_ENDPATH, {})
                 .Rec(EMR_FILLPATH, {0, 0, 0, 0});
         },
         {50, 50}, {50, 95}},
        // The curve continues the figure from the current position, and the
        // lines continue the curve: one closed hill shape.
        {"curve and lines from the current position",
         [](EmfWriter& w) {
             w.Rec(EMR_BEGINPATH, {}).Rec(EMR_MOVETOEX, {0, 50}).Poly(EMR_POLYBEZIERTO, {{30, 20}, {70, 20}, {100, 50}})
                 .Poly(EMR_POLYLINETO16, {{100, 100}, {0, 100}}).Rec(EMR_CLOSEFIGURE, {}).Rec(EMR_ENDPATH, {})
                 .Rec(EMR_FILLPATH, {0, 0, 0, 0});
         },
         {5, 60}, {50, 20}},
        {"arc continued from the current position",
         [](EmfWriter& w) {
             w.Rec(EMR_BEGINPATH, {}).Rec(EMR_MOVETOEX, {0, 100}).Rec(EMR_ARCTO, {0, 0, 100, 100, 0, 50, 100, 50})
                 .Rec(EMR_LINETO, {100, 100}).Rec(EMR_ENDPATH, {}).Rec(EMR_FILLPATH, {0, 0, 0, 0});
         },
         {5, 90}, {5, 5}},
        {"aborted path draws nothing",
         [](EmfWriter& w) {
             w.Rec(EMR_BEGINPATH, {}).Rec(EMR_RECTANGLE, {10, 10, 90, 90}).Rec(EMR_ABORTPATH, {})
                 .Rec(EMR_FILLPATH, {0, 0, 0, 0}).Rec(EMR_RECTANGLE, {0, 0, 5, 5});
         },
         {2, 2}, {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Render(Emf100([&](EmfWriter& w) {
            // Each shape is filled with a green brush and no pen, so only the fill and not the
            // outline decides the colour at the checked points.
            w.Brush(1, BS_SOLID, kGreen).Select(1).Select(STOCK_FLAG | NULL_PEN);
            c.shape(w);
        }));
        EXPECT_TRUE(ColorAt(image, c.inside.x(), c.inside.y(), Ref(kGreen)));
        EXPECT_TRUE(ColorAt(image, c.outside.x(), c.outside.y(), kBackground, 0));
    }
}

TEST(MetafileDraw, StrokedPathsAndOpenFigures)
{
    // Stroke only: the outline is drawn, the inside stays clear.
    const QImage stroked = Render(Emf100([](EmfWriter& w) {
        // The rectangle only builds the path. STROKEPATH then draws its outline with the 4-wide
        // blue pen and must not use the green brush.
        w.Pen(1, PS_SOLID, 4, kBlue).Select(1).Brush(2, BS_SOLID, kGreen).Select(2)
            .Rec(EMR_BEGINPATH, {}).Rec(EMR_RECTANGLE, {20, 20, 80, 80}).Rec(EMR_ENDPATH, {})
            .Rec(EMR_STROKEPATH, {0, 0, 0, 0});
    }));
    EXPECT_TRUE(ColorAt(stroked, 20, 50, Ref(kBlue)));
    EXPECT_TRUE(ColorAt(stroked, 50, 50, kBackground, 0));
    // Open figures never fill, whatever brush is selected.
    const QImage open = Render(Emf100([](EmfWriter& w) {
        // A polyline, a bezier and an arc each leave their figure open.
        w.Pen(1, PS_SOLID, 2, kBlue).Select(1).Brush(2, BS_SOLID, kGreen).Select(2)
            .Poly(EMR_POLYLINE16, {{10, 10}, {90, 10}, {90, 90}})
            .Poly(EMR_POLYBEZIER, {{10, 20}, {30, 90}, {60, 90}, {80, 20}})
            .Rec(EMR_ARC, {10, 10, 90, 90, 90, 50, 10, 50});
    }));
    EXPECT_TRUE(ColorAt(open, 50, 10, Ref(kBlue)));
    EXPECT_TRUE(ColorAt(open, 90, 50, Ref(kBlue)));
    // No green may appear anywhere. A tolerance of 30 keeps blue pen pixels antialiased against
    // the background from counting as green.
    EXPECT_EQ(Inked(open, open.rect(), Ref(kGreen), 30), 0);
}

TEST(MetafileDraw, HatchedBrushShowsBothColours)
{
    // The hatch lines are red in both modes. Between them, opaque mode paints the background
    // colour and transparent mode leaves the picture's background.
    for (int mode : {OPAQUE, TRANSPARENT}) {
        SCOPED_TRACE(mode);
        const QImage image = Render(Emf100([&](EmfWriter& w) {
            w.Rec(EMR_SETBKMODE, {mode}).Rec(EMR_SETBKCOLOR, {std::int32_t(kYellow)})
                .Brush(1, BS_HATCHED, kRed, HS_CROSS).Select(1).Select(STOCK_FLAG | NULL_PEN)
                .Rect(0, 0, 100, 100);
        }));
        const QRect box(10, 10, 40, 40);
        EXPECT_GT(Inked(image, box, Ref(kRed)), 100);
        // The 40 by 40 box holds 1600 pixels. Over 400 of them must show the between colour, so
        // the hatch does not cover the area solidly.
        const int between = Inked(image, box, mode == OPAQUE ? Ref(kYellow) : kBackground);
        EXPECT_GT(between, 400);
    }
}

TEST(MetafileDraw, PatternBrushAndPatternBlits)
{
    // A 2x2 checker tile as a DIB pattern brush.
    const std::string tile = MakeDib(2, 2, 24, {}, {B("\0\0\xff\xff\xff\xff"), B("\xff\xff\xff\0\0\xff")});
    // The payload after type and size is six 32-bit fields. The info offset of 32 counts those 24
    // bytes plus the 8-byte record head. The bits follow the 40-byte DIB header at 32 + 40 = 72,
    // and their size is the tile minus that header.
    Bytes brush;
    brush.U32(1).U32(DIB_RGB_COLORS).U32(32).U32(40).U32(72).U32(std::uint32_t(tile.size() - 40)).Raw(tile);
    const QImage image = Render(Emf100([&](EmfWriter& w) {
        // Each quadrant gets a different blit: a pattern copy top left, black bottom right, white
        // top right, and the last raster operation code bottom left.
        w.Raw(EMR_CREATEDIBPATTERNBRUSHPT, brush.Str()).Select(1).PatBlt(0, 0, 50, 50, PATCOPY)
            .PatBlt(50, 50, 50, 50, BLACKNESS).PatBlt(50, 0, 50, 50, WHITENESS).PatBlt(0, 50, 50, 50, 0x00AA0029);
    }));
    // The checker tile repeats across the 2500-pixel quadrant. More than 1000 pixels each of red
    // and white means both cells of the tile show.
    EXPECT_GT(Inked(image, QRect(0, 0, 50, 50), Ref(kRed), 30), 1000);
    EXPECT_GT(Inked(image, QRect(0, 0, 50, 50), QColor(Qt::white), 30), 1000);
    EXPECT_TRUE(ColorAt(image, 75, 75, Qt::black, 0));
    EXPECT_TRUE(ColorAt(image, 75, 25, Qt::white, 0));
    // The test expects the quadrant blitted with the last code to remain the untouched background.
    EXPECT_TRUE(ColorAt(image, 25, 75, kBackground, 0));
}

TEST(MetafileDraw, Rop2Modes)
{
    struct Case {
        int rop;
        QColor expected;
    };
    // A red pen's rectangle over the background (40, 90, 160).
    const Case cases[] = {
        {R2_COPYPEN, QColor(255, 0, 0)},
        {R2_NOT, QColor(255 - 40, 255 - 90, 255 - 160)},
        {R2_XORPEN, QColor(255 ^ 40, 90, 160)},
        {R2_NOP, kBackground},
        {R2_BLACK, Qt::black},
        {R2_WHITE, Qt::white},
        {R2_MASKPEN, QColor(255 & 40, 0, 0)},
        {R2_MERGEPEN, QColor(255, 90, 160)},
    };
    // Expected colours follow bitwise operations on the background (40, 90, 160) with red (255, 0,
    // 0). XOR gives 255 ^ 40 = 215 in red and keeps the other channels. AND gives 40, 0, 0. OR
    // gives 255, 90, 160. NOT inverts the background and ignores the pen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        const QImage image = Render(Emf100([&](EmfWriter& w) {
            w.Rec(EMR_SETROP2, {c.rop}).Brush(1, BS_SOLID, kRed).Select(1).Select(STOCK_FLAG | NULL_PEN)
                .Rect(20, 20, 80, 80);
        }));
        // The tolerance of 2 allows rounding only, so a mode mapped to a near but different blend
        // would fail.
        EXPECT_TRUE(ColorAt(image, 50, 50, c.expected, 2));
        EXPECT_TRUE(ColorAt(image, 10, 10, kBackground, 0));
    }
}

TEST(MetafileDraw, SaveAndRestoreState)
{
    // RESTOREDC -2 returns past both saves, to the red brush without the 1000 translate, so the
    // first square is red and on screen. The next three saves are then undone by the absolute
    // restore to 1, the first of them, which again has red selected. The final -1 finds the stack
    // empty.
    const QImage image = Render(Emf100([](EmfWriter& w) {
        w.Brush(1, BS_SOLID, kRed).Brush(2, BS_SOLID, kBlue).Select(1).Select(STOCK_FLAG | NULL_PEN)
            .Rec(EMR_SAVEDC, {})
            .Select(2).Rec(EMR_SAVEDC, {})
            .Xform(EMR_SETWORLDTRANSFORM, 1, 0, 0, 1, 1000, 1000)
            .Rec(EMR_RESTOREDC, {-2})       // back past both saves: red, no transform
            .Rect(0, 0, 50, 50)
            .Rec(EMR_SAVEDC, {}).Select(2).Rec(EMR_SAVEDC, {}).Rec(EMR_SAVEDC, {})
            .Rec(EMR_RESTOREDC, {1})        // absolute: the first save, red again
            .Rect(50, 50, 100, 100)
            .Rec(EMR_RESTOREDC, {-1});      // nothing left to restore: ignored
    }));
    EXPECT_TRUE(ColorAt(image, 25, 25, Ref(kRed)));
    EXPECT_TRUE(ColorAt(image, 75, 75, Ref(kRed)));
}

TEST(MetafileDraw, TextUsesFontColourAndAlignment)
{
    struct Case {
        const char* name;
        std::uint32_t align;
        QRect inked, clear;
    };
    // The reference point is (50, 50). Left-top text grows right and down. TA_RIGHT ends the text
    // at x 50. TA_BASELINE puts the glyphs above y 50. Bottom centre centres them on x 50 above y
    // 50. Each clear box stays two or more pixels off the reference point.
    const Case cases[] = {
        {"left top", 0, QRect(50, 50, 40, 30), QRect(0, 0, 48, 100)},
        {"right", TA_RIGHT, QRect(0, 50, 50, 30), QRect(52, 0, 48, 100)},
        {"baseline", TA_BASELINE, QRect(50, 20, 40, 30), QRect(0, 55, 100, 45)},
        {"bottom centre", TA_BOTTOM | TA_CENTER, QRect(20, 20, 60, 30), QRect(0, 52, 100, 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Render(Emf100([&](EmfWriter& w) {
            w.Font(1, -24, u"Arial", 700).Select(1).Rec(EMR_SETTEXTCOLOR, {std::int32_t(kRed)})
                .Rec(EMR_SETBKMODE, {TRANSPARENT}).Rec(EMR_SETTEXTALIGN, {std::int32_t(c.align)}).TextW(50, 50, u"HH");
        }));
        // More than 20 red pixels in the box where the glyphs belong, and not one inked pixel in
        // the clear box.
        EXPECT_GT(Inked(image, c.inked, Ref(kRed), 60), 20);
        EXPECT_EQ(Inked(image, c.clear), 0);
    }
}

TEST(MetafileDraw, TextBackgroundAndAdvances)
{
    // Opaque mode fills the text cell with the background colour.
    const QImage opaque = Render(Emf100([](EmfWriter& w) {
        w.Font(1, -20, u"Arial").Select(1).Rec(EMR_SETBKMODE, {OPAQUE}).Rec(EMR_SETBKCOLOR, {std::int32_t(kYellow)})
            .TextW(10, 10, u"i");
    }));
    // A thin glyph in opaque mode still has its whole cell painted, so over 20 yellow pixels fill
    // the 10 by 20 box.
    EXPECT_GT(Inked(opaque, QRect(10, 10, 10, 20), Ref(kYellow), 30), 20);
    // ETO_OPAQUE fills its rectangle even without text.
    const QImage box = Render(Emf100([](EmfWriter& w) {
        // The string is empty, so only the opaque rectangle 60..90 can paint green.
        w.Rec(EMR_SETBKCOLOR, {std::int32_t(kGreen)}).TextW(0, 0, u"", ETO_OPAQUE, {}, 60, 60, 90, 90);
    }));
    EXPECT_TRUE(ColorAt(box, 75, 75, Ref(kGreen)));
    EXPECT_TRUE(ColorAt(box, 50, 50, kBackground, 0));
    // Advances place each character: wide gaps put the second glyph far right.
    const QImage spaced = Render(Emf100([](EmfWriter& w) {
        // Advances of 80 and 10 put the first glyph at x 5 and the second at 5 + 80 = 85. The band
        // 25..74 in between must stay empty.
        w.Font(1, -16, u"Arial").Select(1).Rec(EMR_SETBKMODE, {TRANSPARENT}).TextW(5, 40, u"II", 0, {80, 10});
    }));
    EXPECT_GT(Inked(spaced, QRect(0, 35, 20, 30)), 5);
    EXPECT_GT(Inked(spaced, QRect(80, 35, 20, 30)), 5);
    EXPECT_EQ(Inked(spaced, QRect(25, 0, 50, 100)), 0);
    // ETO_CLIPPED keeps glyphs inside the rectangle.
    const QImage clipped = Render(Emf100([](EmfWriter& w) {
        // Four wide glyphs at size 40 run well past x 30, so ink beyond column 30 would mean the
        // clip rectangle was ignored.
        w.Font(1, -40, u"Arial").Select(1).Rec(EMR_SETBKMODE, {TRANSPARENT})
            .TextW(10, 10, u"MMMM", ETO_CLIPPED, {}, 0, 0, 30, 100);
    }));
    EXPECT_GT(Inked(clipped, QRect(0, 0, 30, 100)), 20);
    EXPECT_EQ(Inked(clipped, QRect(31, 0, 69, 100)), 0);
}

TEST(MetafileDraw, UnderlineSitsUnderTheBaseline)
{
    // Both renderings write the same underscores at baseline 50. Only the first font asks for
    // underlining.
    const QImage image = Render(Emf100([](EmfWriter& w) {
        w.Font(1, -20, u"Arial", 400, 0, 1, false, true).Select(1).Rec(EMR_SETBKMODE, {TRANSPARENT})
            .Rec(EMR_SETTEXTALIGN, {TA_BASELINE}).TextW(10, 50, u"____ ____");
    }));
    const QImage plain = Render(Emf100([](EmfWriter& w) {
        w.Font(1, -20, u"Arial").Select(1).Rec(EMR_SETBKMODE, {TRANSPARENT}).Rec(EMR_SETTEXTALIGN, {TA_BASELINE})
            .TextW(10, 50, u"____ ____");
    }));
    // The gap between the two words is bridged by the underline, just below
    // the baseline, and nothing is drawn far below it.
    int bridged = 0;
    for (int x = 10; x < 95; ++x) {
        // A column counts when the plain text has no ink there (the space between the words) but
        // the underlined text has ink just below the baseline. More than two such columns means
        // the underline bridges the gap.
        if (Inked(plain, QRect(x, 40, 1, 20)) == 0 && Inked(image, QRect(x, 50, 1, 6)) > 0) ++bridged;
    }
    EXPECT_GT(bridged, 2);
    EXPECT_EQ(Inked(image, QRect(0, 60, 100, 40)), 0);
}

TEST(MetafileDraw, RotatedTextFollowsEscapement)
{
    // 90 degrees counter-clockwise: the text runs upward from the reference point.
    const QImage image = Render(Emf100([](EmfWriter& w) {
        // An escapement of 900 tenths of a degree turns the baseline upward from (50, 90), so the
        // glyph tops point left of x 50.
        w.Font(1, -16, u"Arial", 400, 900).Select(1).Rec(EMR_SETBKMODE, {TRANSPARENT})
            .Rec(EMR_SETTEXTALIGN, {TA_BASELINE}).TextW(50, 90, u"HHHHH");
    }));
    // Ink must lie in the band x 35..50 above the start point, and nothing right of x 55.
    EXPECT_GT(Inked(image, QRect(35, 30, 16, 60)), 40);
    EXPECT_EQ(Inked(image, QRect(55, 0, 45, 100)), 0);
}

TEST(MetafileDraw, JapaneseTextInBothKinds)
{
    // "ゴシック" in UTF-16 (EMF) and in Shift-JIS bytes (WMF) render the same
    // glyphs: the WMF bytes are decoded, not drawn as Latin-1.
    const std::u16string text = u"ゴシック";
    // The WMF strings are Shift-JIS, and the face name below is passed as bytes in the same
    // encoding.
    const std::string sjis = "\x83\x53\x83\x56\x83\x62\x83\x4e";
    const std::string utf8 = "ゴシック";
    const QImage emf = Render(EmfExact100([&](EmfWriter& w) {
        w.Font(1, -20, u"ＭＳ ゴシック", 400, 0, 128).Select(1).Rec(EMR_SETBKMODE, {TRANSPARENT}).TextW(5, 30, text);
    }));
    // Each WMF rendering uses its own font slot 0 and the same position and height as the EMF
    // text, so identical decoding gives identical pixels.
    const auto wmf = [&](const std::string& bytes, std::uint8_t charset, const std::string& face) {
        return Render(Wmf100([&](WmfWriter& w) {
            w.Font(-20, face, charset).Select(0).Rec(META_SETBKMODE, {TRANSPARENT}).TextOut(5, 30, bytes);
        }));
    };
    const std::string faceSjis = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
    EXPECT_GT(Inked(emf, emf.rect()), 100);
    // With charset 128 the bytes must be decoded to the same characters as the UTF-16 text, with
    // exactly zero differing pixels.
    EXPECT_EQ(Differences(emf, wmf(sjis, 128, faceSjis)), 0);
    EXPECT_EQ(Differences(emf, wmf(sjis, 0, faceSjis)), 0);  // not UTF-8: the system code page
    EXPECT_EQ(Differences(emf, wmf(utf8, 0, faceSjis)), 0);  // valid UTF-8 is taken as such
    // Drawn as Latin-1 bytes it would differ.
    EXPECT_GT(Differences(emf, wmf(sjis, 0, "Arial")), 100);
}

TEST(MetafileDraw, DibsOfEveryDepthAndRowOrder)
{
    // 2x2 pixels: top row red, green; bottom row blue, yellow.
    struct Case {
        const char* name;
        int bpp;
        std::vector<std::uint32_t> palette;
        std::vector<std::string> rows;  // top first
        std::uint32_t compression = BI_RGB;
        std::vector<std::uint32_t> masks = {};
    };
    const std::vector<std::uint32_t> pal = {kRed, kGreen, kBlue, kYellow};
    // Five bits per channel with red highest. Red 255 gives 255 >> 3 = 31, shifted to 31 << 10 =
    // 0x7C00, stored low byte first.
    const auto rgb16 = [](int r, int g, int b) {  // 5-5-5
        const std::uint16_t v = std::uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        return std::string{char(v & 0xFF), char(v >> 8)};
    };
    // Green keeps six bits, 255 >> 2 = 63, so full red, green and blue give 0xF800, 0x07E0 and
    // 0x001F, the masks the bitfields case passes.
    const auto rgb565 = [](int r, int g, int b) {
        const std::uint16_t v = std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        return std::string{char(v & 0xFF), char(v >> 8)};
    };
    const Case cases[] = {
        {"1 bit", 1, {kRed, kBlue}, {B("\x40"), B("\x80")}},  // 0 1 / 1 0 -> red blue / blue red
        {"4 bit", 4, pal, {B("\x01"), B("\x23")}},
        {"8 bit", 8, pal, {B("\0\1"), B("\2\3")}},
        {"16 bit 555", 16, {}, {rgb16(255, 0, 0) + rgb16(0, 255, 0), rgb16(0, 0, 255) + rgb16(255, 255, 0)}},
        {"16 bit 565 bitfields", 16, {}, {rgb565(255, 0, 0) + rgb565(0, 255, 0), rgb565(0, 0, 255) + rgb565(255, 255, 0)},
         BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        {"24 bit", 24, {}, {std::string("\0\0\xff\0\xff\0", 6), std::string("\xff\0\0\0\xff\xff", 6)}},
        {"32 bit", 32, {}, {std::string("\0\0\xff\0\0\xff\0\0", 8), std::string("\xff\0\0\0\0\xff\xff\0", 8)}},
    };
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? " top-down" : " bottom-up"));
            // A negative height asks for a top-down DIB, so the same rows written top first must
            // give the same picture in both orders.
            const std::string dib = MakeDib(2, topDown ? -2 : 2, c.bpp, c.palette, c.rows, c.compression, c.masks);
            const std::size_t info = DibInfoSize(int(c.palette.size()), int(c.masks.size()));
            // Two source pixels stretched to 80 make each cell 40 pixels wide. The cells' centres
            // fall at 30 and 70 on each axis.
            const QImage image = Render(Emf100([&](EmfWriter& w) { w.StretchDib(10, 10, 80, 80, 2, 2, dib, info); }));
            const bool oneBit = c.bpp == 1;
            EXPECT_TRUE(ColorAt(image, 30, 30, Ref(kRed)));
            // The 1-bit case has only red and blue in its palette, so its right column swaps to
            // blue over red.
            EXPECT_TRUE(ColorAt(image, 70, 30, Ref(oneBit ? kBlue : kGreen)));
            EXPECT_TRUE(ColorAt(image, 30, 70, Ref(kBlue)));
            EXPECT_TRUE(ColorAt(image, 70, 70, Ref(oneBit ? kRed : kYellow)));
            EXPECT_TRUE(ColorAt(image, 5, 5, kBackground, 0));
        }
    }
}

TEST(MetafileDraw, DibsThroughWmfAndRasterOps)
{
    // Every pixel of this 2 by 2 bitmap is red, so any placement error shows only at the edges,
    // not at the checked centres.
    const std::string dib = MakeDib(2, 2, 24, {}, {std::string("\0\0\xff\0\0\xff", 6), std::string("\0\0\xff\0\0\xff", 6)});
    const QImage wmf = Render(Wmf100([&](WmfWriter& w) { w.StretchDib(10, 10, 80, 80, 2, 2, dib); }));
    EXPECT_TRUE(ColorAt(wmf, 50, 50, Ref(kRed)));
    EXPECT_TRUE(ColorAt(wmf, 5, 5, kBackground, 0));
    // SRCINVERT xors the red bitmap into the background; NOTSRCCOPY inverts it.
    const QImage xored = Render(Emf100([&](EmfWriter& w) {
        // The left half XORs the red bitmap into the background, giving (215, 90, 160). The right
        // half copies its inverse, giving (0, 255, 255).
        w.StretchDib(0, 0, 50, 100, 2, 2, dib, DibInfoSize(0), SRCINVERT)
            .StretchDib(50, 0, 50, 100, 2, 2, dib, DibInfoSize(0), NOTSRCCOPY);
    }));
    EXPECT_TRUE(ColorAt(xored, 25, 50, QColor(255 ^ 40, 90, 160), 2));
    EXPECT_TRUE(ColorAt(xored, 75, 50, QColor(0, 255, 255), 2));
}

TEST(MetafileDraw, WmfObjectTableReusesTheLowestFreeSlot)
{
    // Slots: pen 0, brush red 1, brush blue 2; deleting 1 frees it, so the
    // green brush lands in slot 1 and selecting 1 selects green.
    const QImage image = Render(Wmf100([](WmfWriter& w) {
        // After Delete(1) the green brush takes slot 1 instead of slot 3. Slot 2 still holds blue,
        // and slot 0 the null pen selected first.
        w.Pen(PS_NULL, 0, 0).Brush(BS_SOLID, kRed).Brush(BS_SOLID, kBlue).Select(0)
            .Delete(1).Brush(BS_SOLID, kGreen)
            .Select(1).Rect(0, 0, 50, 50)
            .Select(2).Rect(50, 50, 100, 100);
    }));
    EXPECT_TRUE(ColorAt(image, 25, 25, Ref(kGreen)));
    EXPECT_TRUE(ColorAt(image, 75, 75, Ref(kBlue)));
}

TEST(MetafileDraw, WmfRecordsMapLikeTheirEnhancedTwins)
{
    // The same picture in both kinds renders the same pixels.
    const QImage emf = Render(EmfExact100([](EmfWriter& w) {
        // The EMF maps 1000 logical units onto 100 pixels, the same scale the WMF window gives.
        w.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {1000, 1000})
            .Rec(EMR_SETVIEWPORTEXTEX, {100, 100})
            .Pen(1, PS_SOLID, 30, kBlue).Select(1).Brush(2, BS_SOLID, kYellow).Select(2)
            .Rec(EMR_ELLIPSE, {100, 100, 500, 500}).Poly(EMR_POLYGON16, {{600, 100}, {900, 100}, {750, 400}})
            .Rec(EMR_INTERSECTCLIPRECT, {0, 500, 1000, 1000}).Rec(EMR_ROUNDRECT, {100, 550, 900, 950, 200, 200});
    }));
    const QImage wmf = Render(Wmf100([](WmfWriter& w) {
        // WMF records list their coordinates in reverse order. The ellipse {500, 500, 100, 100} is
        // bottom, right, top, left. The clip {1000, 1000, 500, 0} is 0, 500 to 1000, 1000. The
        // round rectangle starts with its 200 by 200 corner size.
        w.Window(0, 0, 1000, 1000).Pen(PS_SOLID, 30, kBlue).Select(0).Brush(BS_SOLID, kYellow).Select(1)
            .Rec(META_ELLIPSE, {500, 500, 100, 100}).Rec(META_POLYGON, {3, 600, 100, 900, 100, 750, 400})
            .Rec(META_INTERSECTCLIPRECT, {1000, 1000, 500, 0}).Rec(META_ROUNDRECT, {200, 200, 950, 900, 550, 100});
    }));
    // Exact pixel equality requires both formats to map, clip and fill the same way. EmfExact100
    // keeps the EMF free of the frame's slight scaling.
    EXPECT_EQ(Differences(wmf, emf), 0);
    EXPECT_TRUE(ColorAt(emf, 30, 30, Ref(kYellow)));
}

TEST(MetafileDraw, WmfRegionsClipAndFill)
{
    // A region of two rectangles (one scan each) clips the following fill.
    Bytes region;
    // The header sets the bounds to 0..100. Each of the next two lines adds one scan: 0..30 on
    // both axes, then 70..100.
    region.U16(0).U16(6).U32(0).U16(0).U16(2).U16(4).I16(0).I16(0).I16(100).I16(100);
    region.U16(2).I16(0).I16(30).I16(0).I16(30).U16(2);
    region.U16(2).I16(70).I16(100).I16(70).I16(100).U16(2);
    const QImage image = Render(Wmf100([&](WmfWriter& w) {
        // The region is created first and takes slot 0, so the brush and pen go to slots 1 and 2,
        // and selecting 0 afterwards picks the region as the clip.
        w.Raw(META_CREATEREGION, region.Str()).Brush(BS_SOLID, kRed).Pen(PS_NULL, 0, 0).Select(1).Select(2)
            .Rec(META_SELECTCLIPREGION, {0}).Rect(0, 0, 100, 100);
    }));
    EXPECT_TRUE(ColorAt(image, 15, 15, Ref(kRed)));
    EXPECT_TRUE(ColorAt(image, 85, 85, Ref(kRed)));
    EXPECT_TRUE(ColorAt(image, 50, 50, kBackground, 0));
}

TEST(MetafileDraw, EmfPlusCommentsAreSkippedAndFallbackDrawn)
{
    const QImage image = Render(Emf100([](EmfWriter& w) {
        // Both comments start with the EMF+ tag, and the record type 12345 is unknown to the
        // player. All must be passed over so that only the red fill draws.
        w.Comment(std::string("EMF+\x01\x40\x01\x00\x1c\x00\x00\x00", 12) + std::string(16, '\xff'))
            .FillRect(1, kRed, 10, 10, 50, 50).Comment("EMF+garbage that is no record")
            .Rec(12345, {1, 2, 3});  // unknown record type
    }));
    EXPECT_TRUE(ColorAt(image, 30, 30, Ref(kRed)));
}

TEST(MetafileDraw, EndOfFileStopsPlayback)
{
    EmfWriter w;
    // The EOF record sits before the blue fill.
    w.SizePx(100, 100).FillRect(1, kRed, 0, 0, 50, 50).Rec(EMR_EOF, {0, 16, 20}).FillRect(1, kBlue, 50, 50, 100, 100);
    const QImage image = Render(w.Finish(false));
    EXPECT_TRUE(ColorAt(image, 25, 25, Ref(kRed)));
    // The area after the EOF record stays background, so playback stopped at the EOF record rather
    // than at the file's end.
    EXPECT_TRUE(ColorAt(image, 75, 75, kBackground, 0));
}

TEST(MetafileDraw, FramePlacesThePictureAtTheOrigin)
{
    // Drawing coordinates 1000..1100 in device pixels; the frame starts there.
    EmfWriter w;
    // Frame 26458 hundredths of a millimetre is 26458 × 96 / 2540 ≈ 1000 pixels, and the 2646 span
    // is 100. The drawing at device 1000..1050 is therefore moved to 0..50 in the rendered image.
    w.Bounds(1000, 1000, 1099, 1099).Frame(26458, 26458, 29104, 29104).FillRect(1, kRed, 1000, 1000, 1050, 1050);
    const QImage image = Render(w.Finish());
    EXPECT_EQ(image.size(), QSize(100, 100));
    EXPECT_TRUE(ColorAt(image, 25, 25, Ref(kRed)));
    EXPECT_TRUE(ColorAt(image, 75, 75, kBackground, 0));
    // A 300-dpi reference device is scaled down to 96 dpi.
    EmfWriter hi;
    // The device is 2480 pixels over 210 mm, about 300 dpi. The fill to 156 device pixels becomes
    // 156 × 96 / 300 ≈ 50, and the 2646 frame gives a 100-pixel picture.
    hi.Device(2480, 3508, 210, 297).Frame(0, 0, 2646, 2646).FillRect(1, kRed, 0, 0, 156, 156);
    const QImage scaled = Render(hi.Finish());
    EXPECT_TRUE(ColorAt(scaled, 45, 45, Ref(kRed)));
    // The check points at 45 and 55 sit either side of the scaled edge near 50, so the fill was
    // scaled and not drawn 1:1 at 156.
    EXPECT_TRUE(ColorAt(scaled, 55, 55, kBackground, 0));
}

} // namespace
