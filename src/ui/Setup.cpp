#include "ui/Setup.h"

#include "ui/Main.h"

TForm2::TForm2(TForm1* owner) : QDialog(owner) {}
