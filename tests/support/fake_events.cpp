/*
 * Fakes that replace the global event pump and sleeper for their lifetime and put the previous one
 * back when destroyed, so nested fakes unwind in reverse order; the pump counts its calls, and the
 * sleeper only adds up the milliseconds asked for.
 */
#include "support/fake_events.h"

namespace lilan::test {

CountingEventPump::CountingEventPump() : previous_(InstallEventPump(this)) {}
CountingEventPump::~CountingEventPump() {
    InstallEventPump(previous_);
}

void CountingEventPump::ProcessPendingEvents() {
    // The count rises before the callback runs, so the first pump passes 1.
    ++count;
    if (onPump)
        onPump(count);
}

FakeSleeper::FakeSleeper() : previous_(InstallSleeper(this)) {}
FakeSleeper::~FakeSleeper() {
    InstallSleeper(previous_);
}

void FakeSleeper::SleepMs(int ms) {
    totalMs += ms;
    ++sleeps;
}

} // namespace lilan::test
