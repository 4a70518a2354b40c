// Writes examples/demo.emf and examples/demo.wmf: a 320x240 landscape with
// a banded sky, sun, hills, a little house and the word "Vistrel".
//
//   g++ -std=c++20 -I src -I tests tests/make_demo_metafiles.cpp -o make_demo
//   ./make_demo examples

#include "MetafileWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using namespace mftest;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kBands = 24;

// Blends each of the low three bytes linearly and rounds, so t 0 gives a and t 1 gives b; a
// channel going from 40 to 250 at t 0.5 gives 145. Bits above the third byte are dropped.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t)
{
    auto channel = [&](int shift) {
        const double x = double(a >> shift & 0xFF) * (1 - t) + double(b >> shift & 0xFF) * t;
        return std::uint32_t(std::lround(x)) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

const std::uint32_t kSkyTop = Rgb(40, 70, 150);
const std::uint32_t kSkyBottom = Rgb(250, 190, 140);
const std::uint32_t kSun = Rgb(255, 230, 120);
const std::uint32_t kSunEdge = Rgb(255, 170, 60);
const std::uint32_t kFarHill = Rgb(90, 130, 110);
const std::uint32_t kNearHill = Rgb(60, 120, 60);
const std::uint32_t kWall = Rgb(235, 225, 200);
const std::uint32_t kRoof = Rgb(170, 60, 50);
const std::uint32_t kDark = Rgb(40, 40, 50);

std::string MakeEmf()
{
    EmfWriter w;
    w.SizePx(kWidth, kHeight).Handles(8);
    // The null pen keeps the sky bands free of outlines.
    w.Select(STOCK_FLAG | NULL_PEN);
    for (int i = 0; i < kBands; ++i) {
        // The bands fill the top three quarters, and the + 1 makes neighbours overlap by a row:
        // band 0 spans 0 to 8, band 1 starts at 7, and band 23 ends at 181.
        const int top = kHeight * i / kBands * 3 / 4, bottom = kHeight * (i + 1) / kBands * 3 / 4 + 1;
        // t runs from 0 to 1 over the bands, so the first is kSkyTop and the last kSkyBottom. The
        // stock brush is selected before slot 1 is deleted, so the deleted brush is never the
        // current one.
        w.Brush(1, BS_SOLID, Mix(kSkyTop, kSkyBottom, double(i) / (kBands - 1))).Select(1)
            .Rect(0, top, kWidth, bottom).Select(STOCK_FLAG | WHITE_BRUSH).Delete(1);
    }
    // Sun with a thick soft-orange rim.
    w.Pen(2, PS_SOLID, 4, kSunEdge).Select(2).Brush(1, BS_SOLID, kSun).Select(1).Rec(EMR_ELLIPSE, {220, 40, 280, 100});
    // Both objects are deselected in favour of stock ones before their slots are freed.
    w.Select(STOCK_FLAG | NULL_PEN).Select(STOCK_FLAG | WHITE_BRUSH).Delete(1).Delete(2);
    // Hills as bezier paths.
    w.Brush(1, BS_SOLID, kFarHill).Select(1).Rec(EMR_BEGINPATH, {}).Rec(EMR_MOVETOEX, {0, 170})
        .Poly(EMR_POLYBEZIERTO16, {{80, 110}, {160, 150}, {220, 130}, {260, 120}, {300, 140}, {320, 135}})
        .Poly(EMR_POLYLINETO16, {{320, 240}, {0, 240}}).Rec(EMR_CLOSEFIGURE, {}).Rec(EMR_ENDPATH, {})
        .Rec(EMR_FILLPATH, {0, 0, 0, 0});
    // Same shape of outline with one cubic segment, this time using the 32-bit point records
    // instead of the 16-bit ones above.
    w.Brush(3, BS_SOLID, kNearHill).Select(3).Rec(EMR_BEGINPATH, {}).Rec(EMR_MOVETOEX, {0, 200})
        .Poly(EMR_POLYBEZIERTO, {{100, 150}, {200, 220}, {320, 170}})
        .Poly(EMR_POLYLINETO, {{320, 240}, {0, 240}}).Rec(EMR_CLOSEFIGURE, {}).Rec(EMR_ENDPATH, {})
        .Rec(EMR_FILLPATH, {0, 0, 0, 0});
    // House: wall, roof, a hatched door and a window.
    w.Pen(2, PS_SOLID, 2, kDark).Select(2).Brush(4, BS_SOLID, kWall).Select(4).Rect(40, 150, 110, 205);
    // The roof's base runs from 32 to 118, overhanging the wall's 40 to 110 by 8 on each side,
    // with its apex at (75, 118).
    w.Brush(5, BS_SOLID, kRoof).Select(5).Poly(EMR_POLYGON16, {{32, 152}, {75, 118}, {118, 152}});
    // The background mode is still the default opaque one here, so this background colour fills
    // the gaps between the cross-hatch lines of the door.
    w.Rec(EMR_SETBKCOLOR, {std::int32_t(Rgb(120, 80, 40))}).Brush(6, BS_HATCHED, Rgb(80, 50, 20), HS_CROSS).Select(6)
        .Rect(64, 172, 84, 205);
    w.Brush(7, BS_SOLID, Rgb(150, 200, 240)).Select(7).Rect(88, 160, 104, 176);
    // Two bars through the pane's centre (96, 168), drawn with the dark 2-wide pen that is still
    // selected.
    w.Rec(EMR_MOVETOEX, {96, 160}).Rec(EMR_LINETO, {96, 176}).Rec(EMR_MOVETOEX, {88, 168}).Rec(EMR_LINETO, {104, 168});
    // Title with a shadow.
    w.Font(1, -44, u"DejaVu Sans", 700).Select(1).Rec(EMR_SETBKMODE, {TRANSPARENT})
        .Rec(EMR_SETTEXTALIGN, {TA_CENTER | TA_BASELINE})
        .Rec(EMR_SETTEXTCOLOR, {std::int32_t(Rgb(30, 30, 60))}).TextW(162, 62, u"Vistrel")
        .Rec(EMR_SETTEXTCOLOR, {std::int32_t(Rgb(255, 255, 255))}).TextW(160, 60, u"Vistrel");
    return w.Finish();
}

std::string MakeWmf()
{
    // Placeable, 1440 units per inch: the 320x240 picture is 4800x3600 units.
    constexpr int k = 15;
    WmfWriter w;
    // The placeable bounds and the window share the 4800 by 3600 extent, so each logical unit maps
    // straight onto a placeable unit.
    w.Placeable(0, 0, kWidth * k, kHeight * k, 1440).Objects(6);
    w.Window(0, 0, kWidth * k, kHeight * k);
    // WMF objects take the lowest free table slot, so the numbers passed to Select follow creation
    // and deletion; the null pen stays in slot 0 throughout.
    w.Pen(PS_NULL, 0, 0).Select(0);  // slot 0
    for (int i = 0; i < kBands; ++i) {
        const int top = kHeight * i / kBands * 3 / 4, bottom = kHeight * (i + 1) / kBands * 3 / 4 + 1;
        w.Brush(BS_SOLID, Mix(kSkyTop, kSkyBottom, double(i) / (kBands - 1))).Select(1)
            .Rect(0, std::int16_t(top * k), kWidth * k, std::int16_t(bottom * k)).Delete(1);
    }
    w.Pen(PS_SOLID, 4 * k, kSunEdge).Select(1).Brush(BS_SOLID, kSun).Select(2)
        .Rec(META_ELLIPSE, {100 * k, 280 * k, 40 * k, 220 * k}).Select(0).Delete(1).Delete(2);
    // Builds META_POLYGON parameters: the point count, then each x and y scaled by k, with every
    // word narrowed to 16 bits; the largest value, 320 * 15 = 4800, fits.
    auto polygon = [&](std::initializer_list<std::pair<int, int>> pts) {
        std::vector<std::int32_t> words{std::int32_t(pts.size())};
        for (auto [x, y] : pts) {
            words.push_back(x * k);
            words.push_back(y * k);
        }
        Bytes b;
        for (std::int32_t v : words) b.I16(std::int16_t(v));
        w.Raw(META_POLYGON, b.Str());
    };
    w.Brush(BS_SOLID, kFarHill).Select(1);
    // Straight segments stand in for the EMF's bezier outlines.
    polygon({{0, 170}, {40, 150}, {90, 138}, {140, 140}, {190, 135}, {240, 128}, {280, 130}, {320, 135}, {320, 240}, {0, 240}});
    w.Delete(1).Brush(BS_SOLID, kNearHill).Select(1);
    polygon({{0, 200}, {60, 185}, {120, 182}, {180, 188}, {250, 185}, {320, 170}, {320, 240}, {0, 240}});
    w.Delete(1);
    w.Pen(PS_SOLID, 2 * k, kDark).Select(1).Brush(BS_SOLID, kWall).Select(2).Rect(40 * k, 150 * k, 110 * k, 205 * k);
    w.Delete(2).Brush(BS_SOLID, kRoof).Select(2);
    polygon({{32, 152}, {75, 118}, {118, 152}});
    w.Delete(2).Rec(META_SETBKCOLOR, {WmfWriter::Lo(Rgb(120, 80, 40)), WmfWriter::Hi(Rgb(120, 80, 40))})
        .Brush(BS_HATCHED, Rgb(80, 50, 20), HS_CROSS).Select(2).Rect(64 * k, 172 * k, 84 * k, 205 * k);
    w.Delete(2).Brush(BS_SOLID, Rgb(150, 200, 240)).Select(2).Rect(88 * k, 160 * k, 104 * k, 176 * k);
    // WMF MoveTo and LineTo take y before x, so these are the same crossbars through (96, 168) as
    // in the EMF.
    w.Rec(META_MOVETO, {160 * k, 96 * k}).Rec(META_LINETO, {176 * k, 96 * k})
        .Rec(META_MOVETO, {168 * k, 88 * k}).Rec(META_LINETO, {168 * k, 104 * k});
    // Slots 0 to 2 still hold the null pen, the dark pen and the window brush, so the font is
    // created in slot 3.
    w.Font(-44 * k, "DejaVu Sans", 0, 700).Select(3).Rec(META_SETBKMODE, {TRANSPARENT})
        .Rec(META_SETTEXTALIGN, {TA_CENTER | TA_BASELINE})
        .Rec(META_SETTEXTCOLOR, {WmfWriter::Lo(Rgb(30, 30, 60)), WmfWriter::Hi(Rgb(30, 30, 60))})
        .TextOut(162 * k, 62 * k, "Vistrel")
        .Rec(META_SETTEXTCOLOR, {WmfWriter::Lo(Rgb(255, 255, 255)), WmfWriter::Hi(Rgb(255, 255, 255))})
        .TextOut(160 * k, 60 * k, "Vistrel");
    return w.Finish();
}

// Returns false when the file could not be opened or written.
bool Save(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "examples";
    // The || stops after a failed demo.emf, so demo.wmf is not attempted then; the folder must
    // already exist.
    if (!Save(dir + "/demo.emf", MakeEmf()) || !Save(dir + "/demo.wmf", MakeWmf())) {
        std::fprintf(stderr, "cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
