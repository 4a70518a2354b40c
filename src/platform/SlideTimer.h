// The slideshow timer: an interval in milliseconds held as an unsigned
// 32-bit count. 0 runs no timer at all; setting a different interval
// restarts the period; setting the one it has changes nothing.
#pragma once

#include <QBasicTimer>
#include <QObject>

#include <cstdint>
#include <functional>

namespace platform {

class SlideTimer : public QObject {
public:
    // Runs from creation with the platform's usual 1000 ms.
    explicit SlideTimer(QObject* parent = nullptr);

    std::uint32_t Interval() const { return intervalMs_; }
    void SetInterval(std::uint32_t intervalMs);
    bool Running() const { return timer_.isActive(); }

    std::function<void()> OnTimer;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Restart();

    QBasicTimer timer_;
    std::uint32_t intervalMs_ = 1000;
    // Qt's timers take an int; periods beyond it run as several chunks.
    std::uint32_t remainingMs_ = 0;
    std::uint32_t chunkMs_ = 0;
};

} // namespace platform
