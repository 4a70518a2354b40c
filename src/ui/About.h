// The version box: borderless, modal, centred each time, dragged by any
// point but its OK button.
#pragma once

#include "ui/WindowMover.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TForm3 : public QDialog {
public:
    explicit TForm3(QWidget* owner);

    QFrame* Panel1;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;

    void Button1Click();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowMover mover_;
};

// The version box while it is open.
extern TForm3* Form3;
