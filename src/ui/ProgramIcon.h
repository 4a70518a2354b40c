// The program's icon, drawn in code: a framed landscape picture. The window
// icon is its 32 × 32, 16-colour form; larger sizes come from the same drawing.
#pragma once

#include <QIcon>
#include <QImage>

// The drawing at any size, full colour with transparency.
QImage ProgramIconImage(int size);
// 32 × 32 in a 16-colour palette.
QImage ProgramIcon16Colour();
QIcon ProgramIcon();
