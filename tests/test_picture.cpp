// The picture object and its decoders: choice by extension, the three
// kinds of load error, every JPEG kind, icons, bitmaps, and bombs.
#include "PictureFixtures.h"
#include "TestSupport.h"

#include "MetafileWriter.h"

#include "platform/Clipboard.h"
#include "platform/Errors.h"
#include "platform/Picture.h"
#include "platform/PicturePreview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

using platform::Picture;
using platform::PictureKind;

namespace {

// Returns the text of the platform::Error that LoadFromFile throws, or an empty string when the
// load returns normally. Exceptions of any other type are not caught here and reach the test.
std::string LoadError(Picture& picture, const std::string& path)
{
    try {
        picture.LoadFromFile(path);
    } catch (const platform::Error& e) {
        return e.what();
    }
    return "";
}

// Colour at a point is close to the expected one (JPEG is lossy).
::testing::AssertionResult Near(const QImage& image, int x, int y, QColor expected, int tolerance = 40)
{
    const QColor c = image.pixelColor(x, y);
    // Each channel is compared on its own, so the default tolerance of 40 lets red, green and blue
    // each drift by up to 40, and alpha is not compared. Callers pass 0 for lossless formats to
    // demand an exact match.
    if (std::abs(c.red() - expected.red()) <= tolerance && std::abs(c.green() - expected.green()) <= tolerance &&
        std::abs(c.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << c.name().toStdString() << ", want "
                                         << expected.name().toStdString();
}

} // namespace

TEST(Picture, ExtensionChoosesTheKindWithoutRegardToCase)
{
    TempDir dir;
    const QImage pattern = PatternImage(30, 20);
    // Each file encodes the same 30 × 20 pattern under a name whose extension differs in case or
    // spelling. The picture must report the kind that matches the extension and the pattern's
    // size.
    struct Case {
        const char* name;
        std::string bytes;
        PictureKind kind;
    } cases[] = {
        {"a.BMP", Encoded(pattern, "bmp"), PictureKind::Bitmap},
        {"b.Jpg", MakeJpeg(pattern), PictureKind::Jpeg},
        {"c.jpeg", MakeJpeg(pattern), PictureKind::Jpeg},
        {"d.ico", MakeIco({{pattern, true}}), PictureKind::Icon},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.Path(c.name), c.bytes);
        Picture picture;
        picture.LoadFromFile(dir.Path(c.name));
        EXPECT_EQ(picture.Kind(), c.kind) << c.name;
        EXPECT_EQ(picture.Width(), 30) << c.name;
        EXPECT_EQ(picture.Height(), 20) << c.name;
    }
}

TEST(Picture, LoadErrorsCarryTheirMessagesAndKeepTheHeldPicture)
{
    TempDir dir;
    WriteBytes(dir.Path("good.bmp"), Encoded(PatternImage(30, 20), "bmp"));
    WriteBytes(dir.Path("x.png"), Encoded(PatternImage(4, 4), "png"));
    WriteBytes(dir.Path("noext"), "x");
    WriteBytes(dir.Path("bad.bmp"), "BMnot really a bitmap");
    WriteBytes(dir.Path("text.bmp"), "hello");
    WriteBytes(dir.Path("bad.ico"), std::string("\0\0\1\0\1\0", 6) + std::string(16, '\xff'));
    WriteBytes(dir.Path("bad.jpg"), "not a jpeg at all");
    WriteBytes(dir.Path("bad.emf"), "not a metafile");
    WriteBytes(dir.Path("empty.jpg"), "");
    // folder.d/inside has a dot only in its directory name. The extension is therefore taken from
    // the file name alone and reported empty, as it is for noext.
    QDir().mkpath(QString::fromStdString(dir.Path("folder.d")));
    WriteBytes(dir.Path("folder.d/inside"), "x");
    // Each case is tried on a picture that already holds good.bmp. The checks after the load show
    // that the failure left that 30 × 20 bitmap in place, down to the exact red at 2,15.
    const struct {
        std::string name;
        std::string message; // a trailing '*' matches any rest
    } cases[] = {
        {"x.png", "拡張子 .png の画像形式は処理できません"},
        {"y.gif", "拡張子 .gif の画像形式は処理できません"},
        {"noext", "拡張子 . の画像形式は処理できません"},
        {"folder.d/inside", "拡張子 . の画像形式は処理できません"},
        {"missing.jpg", "ファイル " + dir.Path("missing.jpg") + " は開けません"},
        {"bad.bmp", "ビットマップイメージが不正です"},
        {"text.bmp", "ビットマップイメージが不正です"},
        {"bad.ico", "アイコンイメージが不正です"},
        {"bad.jpg", "JPEG エラー #*"},
        {"empty.jpg", "JPEG エラー #*"},
        {"bad.emf", "メタファイルが不正です"},
    };
    // y.gif and missing.jpg are never written. y.gif must be refused for its extension before any
    // open is tried, and missing.jpg has a handled extension, so it fails only at opening, with
    // its full path in the message.
    for (const auto& c : cases) {
        Picture picture;
        picture.LoadFromFile(dir.Path("good.bmp"));
        const std::string message = LoadError(picture, dir.Path(c.name));
        // Messages ending in '*' are compared only up to the star, so the JPEG cases accept
        // whatever error number follows the '#'.
        if (c.message.back() == '*') {
            EXPECT_EQ(message.substr(0, c.message.size() - 1), c.message.substr(0, c.message.size() - 1)) << c.name;
        } else {
            EXPECT_EQ(message, c.message) << c.name;
        }
        EXPECT_EQ(picture.Kind(), PictureKind::Bitmap) << c.name;
        EXPECT_EQ(picture.Width(), 30) << c.name;
        EXPECT_TRUE(Near(picture.Image(), 2, 15, Qt::red, 0)) << c.name;
    }
}

// One row of the JPEG table. The name becomes the suffix of the test instance, and the options go
// to MakeJpeg.
struct JpegKind {
    const char* name;
    JpegOptions options;
};

class JpegKinds : public ::testing::TestWithParam<JpegKind> {};

TEST_P(JpegKinds, DecodeToTheRightColours)
{
    const JpegKind& k = GetParam();
    TempDir dir;
    WriteBytes(dir.Path("p.jpg"), MakeJpeg(PatternImage(64, 48), k.options));
    Picture picture;
    picture.LoadFromFile(dir.Path("p.jpg"));
    ASSERT_EQ(picture.Width(), 64);
    ASSERT_EQ(picture.Height(), 48);
    const QImage& image = picture.Image();
    // A grey JPEG keeps only luminance, so red and blue are expected as 76 and 29, their luma
    // under the usual 0.299 and 0.114 weights (0.299 × 255 ≈ 76, 0.114 × 255 ≈ 29). The green bar
    // is not checked in this branch.
    if (k.options.colour == JpegOptions::Gray) {
        EXPECT_TRUE(Near(image, 10, 30, QColor(76, 76, 76)));
        EXPECT_TRUE(Near(image, 50, 30, QColor(29, 29, 29)));
    } else {
        // Colour kinds are checked at three spots where the pattern is expected to hold red, blue
        // and green, within the lossy tolerance of 40.
        EXPECT_TRUE(Near(image, 10, 30, Qt::red));
        EXPECT_TRUE(Near(image, 50, 30, Qt::blue));
        EXPECT_TRUE(Near(image, 30, 3, Qt::green));
    }
}

// Six encodings are tested. The braced lists fill JpegOptions in member order with colour first,
// and baseline uses the defaults. The lambda names each instance after its row, for example
// Table/JpegKinds.DecodeToTheRightColours/cmyk.
INSTANTIATE_TEST_SUITE_P(Table, JpegKinds,
    ::testing::Values(JpegKind{"baseline", {}}, JpegKind{"progressive", {JpegOptions::Rgb, true}},
                      JpegKind{"arithmetic", {JpegOptions::Rgb, false, true}},
                      JpegKind{"gray", {JpegOptions::Gray}}, JpegKind{"cmyk", {JpegOptions::Cmyk}},
                      JpegKind{"adobe_cmyk", {JpegOptions::AdobeCmyk}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg, FileCutShortShowsWhatWasDecoded)
{
    TempDir dir;
    const std::string whole = MakeJpeg(PatternImage(640, 480));
    // cut.jpg keeps the first two thirds of the bytes, and junk.jpg has three stray bytes inserted
    // right after the two-byte start marker. Both must load with no error, at full width, with red
    // decoded at 100,140.
    WriteBytes(dir.Path("cut.jpg"), whole.substr(0, whole.size() * 2 / 3));
    WriteBytes(dir.Path("junk.jpg"), whole.substr(0, 2) + std::string("\x00\x13\x37", 3) + whole.substr(2));
    for (const char* name : {"cut.jpg", "junk.jpg"}) {
        Picture picture;
        EXPECT_EQ(LoadError(picture, dir.Path(name)), "") << name;
        EXPECT_EQ(picture.Width(), 640) << name;
        EXPECT_TRUE(Near(picture.Image(), 100, 140, Qt::red)) << name;
    }
}

TEST(Jpeg, ExifOrientationStandsThePictureUpright)
{
    struct Case {
        int orientation;
        int width, height;
        QPoint greenAt; // where the top bar ends up
    } cases[] = {
        {1, 64, 48, {32, 2}}, {3, 64, 48, {32, 45}}, {6, 48, 64, {45, 32}}, {8, 48, 64, {2, 32}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        JpegOptions options;
        options.exifOrientation = c.orientation;
        WriteBytes(dir.Path("o.jpg"), MakeJpeg(PatternImage(64, 48), options));
        Picture picture;
        picture.LoadFromFile(dir.Path("o.jpg"));
        EXPECT_EQ(picture.Width(), c.width) << c.orientation;
        EXPECT_EQ(picture.Height(), c.height) << c.orientation;
        EXPECT_TRUE(Near(picture.Image(), c.greenAt.x(), c.greenAt.y(), Qt::green)) << c.orientation;
    }
}

TEST(Bitmap, PaletteBitmapKeepsItsColourTable)
{
    TempDir dir;
    // The bitmap is written from an indexed image. The decoder must keep Format_Indexed8 and its
    // colour table, and the exact red at 2,6 shows that the indices map back to the right entries.
    const QImage indexed = PatternImage(16, 8).convertToFormat(QImage::Format_Indexed8);
    WriteBytes(dir.Path("p.bmp"), Encoded(indexed, "bmp"));
    Picture picture;
    picture.LoadFromFile(dir.Path("p.bmp"));
    EXPECT_EQ(picture.Image().format(), QImage::Format_Indexed8);
    EXPECT_GE(picture.Image().colorCount(), 3);
    EXPECT_TRUE(Near(picture.Image(), 2, 6, Qt::red, 0));
}

TEST(Bitmap, HeaderClaimingTooManyPixelsFailsWithoutAllocating)
{
    // A 100000 × 100000 24-bit header with no pixel data behind it.
    std::string bmp = "BM";
    // These writers emit values little-endian, low byte first: four bytes for u32 and two for u16,
    // as the bitmap header stores them.
    auto u32 = [&bmp](std::uint32_t v) { for (int i = 0; i < 4; ++i) bmp.push_back(char(v >> (8 * i))); };
    auto u16 = [&bmp](unsigned v) { bmp.push_back(char(v)); bmp.push_back(char(v >> 8)); };
    // File header: total size 70 (54 header bytes plus the 16 below), a zero reserved field and
    // pixel data at offset 54. Info header: size 40, width and height 100000, one plane, 24 bits,
    // no compression, 2835 pixels per metre both ways and zero palette counts.
    u32(54 + 16); u32(0); u32(54);
    u32(40); u32(100000); u32(100000); u16(1); u16(24); u32(0); u32(0); u32(2835); u32(2835); u32(0); u32(0);
    // At 24 bits a row takes 300000 bytes, so the header claims 30 000 000 000 bytes of pixels
    // while only these 16 follow. The load must end with the invalid bitmap message.
    bmp += std::string(16, '\x7f');
    TempDir dir;
    WriteBytes(dir.Path("bomb.bmp"), bmp);
    Picture picture;
    EXPECT_EQ(LoadError(picture, dir.Path("bomb.bmp")), "ビットマップイメージが不正です");
}

TEST(Icon, ShowsTheLargestImageIncludingPngEntries)
{
    TempDir dir;
    // The 16 × 16 entries are solid red, and the 48 × 48 entry is transparent with a blue square
    // from 8 to 40. Blue at the centre and alpha 0 at 2,2 therefore show that the largest entry
    // was picked, with its alpha kept.
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QImage large(48, 48, QImage::Format_ARGB32);
    large.fill(Qt::transparent);
    QPainter(&large).fillRect(8, 8, 32, 32, Qt::blue);
    // The large entry is written once with png false and once with png true, so it must win by
    // size in both forms.
    for (bool png : {false, true}) {
        WriteBytes(dir.Path("i.ico"), MakeIco({{small, false}, {large, png}, {small, true}}));
        Picture picture;
        picture.LoadFromFile(dir.Path("i.ico"));
        EXPECT_EQ(picture.Width(), 48) << png;
        EXPECT_EQ(picture.Height(), 48) << png;
        EXPECT_EQ(picture.Image().pixelColor(24, 24), QColor(Qt::blue)) << png;
        EXPECT_EQ(picture.Image().pixelColor(2, 2).alpha(), 0) << png; // transparency kept
    }
}

TEST(PicturePreview, ShowsEveryKindScaledWithItsSizeOrSaysWhyNot)
{
    TempDir dir;
    WriteBytes(dir.Path("big.bmp"), Encoded(PatternImage(300, 200), "bmp"));
    mftest::EmfWriter emf;
    // A 120 × 90 EMF with a red rectangle. Its size label must show the metafile's own size.
    emf.SizePx(120, 90).FillRect(1, mftest::Rgb(255, 0, 0), 10, 10, 60, 60);
    WriteBytes(dir.Path("m.emf"), emf.Finish());
    WriteBytes(dir.Path("bad.jpg"), "broken");
    platform::PicturePreview pane;
    struct Case {
        std::string name;
        QString size; // a trailing '*' matches any rest
        bool fullSize;
    } cases[] = {
        {"big.bmp", QStringLiteral("300 × 200"), true},
        {"m.emf", QStringLiteral("120 × 90"), true},
        {"bad.jpg", QStringLiteral("JPEG エラー #*"), false},
        {"", QString(), false},
    };
    for (const Case& c : cases) {
        // An empty name is passed on as an empty path. It must leave no size text, no pixmap and a
        // disabled full-size button.
        pane.ShowFile(c.name.empty() ? "" : dir.Path(c.name));
        const QString size = pane.SizeLabel()->text();
        if (c.size.endsWith(QLatin1Char('*'))) {
            EXPECT_TRUE(size.startsWith(c.size.chopped(1))) << c.name << " " << size.toStdString();
        } else {
            EXPECT_EQ(size, c.size) << c.name;
        }
        EXPECT_EQ(pane.FullSizeButton()->isEnabled(), c.fullSize) << c.name;
        const QPixmap pixmap = pane.ImageLabel()->pixmap();
        // A pixmap must be present exactly when the full-size button is enabled. When it is shown,
        // its longer side must fit within the label's width, so the 300 × 200 bitmap is drawn no
        // wider than the label.
        EXPECT_EQ(pixmap.isNull(), !c.fullSize) << c.name;
        if (!pixmap.isNull()) {
            EXPECT_LE(std::max(pixmap.width(), pixmap.height()), pane.ImageLabel()->width()) << c.name;
        }
    }
}

TEST(Clipboard, MetafilesGoAsTheirBytesAndAsAnImage)
{
    TempDir dir;
    mftest::EmfWriter emf;
    emf.SizePx(40, 30).FillRect(1, mftest::Rgb(255, 0, 0), 0, 0, 40, 30);
    const std::string emfBytes = emf.Finish();
    WriteBytes(dir.Path("m.emf"), emfBytes);
    mftest::WmfWriter wmf;
    // The WMF is given the same 40 × 30 extent as the EMF, so both must come back from the
    // clipboard as a 40 × 30 image.
    wmf.Placeable(0, 0, 40, 30, 96).Window(0, 0, 40, 30);
    const std::string wmfBytes = wmf.Finish();
    WriteBytes(dir.Path("m.wmf"), wmfBytes);
    const struct {
        const char* name;
        // A reference to emfBytes or wmfBytes, which outlive the loop.
        const std::string& bytes;
        const char* types[2];
    } cases[] = {
        {"m.emf", emfBytes, {"image/emf", "image/x-emf"}},
        {"m.wmf", wmfBytes, {"image/wmf", "image/x-wmf"}},
    };
    for (const auto& c : cases) {
        Picture picture;
        picture.LoadFromFile(dir.Path(c.name));
        platform::CopyPictureToClipboard(picture);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        // Each metafile must appear under both of its MIME names with its file bytes unchanged,
        // and also as an image.
        for (const char* type : c.types)
            EXPECT_EQ(data->data(QString::fromLatin1(type)).toStdString(), c.bytes) << c.name << " " << type;
        ASSERT_TRUE(data->hasImage()) << c.name;
        const QImage image = qvariant_cast<QImage>(data->imageData());
        EXPECT_EQ(image.size(), QSize(40, 30)) << c.name;
    }
    // The EMF is copied again on its own, because the loop left the WMF on the clipboard. Its
    // image is then checked for the red fill at the centre.
    const QImage emfImage = [&] {
        Picture picture;
        picture.LoadFromFile(dir.Path("m.emf"));
        platform::CopyPictureToClipboard(picture);
        return qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    }();
    EXPECT_EQ(emfImage.pixelColor(20, 15), QColor(Qt::red));
}

namespace {
// An uncompressed bitmap written by hand, so every layout can be made.
std::string MakeBmp(const QImage& image, int bpp, bool topDown, size_t cutPixelBytes = 0)
{
    const int w = image.width(), h = image.height();
    // Rows are padded to a multiple of four bytes. For width 33 at 24 bits this gives (792 + 31) /
    // 32 × 4 = 100 bytes, 99 of pixels and one pad byte; at 32 bits it gives 132 bytes with no
    // pad.
    const size_t stride = (size_t(w) * bpp + 31) / 32 * 4;
    std::string out = "BM";
    auto u32 = [&out](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i))); };
    auto u16 = [&out](unsigned v) { out.push_back(char(v)); out.push_back(char(v >> 8)); };
    u32(std::uint32_t(54 + stride * h)); u32(0); u32(54);
    // A negative height marks a top-down bitmap. Casting -h to uint32 stores its two's complement.
    // Compression and the palette counts are written as zero.
    u32(40); u32(std::uint32_t(w)); u32(std::uint32_t(topDown ? -h : h)); u16(1); u16(unsigned(bpp));
    u32(0); u32(0); u32(2835); u32(2835); u32(0); u32(0);
    for (int i = 0; i < h; ++i) {
        // Bottom-up files store the last image row first, so y runs backwards unless topDown is
        // set.
        const int y = topDown ? i : h - 1 - i;
        std::string row;
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            row.push_back(char(qBlue(c)));
            row.push_back(char(qGreen(c)));
            row.push_back(char(qRed(c)));
            if (bpp == 32) row.push_back(char(0x00)); // unused byte, often zero
        }
        row.resize(stride, '\0');
        out += row;
    }
    // cutPixelBytes drops bytes from the end of the file. In a bottom-up file those bytes belong
    // to the image's top rows.
    out.resize(out.size() - cutPixelBytes);
    return out;
}
} // namespace

TEST(Bitmap, UncompressedLayoutsDecodeToTheirPixels)
{
    const QImage source = PatternImage(33, 17); // odd width: rows are padded
    struct Case {
        int bpp;
        bool topDown;
    } cases[] = {{24, false}, {24, true}, {32, false}, {32, true}};
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir.Path("p.bmp"), MakeBmp(source, c.bpp, c.topDown));
        Picture picture;
        picture.LoadFromFile(dir.Path("p.bmp"));
        ASSERT_EQ(picture.Image().size(), source.size()) << c.bpp << c.topDown;
        // The points include both corners, so a wrong row order, stride or padding shows up.
        // Source pixels are ORed with 0xFF000000 because the decoded pixels are compared as fully
        // opaque.
        for (QPoint p : {QPoint(0, 0), QPoint(32, 16), QPoint(5, 10), QPoint(30, 2), QPoint(20, 12)})
            EXPECT_EQ(picture.Image().pixel(p), source.pixel(p) | 0xFF000000u) << c.bpp << c.topDown << " at " << p.x()
                                                                            << "," << p.y();
    }
    // Pixel data cut short shows what is there, as a JPEG cut short does
    // (bottom-up: the rows at the bottom come first in the file).
    WriteBytes(dir.Path("cut.bmp"), MakeBmp(source, 24, false, 50));
    Picture picture;
    EXPECT_EQ(LoadError(picture, dir.Path("cut.bmp")), "");
    EXPECT_EQ(picture.Image().size(), source.size());
    // Cutting 50 bytes removes only part of the last stored row, image row 0, since a row is 100
    // bytes. Row 16 was stored first and must be intact.
    EXPECT_EQ(picture.Image().pixel(5, 16), source.pixel(5, 16) | 0xFF000000u);
}

TEST(Picture, ReusedBufferNeverShowsThePreviousPicture)
{
    // Two pictures of one size: the second fills the first one's buffer.
    TempDir dir;
    QImage red(40, 30, QImage::Format_RGB32), blue(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    WriteBytes(dir.Path("red.bmp"), MakeBmp(red, 24, false));
    WriteBytes(dir.Path("blue.jpg"), MakeJpeg(blue));
    WriteBytes(dir.Path("red.jpg"), MakeJpeg(red));
    Picture picture;
    picture.LoadFromFile(dir.Path("red.bmp"));
    const QImage kept = picture.Image(); // a copy someone holds (the clipboard, say)
    // QImage copies share their pixels until one is written. The blue load must therefore give the
    // picture new pixels rather than writing into the buffer that kept still refers to.
    picture.LoadFromFile(dir.Path("blue.jpg"));
    EXPECT_TRUE(Near(picture.Image(), 20, 15, Qt::blue));
    EXPECT_EQ(kept.pixelColor(20, 15), QColor(Qt::red)); // the holder's copy is untouched
    picture.LoadFromFile(dir.Path("red.jpg"));
    EXPECT_TRUE(Near(picture.Image(), 20, 15, Qt::red));
    WriteBytes(dir.Path("bad.jpg"), "broken");
    // The broken file has a JPEG extension, so it gets past the extension check and fails in the
    // decoder.
    EXPECT_NE(LoadError(picture, dir.Path("bad.jpg")), "");
    EXPECT_TRUE(Near(picture.Image(), 20, 15, Qt::red)); // a failed load keeps it
}
