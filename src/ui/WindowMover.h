// Moving a borderless window with the mouse. The move starts once the
// pointer has gone a few pixels with the left button held: starting the
// window manager's move on the press itself swallows quick double-clicks
// under some managers. Where the system offers no move (no window
// manager), the window follows the pointer by hand until release.
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

class WindowMover {
public:
    explicit WindowMover(QWidget& window) : window_(window) {}
    void Press(const QPoint& globalPos);
    void Move(QMouseEvent* event);
    void Release();
    void Cancel() { held_ = false; }

    static constexpr int kMoveThresholdPx = 3;

private:
    QWidget& window_;
    bool held_ = false;
    bool byHand_ = false;
    QPoint pressGlobal_;
    QPoint pressWindowPos_;
};
