#include "ui/About.h"

#include "ui/FormLook.h"
#include "ui/ProgramIcon.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), mover_(*this)
{
    setWindowTitle(QStringLiteral("Vistrel  バージョン情報"));
    setFixedSize(352, 39);
    setFont(FormFont(false));

    // The panel is disabled, so presses on it, the icon and the labels are
    // the box's own and drag it.
    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 352, 39);
    Panel1->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    Panel1->setEnabled(false);
    Panel1->setAttribute(Qt::WA_TransparentForMouseEvents);

    Image1 = new QLabel(Panel1);
    Image1->setGeometry(4, 4, 32, 32);
    Image1->setPixmap(QPixmap::fromImage(ProgramIcon16Colour()));

    Label1 = new QLabel(QStringLiteral("Vistrel  Version 0.92"), Panel1);
    Label1->setFont(FormFont(true));
    Label1->move(48, 8);
    Label1->adjustSize();
    Label2 = new QLabel(QStringLiteral("Copyright (C) 2026 The Vistrel developers. All rights reserved."), Panel1);
    Label2->move(48, 24);
    Label2->adjustSize();
    // Drawn in the enabled colours although the panel takes no input.
    for (QLabel* label : {Label1, Label2}) {
        QPalette p = label->palette();
        p.setColor(QPalette::Disabled, QPalette::WindowText, p.color(QPalette::Active, QPalette::WindowText));
        label->setPalette(p);
    }

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(288, 8, 59, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    Button1->setFocus();
}

void TForm3::Button1Click() { reject(); }

bool TForm3::event(QEvent* event)
{
    // Centred at every showing, wherever the last one was dragged to.
    if (event->type() == QEvent::Show) CentreOnScreen(*this);
    return QDialog::event(event);
}

void TForm3::keyPressEvent(QKeyEvent* event)
{
    // Esc does nothing: the box has no cancel button.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void TForm3::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) mover_.Press(event->globalPosition().toPoint());
}

void TForm3::mouseMoveEvent(QMouseEvent* event) { mover_.Move(event); }

void TForm3::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) mover_.Release();
}
