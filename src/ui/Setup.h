// The settings dialog: the editor of the slideshow's list, titles,
// interval and auto-play switch, with list import and export.
#pragma once

#include <QDialog>

class TForm1;

class TForm2 : public QDialog {
public:
    explicit TForm2(TForm1* owner);
};
