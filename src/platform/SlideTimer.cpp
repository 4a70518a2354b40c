/*
 * Runs the slideshow period as QBasicTimer chunks of at most 2^30 ms and calls OnTimer only when
 * the whole interval has passed.
 */
#include "platform/SlideTimer.h"

#include <QTimerEvent>

#include <algorithm>

namespace platform {

namespace {
constexpr std::uint32_t kMaxChunkMs = 1u << 30;
}

SlideTimer::SlideTimer(QObject* parent) : QObject(parent) { Restart(); }

void SlideTimer::SetInterval(std::uint32_t intervalMs)
{
    if (intervalMs == intervalMs_) return;
    intervalMs_ = intervalMs;
    Restart();
}

void SlideTimer::Restart()
{
    timer_.stop();
    if (intervalMs_ == 0) return;
    remainingMs_ = intervalMs_;
    chunkMs_ = std::min(remainingMs_, kMaxChunkMs);
    timer_.start(static_cast<int>(chunkMs_), Qt::PreciseTimer, this);
}

void SlideTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Example: 3,000,000,000 ms runs as 1,073,741,824, 1,073,741,824 and 852,516,352 ms. The timer
    // repeats, so it is restarted only when the chunk length changes.
    remainingMs_ -= chunkMs_;
    if (remainingMs_ > 0) {
        const std::uint32_t next = std::min(remainingMs_, kMaxChunkMs);
        if (next != chunkMs_) {
            chunkMs_ = next;
            timer_.start(static_cast<int>(chunkMs_), Qt::PreciseTimer, this);
        }
        return;
    }
    remainingMs_ = intervalMs_;
    const std::uint32_t first = std::min(remainingMs_, kMaxChunkMs);
    if (first != chunkMs_) {
        chunkMs_ = first;
        timer_.start(static_cast<int>(chunkMs_), Qt::PreciseTimer, this);
    }
    // Re-arming comes before OnTimer, so a SetInterval made inside the handler is not overwritten.
    if (OnTimer) OnTimer();
}

} // namespace platform
