// What the program's dialogs share: their font and their place on screen.
#pragma once

#include <QFont>

class QWidget;

// The proportional gothic face of the design, 12 pixels high: IPAPGothic
// here, or any Japanese sans face the system has.
QFont FormFont(bool bold = false);

// Centres the window on the screen (done at every showing).
void CentreOnScreen(QWidget& window);
