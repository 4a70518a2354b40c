// The program block: the application, its title, the main window, the loop.
#include "core/CommandLine.h"
#include "platform/FileSystem.h"
#include "storage/SettingsFile.h"
#include "ui/Main.h"
#include "ui/ProgramIcon.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The window places itself, which Wayland does not allow a client: when
    // both servers are there and the user chose no platform, use X11.
    if (std::getenv("DISPLAY") && std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);

    // Qt would take arguments such as "-style" for itself; every argument
    // is ours, so Qt sees only the program's name.
    const std::vector<std::string> arguments = core::ArgumentsFromArgv(argc, argv);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    QApplication::setWindowIcon(ProgramIcon());

    TForm1 form(arguments, storage::SettingsPathFor(platform::ExecutablePath()));
    form.show();
    return app.exec();
}
