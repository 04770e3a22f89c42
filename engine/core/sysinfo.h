// What the engine learns about the machine at start: processor count,
// operating system and processor features, written to the log.
#pragma once

// The "system information" block of the start log; fills ProcessorCount,
// OsVersionCode and CpuFeatures.
void ReportSystemInformation();
