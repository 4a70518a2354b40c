// Speed and memory of what users feel: from a step (or a launch) to the
// picture on screen, against the decoder's own floor. Inputs are made at
// run time in a temporary folder.
//   vistrel_bench --make-inputs DIR                makes the inputs
//   vistrel_bench DIR [google benchmark flags]      timings
//   vistrel_bench --memory DIR                     resident memory figures
// Memory is measured in a process of its own that makes no inputs, so its
// peak is the program's alone.
#include "MetafileWriter.h"
#include "PictureFixtures.h"

#include "platform/FileSystem.h"
#include "platform/Picture.h"
#include "ui/Main.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {

// Folder of every input, set by main before any benchmark or input maker runs; InputPath builds
// every path below from it.
std::string inputFolder;

std::string InputPath(const std::string& name) { return inputFolder + "/" + name; }

// Writes the bytes as a binary file in the input folder, replacing any file of that name.
void Save(const std::string& name, const std::string& bytes)
{
    std::ofstream out(InputPath(name), std::ios::binary);
    out << bytes;
}

// A photo-like picture: smooth gradients with fine noise, which compresses
// and decodes like a real photograph rather than flat colour.
QImage PhotoLike(int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run, so timings stay comparable between runs.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 keeps each pixel as one 32-bit QRgb word, so a scanline can be written as a
        // QRgb array.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Noise is 0…31. Red and green ramp to about 199 across the picture, so with noise
            // they reach about 230 and the mask by 255 seldom wraps. Blue ramps to about 99 plus
            // up to 62.
            const unsigned noise = random() & 31;
            row[x] = qRgb(int((x * 200 / width + noise) & 255), int((y * 200 / height + noise) & 255),
                          int(((x + y) * 100 / (width + height) + 2 * noise) & 255));
        }
    }
    return image;
}

// Its name also names the file and the benchmarks, e.g. "12mp_prog" gives 12mp_prog.jpg and
// floor/12mp_prog.
struct JpegInput {
    const char* name;
    int width, height;
    bool progressive;
};
// Three sizes, each baseline and progressive: 1200×833 ≈ 1 MP, 4240×2832 ≈ 12 MP, 6000×4000 = 24
// MP.
const JpegInput kJpegs[] = {
    {"1mp", 1200, 833, false},      {"1mp_prog", 1200, 833, true},   {"12mp", 4240, 2832, false},
    {"12mp_prog", 4240, 2832, true}, {"24mp", 6000, 4000, false}, {"24mp_prog", 6000, 4000, true},
};

void MakeInputs()
{
    for (const JpegInput& j : kJpegs) {
        JpegOptions options;
        options.progressive = j.progressive;
        Save(std::string(j.name) + ".jpg", MakeJpeg(PhotoLike(j.width, j.height, 7), options));
    }
    // RGB888 makes a 24-bit bitmap. A 6000-pixel row is 18,000 bytes, already a multiple of 4, so
    // rows carry no padding and the pixels take 72,000,000 bytes.
    Save("24mp.bmp", Encoded(PhotoLike(6000, 4000, 9).convertToFormat(QImage::Format_RGB888), "bmp"));
    for (int i = 0; i < 20; ++i) {
        JpegOptions options;
        // Widths 1600, 1616, … 1904 and seeds 0…19 give twenty distinct pictures for the step
        // figures.
        Save("step" + std::to_string(i) + ".jpg", MakeJpeg(PhotoLike(1600 + 16 * i, 1200, i), options));
    }

    // An EMF of 100,000 mixed records over 1000 × 1000 pixels.
    mftest::EmfWriter emf;
    emf.SizePx(1000, 1000).Handles(4);
    std::mt19937 random(3);
    // Same seed and x-then-y order as BM_EmfDirect, so both draw their shapes at the same places.
    auto coord = [&random] { return std::int32_t(random() % 1000); };
    emf.Pen(1, 0, 1, mftest::Rgb(0, 0, 0)).Select(1).Brush(2, 0, mftest::Rgb(200, 40, 40)).Select(2);
    // 25,000 rounds of four shape records make the 100,000; shapes reach up to 70 pixels past
    // their corner and may cross the 1000-pixel edge.
    for (int i = 0; i < 100000 / 4; ++i) {
        const std::int32_t x = coord(), y = coord();
        emf.Rect(x, y, x + 40, y + 30);
        emf.Rec(platform::metafile::EMR_ELLIPSE, {x, y, x + 25, y + 25});
        emf.Poly(platform::metafile::EMR_POLYGON16, {{x, y}, {x + 30, y + 5}, {x + 10, y + 30}});
        emf.Poly(platform::metafile::EMR_POLYLINE16, {{x, y}, {x + 50, y + 20}, {x + 20, y + 60}, {x + 70, y}});
    }
    Save("mixed.emf", emf.Finish());
}

// The floor: read the file and decode it with libjpeg-turbo into one
// buffer of the caller's, nothing else.
struct FloorError {
    // pub comes first, so the jpeg_error_mgr pointer libjpeg hands back can be cast to the whole
    // struct to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
void FloorDecode(const std::string& path, std::vector<unsigned char>& buffer)
{
    std::string bytes;
    platform::ReadWholeFile(path, bytes, size_t(1) << 30);
    jpeg_decompress_struct cinfo;
    FloorError error;
    cinfo.err = jpeg_std_error(&error.pub);
    // Replaces libjpeg's default exit with a jump back to the setjmp below; the lambda captures
    // nothing, so it converts to the plain function pointer libjpeg expects.
    error.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<FloorError*>(c->err)->jump, 1); };
    // After a decode error control comes back here with a nonzero result; the decompressor is
    // freed and the buffer keeps whatever rows were written.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // BGRA output is 4 bytes a pixel, e.g. 1200 wide gives 4800-byte rows and 3,998,400 bytes for
    // 833 rows.
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    // The caller's buffer is reused, so after the first call resizing to the same size allocates
    // nothing inside the timing loop.
    buffer.resize(stride * cinfo.output_height);
    JSAMPROW rows[16];
    // Up to 16 rows per call, with row pointers rebuilt from output_scanline each pass, so a short
    // read just continues from there; 833 rows take 52 full batches and one of 1.
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = buffer.data() + stride * (first + i);
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void BM_Floor(benchmark::State& state, const char* name)
{
    const std::string path = InputPath(std::string(name) + ".jpg");
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        FloorDecode(path, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_Load(benchmark::State& state, const char* name)
{
    const std::string path = InputPath(std::string(name) + ".jpg");
    // One picture object reused, so each load replaces the previous picture as a real step would.
    platform::Picture picture;
    for (auto _ : state) {
        picture.LoadFromFile(path);
        benchmark::DoNotOptimize(picture.Width());
    }
}

std::string SettingsListing(const std::vector<std::string>& files)
{
    // E.g. {"/a.jpg", "/b.jpg"} gives "[List]\nNumber=2\n1=/a.jpg\n2=/b.jpg\n"; keys count from 1.
    std::string text = "[List]\nNumber=" + std::to_string(files.size()) + "\n";
    for (size_t i = 0; i < files.size(); ++i) text += std::to_string(i + 1) + "=" + files[i] + "\n";
    return text;
}

void BM_Step(benchmark::State& state, const char* name, bool incremental)
{
    const std::string path = InputPath(std::string(name) + ".jpg");
    const std::string ini = InputPath("step.ini");
    // The settings file lists only this picture, and the form is built and shown once, outside the
    // timed loop.
    Save("step.ini", SettingsListing({path}));
    TForm1 form({}, ini);
    form.Image1->IncrementalDisplay = incremental;
    form.show();
    for (auto _ : state) {
        form.ShowNextPicture();
        form.repaint(); // the first paint of the new picture
    }
}

void BM_Start(benchmark::State& state, const char* name)
{
    const std::string path = InputPath(std::string(name) + ".jpg");
    const std::string ini = InputPath("start.ini");
    Save("start.ini", SettingsListing({path}));
    // The form is built, shown, painted and destroyed in each iteration, so the time covers a
    // whole launch.
    for (auto _ : state) {
        TForm1 form({}, ini);
        form.show();
        form.repaint();
    }
}

void BM_BmpLoad(benchmark::State& state)
{
    const std::string path = InputPath("24mp.bmp");
    platform::Picture picture;
    for (auto _ : state) {
        picture.LoadFromFile(path);
        benchmark::DoNotOptimize(picture.Width());
    }
}

// Reading the file and copying its pixels once: what a bitmap load can't go below.
void BM_BmpReadCopy(benchmark::State& state)
{
    const std::string path = InputPath("24mp.bmp");
    std::vector<char> pixels;
    for (auto _ : state) {
        std::string bytes;
        platform::ReadWholeFile(path, bytes, size_t(1) << 30);
        // Everything after the first 54 bytes, taken as the header, is copied as pixels in one
        // memcpy.
        pixels.resize(bytes.size() - 54);
        std::memcpy(pixels.data(), bytes.data() + 54, pixels.size());
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_EmfDraw(benchmark::State& state)
{
    platform::Picture picture;
    // Loaded once, so emf/draw times playback alone, not parsing.
    picture.LoadFromFile(InputPath("mixed.emf"));
    QImage canvas(1000, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        // Each pass starts from a white canvas; the painter ends at the iteration's closing brace,
        // so its work is timed.
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        picture.Draw(painter, canvas.rect());
    }
}

// The same primitives drawn with QPainter directly.
void BM_EmfDirect(benchmark::State& state)
{
    std::mt19937 random(3);
    auto coord = [&random] { return int(random() % 1000); };
    struct Shape {
        int x, y;
    };
    std::vector<Shape> shapes(100000 / 4);
    for (Shape& s : shapes) {
        s.x = coord();
        s.y = coord();
    }
    QImage canvas(1000, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(200, 40, 40));
        for (const Shape& s : shapes) {
            const int x = s.x, y = s.y;
            painter.drawRect(QRect(x, y, 40, 30));
            painter.drawEllipse(QRect(x, y, 25, 25));
            const QPoint triangle[] = {{x, y}, {x + 30, y + 5}, {x + 10, y + 30}};
            painter.drawPolygon(triangle, 3, Qt::OddEvenFill);
            const QPoint line[] = {{x, y}, {x + 50, y + 20}, {x + 20, y + 60}, {x + 70, y}};
            painter.drawPolyline(line, 4);
        }
    }
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // statm's second field counts resident pages; with 4096-byte pages each adds 4 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int MemoryReport()
{
    // Peak while showing the 24-megapixel JPEG.
    {
        // Taken before the form exists, to set the program's baseline apart from what showing the
        // picture adds.
        const long before = ResidentKiB();
        Save("mem.ini", SettingsListing({InputPath("24mp.jpg")}));
        TForm1 form({}, InputPath("mem.ini"));
        form.show();
        form.repaint();
        rusage usage{};
        // ru_maxrss is the process's peak resident size in kilobytes on Linux, so dividing by 1024
        // prints MiB.
        getrusage(RUSAGE_SELF, &usage);
        // One decoded copy at 4 bytes a pixel: 6000 × 4000 × 4 = 96,000,000 bytes ≈ 91.6 MiB,
        // printed beside the peak for comparison.
        const double decodedMiB = 6000.0 * 4000 * 4 / (1024 * 1024);
        std::printf("memory_peak_24mp_MiB %.1f\nmemory_decoded_copy_MiB %.1f\nmemory_before_MiB %.1f\n",
                    usage.ru_maxrss / 1024.0, decodedMiB, before / 1024.0);
    }
    // 200 steps through 20 different pictures.
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i) files.push_back(InputPath("step" + std::to_string(i) + ".jpg"));
    Save("steps.ini", SettingsListing(files));
    TForm1 form({}, InputPath("steps.ini"));
    form.show();
    long after20 = 0;
    for (int step = 1; step <= 200; ++step) {
        form.ShowNextPicture();
        form.repaint();
        // After 20 steps each picture has been shown once; steps 21…200 cycle through them nine
        // more times, so the two figures show whether resident memory grows with repeated steps.
        if (step == 20) after20 = ResidentKiB();
    }
    std::printf("memory_after_20_steps_MiB %.1f\nmemory_after_200_steps_MiB %.1f\n", after20 / 1024.0,
                ResidentKiB() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program's name, so DIR and the benchmark flags are not taken by Qt.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::string first = argc > 1 ? argv[1] : "";
    // Both modes need DIR; "--memory" alone falls through to the usage message because it starts
    // with '-'.
    if ((first == "--make-inputs" || first == "--memory") && argc > 2) {
        inputFolder = argv[2];
        if (first == "--memory") return MemoryReport();
        MakeInputs();
        return 0;
    }
    if (first.empty() || first[0] == '-') {
        std::fputs("usage: vistrel_bench --make-inputs DIR | DIR [benchmark flags] | --memory DIR\n", stderr);
        return 2;
    }
    inputFolder = first;
    // Removes DIR so Google Benchmark sees the program's name and its own flags; "vistrel_bench
    // /tmp/in --benchmark_filter=emf" leaves argc 2, argv {program, --benchmark_filter=emf}.
    argv[1] = argv[0];
    ++argv;
    --argc;

    // Three benchmarks per JPEG, 18 in all, plus six below: 24 registered.
    for (const JpegInput& j : kJpegs) {
        benchmark::RegisterBenchmark((std::string("floor/") + j.name).c_str(), BM_Floor, j.name)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("load/") + j.name).c_str(), BM_Load, j.name)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("step/") + j.name).c_str(), BM_Step, j.name, true)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("step_incremental_off/24mp_prog", BM_Step, "24mp_prog", false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("start/12mp", BM_Start, "12mp")->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bmp/load", BM_BmpLoad)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bmp/read_copy", BM_BmpReadCopy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("emf/draw", BM_EmfDraw)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("emf/direct", BM_EmfDirect)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
