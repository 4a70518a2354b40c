// Inputs that once made a fuzz target report something, kept so the fault
// stays fixed. Each file's first byte picks the picture kind, as in the
// picture fuzz target (0 bmp, 1 ico, 2 jpg, 3 emf, 4 wmf); the rest is the
// file. Each must load and draw, or fail with a picture error.
#include "TestSupport.h"

#include "platform/Errors.h"
#include "platform/Picture.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#ifndef VISTREL_REGRESSIONS_DIR
#error "VISTREL_REGRESSIONS_DIR must name the folder of regression inputs"
#endif

TEST(Regressions, EveryKeptInputLoadsOrFailsCleanly)
{
    const QDir folder(QStringLiteral(VISTREL_REGRESSIONS_DIR));
    const QStringList names = folder.entryList({QStringLiteral("picture-*.bin")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no regression inputs in " << VISTREL_REGRESSIONS_DIR;
    const char* const extensions[] = {"bmp", "ico", "jpg", "emf", "wmf"};
    TempDir dir;
    for (const QString& name : names) {
        const std::string bytes = ReadBytes(folder.filePath(name).toStdString());
        ASSERT_FALSE(bytes.empty()) << name.toStdString();
        const std::string path = dir.Path(std::string("input.") + extensions[static_cast<unsigned char>(bytes[0]) % 5]);
        WriteBytes(path, bytes.substr(1));
        platform::Picture picture;
        try {
            picture.LoadFromFile(path);
        } catch (const platform::PictureError&) {
            continue;
        }
        QImage canvas(std::min(picture.Width(), 256), std::min(picture.Height(), 256), QImage::Format_RGB32);
        ASSERT_FALSE(canvas.isNull()) << name.toStdString();
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        picture.Draw(painter, canvas.rect());
    }
}
