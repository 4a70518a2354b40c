#include "ui/Main.h"

#include "platform/Clipboard.h"
#include "platform/DisplayText.h"
#include "platform/ErrorReport.h"
#include "platform/Prompts.h"
#include "platform/Text.h"
#include "ui/Setup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QToolTip>
#include <QWindow>

TForm1* Form1 = nullptr;

namespace {
constexpr int kDesignedClientWidth = 200;
constexpr int kDesignedClientHeight = 106;
constexpr int kDesignedImageWidth = 562;
constexpr int kDesignedImageHeight = 389;
const char* const kDesignedHint = "データが未設定です。右クリックで設定画面を開いてください。";
} // namespace

PictureControl::PictureControl(QWidget* parent) : QWidget(parent)
{
    setEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture paints itself over the window colour; nothing of the
    // control's own background is drawn, so icons and metafiles show the
    // window colour through.
    setAttribute(Qt::WA_NoSystemBackground);
}

void PictureControl::LoadFromFile(const std::string& fileName)
{
    picture_.LoadFromFile(fileName);
    if (picture_.Width() > 0 && picture_.Height() > 0) resize(picture_.Width(), picture_.Height());
    update();
}

void PictureControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (partial_) {
        const QRect done = event->rect() & QRect(0, 0, partial_->width(), partialRows_);
        if (!done.isEmpty()) painter.drawImage(done.topLeft(), *partial_, done);
        return;
    }
    picture_.Draw(painter, event->rect());
}

TForm1::TForm1(std::vector<std::string> arguments, std::string settingsPath)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), slideshow_(*this, std::move(settingsPath)),
      hint_(kDesignedHint), mover_(*this)
{
    Form1 = this;
    setWindowTitle(QStringLiteral("Vistrel"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
    move(kDesignedLeft, kDesignedTop);
    resize(kDesignedClientWidth, kDesignedClientHeight);

    Image1 = new PictureControl(this);
    Image1->setGeometry(0, 0, kDesignedImageWidth, kDesignedImageHeight);
    Timer1 = new platform::SlideTimer(this);
    Timer1->OnTimer = [this] { platform::Guarded([this] { Timer1Timer(); }); };

    platform::Guarded([this, &arguments] { slideshow_.FormCreate(arguments); });
}

TForm1::~TForm1()
{
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::OpenSettingsDialog()
{
    {
        TForm2 dialog(this);
        dialog.exec();
    }
    ShowCurrentPicture();
}

void TForm1::CopyToClipboard() { platform::CopyPictureToClipboard(Image1->Picture()); }

void TForm1::CloseWindow()
{
    FormClose();
    positionStored_ = true;
    close();
    positionStored_ = false;
}

void TForm1::CloseIfExitRequested()
{
    if (State().ExitRequested) CloseWindow();
}

void TForm1::FormMouseDown(MouseButton button)
{
    if (button == MouseButton::Left) ShowNextPicture();
    if (button == MouseButton::Right) OpenSettingsDialog();
    CloseIfExitRequested();
}

void TForm1::FormKeyPress(char key)
{
    if (key == 13) ShowNextPicture();
    if (key == 27) OpenSettingsDialog();
    const char upper = platform::UpperAscii(key);
    if (upper == 'Q') CloseWindow();
    if (upper == 'A') State().AutoPlay = !State().AutoPlay;
    if (upper == 'C') CopyToClipboard();
    CloseIfExitRequested();
}

void TForm1::Timer1Timer()
{
    // A tick that comes while a box opened by an earlier step is still open
    // would stack a further box on it, one per interval; such ticks are dropped.
    if (platform::OpenBoxCount() > 0) return;
    if (State().AutoPlay) ShowNextPicture();
}

void TForm1::FormClose() { slideshow_.FormClose(); }

void TForm1::LoadPicture(const std::string& fileName)
{
    // A slow JPEG is shown band by band as it decodes: once it has taken
    // longer than the threshold, the window takes the new size and the rows
    // done so far are painted straight from the decoder's buffer.
    QElapsedTimer clock;
    clock.start();
    const QSize oldWindowSize = size();
    const QSize oldImageSize = Image1->size();
    bool showing = false;
    if (Image1->IncrementalDisplay) Image1->Picture().OnProgress = [&](const QImage& image, int rowsDone) {
        if (!showing) {
            if (clock.elapsed() < Image1->IncrementalAfterMs || image.width() <= 0 || image.height() <= 0) return;
            showing = true;
            Image1->partial_ = &image;
            Image1->partialRows_ = 0;
            Image1->resize(image.size());
            SetOuterSize(OuterWidth() - ClientWidth() + image.width(), OuterHeight() - ClientHeight() + image.height());
        }
        const int before = Image1->partialRows_;
        Image1->partialRows_ = rowsDone;
        if (isVisible()) Image1->repaint(0, before, image.width(), rowsDone - before);
    };
    auto finish = [&] {
        Image1->Picture().OnProgress = {};
        Image1->partial_ = nullptr;
        Image1->partialRows_ = 0;
    };
    try {
        Image1->LoadFromFile(fileName);
    } catch (...) {
        finish();
        if (showing) {
            Image1->resize(oldImageSize);
            resize(oldWindowSize);
            Image1->update();
        }
        throw;
    }
    finish();
}

int TForm1::PictureWidth() const { return Image1->Picture().Width(); }
int TForm1::PictureHeight() const { return Image1->Picture().Height(); }
int TForm1::OuterWidth() const { return frameGeometry().width(); }
int TForm1::OuterHeight() const { return frameGeometry().height(); }
int TForm1::ClientWidth() const { return width(); }
int TForm1::ClientHeight() const { return height(); }

void TForm1::SetOuterSize(int width, int height)
{
    resize(std::max(0, width - (OuterWidth() - ClientWidth())), std::max(0, height - (OuterHeight() - ClientHeight())));
}

void TForm1::SetHint(const std::string& hint) { hint_ = hint; }
int TForm1::Left() const { return pos().x(); }
int TForm1::Top() const { return pos().y(); }
void TForm1::SetLeft(int left) { move(left, pos().y()); }
void TForm1::SetTop(int top) { move(pos().x(), top); }
std::uint32_t TForm1::IntervalMs() const { return Timer1->Interval(); }
void TForm1::SetIntervalMs(std::uint32_t intervalMs) { Timer1->SetInterval(intervalMs); }

bool TForm1::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A tip already on screen keeps its text until it goes, whatever the
        // hint has become meanwhile (Qt asks again at every mouse rest).
        if (!tipShown_.isEmpty() && QToolTip::isVisible() && QToolTip::text() == tipShown_) return true;
        // The bar is looked for in the decoded text: in a Shift-JIS title the
        // second byte of a character may be the byte of "|".
        const QString hint = platform::ToDisplay(hint_);
        const QString shown = hint.left(hint.indexOf(QLatin1Char('|')));
        if (shown.isEmpty()) {
            tipShown_.clear();
            QToolTip::hideText();
        } else {
            tipShown_ = platform::AsPlainRichText(shown);
            QToolTip::showText(help->globalPos(), tipShown_, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void TForm1::LeftButtonDown(const QPoint& globalPos) { mover_.Press(globalPos); }

void TForm1::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton: LeftButtonDown(event->globalPosition().toPoint()); break;
    case Qt::RightButton: platform::Guarded([this] { FormMouseDown(MouseButton::Right); }); break;
    case Qt::MiddleButton: platform::Guarded([this] { FormMouseDown(MouseButton::Middle); }); break;
    default: break;
    }
}

void TForm1::mouseDoubleClickEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        mover_.Cancel();
        platform::Guarded([this] { FormMouseDown(MouseButton::Left); });
        break;
    case Qt::RightButton: platform::Guarded([this] { FormMouseDown(MouseButton::Right); }); break;
    case Qt::MiddleButton: platform::Guarded([this] { FormMouseDown(MouseButton::Middle); }); break;
    default: break;
    }
}

void TForm1::mouseMoveEvent(QMouseEvent* event) { mover_.Move(event); }

void TForm1::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) mover_.Release();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Alt with a letter is a menu key on the desktop and never a typed character.
    if (event->modifiers() & Qt::AltModifier) return;
    QByteArray typed = event->text().toUtf8();
    // With Ctrl held a letter types its control character (Ctrl+C is 3, not
    // "c"). X11 delivers it so already; other platforms and synthesized
    // events carry the plain letter.
    if ((event->modifiers() & Qt::ControlModifier) && typed.size() == 1) {
        const char c = typed[0];
        if ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z')) typed[0] = static_cast<char>(c & 0x1F);
    }
    for (char key : typed) platform::Guarded([this, key] { FormKeyPress(key); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (positionStored_ || platform::Guarded([this] { FormClose(); })) {
        event->accept();
    } else {
        event->ignore();
    }
}
