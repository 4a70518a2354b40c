#include "ui/WindowMover.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

void WindowMover::Press(const QPoint& globalPos)
{
    held_ = true;
    byHand_ = false;
    pressGlobal_ = globalPos;
    pressWindowPos_ = window_.pos();
}

void WindowMover::Move(QMouseEvent* event)
{
    if (!held_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint global = event->globalPosition().toPoint();
    if (!byHand_) {
        // The window manager's move keeps the pointer's offset from where it
        // takes over, so the window lags by the distance travelled before:
        // a few pixels, well short of the usual drag distance.
        if ((global - pressGlobal_).manhattanLength() < kMoveThresholdPx) return;
        if (window_.windowHandle() && window_.windowHandle()->startSystemMove()) {
            held_ = false;
            return;
        }
        byHand_ = true;
    }
    window_.move(pressWindowPos_ + (global - pressGlobal_));
}

void WindowMover::Release()
{
    held_ = false;
    byHand_ = false;
}
