// Writes the program icon as PNG files for the hicolor theme:
//   vistrel_make_icons OUTDIR SIZE...  ->  OUTDIR/SIZE/vistrel.png
// The 32 × 32 one is the 16-colour window icon itself.
#include "ui/ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: vistrel_make_icons OUTDIR SIZE...\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString folder = out + QLatin1Char('/') + QString::number(size);
        QDir().mkpath(folder);
        const QImage image = size == 32 ? ProgramIcon16Colour() : ProgramIconImage(size);
        if (!image.save(folder + QStringLiteral("/vistrel.png"))) return 1;
    }
    return 0;
}
