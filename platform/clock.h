// Clocks and sleeping. On the headless backend the main thread lives in
// virtual time: it advances only when the main thread waits (Sleep, the
// vertical-blank wait) plus 1 microsecond per clock read, so busy-waits end.
// Other threads read the virtual clock without moving it and sleep for real.
#pragma once
#include <cstdint>

int64_t PlatMicroseconds();            // monotonic, since process start
int PlatMilliseconds();                // PlatMicroseconds() / 1000, 31 bits
void PlatSleep(int ms);
// Performance-counter shape: PlatCounter() ticks at PlatCounterFrequency().
int64_t PlatCounterFrequency();
int64_t PlatCounter();
// The CPU's time-stamp counter (a fixed 3 GHz in virtual time).
uint64_t PlatTimeStampCounter();
// Multimedia-timer shape: minimum period in ms.
int PlatTimerMinPeriod();
// 1 when clock reads and blank waits take real time on every thread, so a
// timing measurement may run beside the main thread; 0 in virtual time,
// where only the main thread's waits move the clock.
int PlatClockIsRealTimeEverywhere();
// A real pause that never moves the virtual clock: for waits on other
// threads, whose progress takes real time however the clock runs.
void PlatSleepReal(int microseconds);
