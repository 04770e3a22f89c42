// What the engine learns about the machine at start: processor count,
// operating system and processor features, written to the log.
#pragma once

// The "system information" block of the start log; fills ProcessorCount,
// OsVersionCode and CpuFeatures.
void ReportSystemInformation();
// The report's CPU-speed measurement (a 100 ms busy wait) may start early on
// a thread of its own, where clocks run in real time on every thread, so the
// start steps before the report run beside it; the report takes its result.
// Finish waits for it (a start that gives up before the report).
void StartCpuSpeedMeasurement();
void FinishCpuSpeedMeasurement();
