// Pictures of every kind through the picture object, then drawn.
#include "platform/Errors.h"
#include "platform/Picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
QGuiApplication* app = nullptr;
const char* const kExtensions[] = {"bmp", "ico", "jpg", "emf", "wmf"};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = new QGuiApplication(*argc, *argv);
    // Text drawn once here fills the font caches before the first input,
    // so that what they keep is not taken for a leak of that input.
    QImage warm(32, 32, QImage::Format_RGB32);
    QPainter painter(&warm);
    painter.drawText(0, 16, QStringLiteral("Vistrel 日本"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The first byte picks the decoder; the rest is the file.
    const char* extension = kExtensions[data[0] % 5];
    static const std::string folder = [] {
        char name[] = "/tmp/vistrel-fuzz-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    const std::string path = folder + "/input." + extension;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    platform::Picture picture;
    try {
        picture.LoadFromFile(path);
    } catch (const platform::Error&) {
        return 0;
    }
    // Draw at most a corner, so huge natural sizes stay cheap.
    QImage canvas(std::min(picture.Width(), 256), std::min(picture.Height(), 256), QImage::Format_RGB32);
    if (!canvas.isNull()) {
        QPainter painter(&canvas);
        picture.Draw(painter, canvas.rect());
    }
    return 0;
}
