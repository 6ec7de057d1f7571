/*
 * Keeps the process-wide pump, sleeper and cancel flag, which fall back to a no-op pump, a real
 * thread sleep and no flag. Both pumping paths stamp a per-thread time of the last pump, which the
 * throttled path checks. CancelScope swaps the flag in on construction and restores the previous
 * one on destruction, so scopes must end in reverse order.
 */
#include "window/event_pump.h"

#include <chrono>
#include <thread>

namespace lilan {
namespace {

NoopEventPump noopPump;

class RealSleeper final : public Sleeper {
public:
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};
RealSleeper realSleeper;

EventPump* currentPump = &noopPump;
const int* cancelFlag = nullptr;
Sleeper* currentSleeper = &realSleeper;

constexpr auto kMinPumpGap = std::chrono::milliseconds(5);
thread_local std::chrono::steady_clock::time_point lastPump{};

} // namespace

thread_local constinit unsigned detail::callsSinceClockRead = 0;

EventPump* InstallEventPump(EventPump* pump) {
    EventPump* previous = currentPump;
    currentPump = pump ? pump : &noopPump;
    // Returning nullptr for the default lets a caller pass the result straight back to restore it.
    return previous == &noopPump ? nullptr : previous;
}

Sleeper* InstallSleeper(Sleeper* sleeper) {
    Sleeper* previous = currentSleeper;
    currentSleeper = sleeper ? sleeper : &realSleeper;
    return previous == &realSleeper ? nullptr : previous;
}

void LetEventsRun() {
    lastPump = std::chrono::steady_clock::now();
    currentPump->ProcessPendingEvents();
}

// Hot loops call LetEventsRunSometimes once per byte: that is a counter
// increment, and the clock is looked at only every kCallsPerClockRead calls.
void detail::LetEventsRunAfterClockRead() {
    callsSinceClockRead = 0;
    const auto now = std::chrono::steady_clock::now();
    // Skips pumping when either path pumped on this thread under 5 ms ago.
    if (now - lastPump < kMinPumpGap)
        return;
    lastPump = now;
    currentPump->ProcessPendingEvents();
}

CancelScope::CancelScope(const int& flag) : previous_(cancelFlag) {
    cancelFlag = &flag;
}

CancelScope::~CancelScope() {
    cancelFlag = previous_;
}

bool CancelRequested() {
    return cancelFlag != nullptr && *cancelFlag != 0;
}

void PauseWithEvents(int ms, const int& cancel) {
    // A 25 ms pause runs three 10 ms sleeps (at 0, 10 and 20 elapsed), so it can overshoot by up
    // to 9 ms.
    for (int elapsed = 0; elapsed < ms && cancel == 0; elapsed += 10) {
        currentSleeper->SleepMs(10);
        LetEventsRun();
    }
}

} // namespace lilan
