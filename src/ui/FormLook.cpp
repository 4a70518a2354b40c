/*
 * Builds the dialogs' shared font and centres a window within its screen's available area.
 */
#include "ui/FormLook.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QFont FormFont(bool bold)
{
    QFont font;
    // The families are tried in order: the first one installed wins, and sans-serif is the last
    // resort.
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("VL PGothic"), QStringLiteral("sans-serif")});
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

void CentreOnScreen(QWidget& window)
{
    // Before the window has a screen, the primary screen is used; with no screen at all, the
    // window stays where it is.
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}
