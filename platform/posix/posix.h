// What a real Linux machine answers: the clocks and machine facts that any
// backend running on one (SDL today) puts into its service tables.
#pragma once
#include <cstdint>

// ---- clocks (clock_posix.cpp) ----------------------------------------------
int64_t PosixMicroseconds();           // CLOCK_MONOTONIC since process start
int64_t PosixCounter();                // PLAT_COUNTER_FREQUENCY ticks since process start
uint64_t PosixTimeStampCounter();      // rdtsc (nanoseconds off x86)
void PosixSleep(int ms);               // 0 yields

// ---- machine facts (system_posix.cpp) ---------------------------------------
int PosixProcessorCount();
int PosixPhysicalMemory(uint64_t* total, uint64_t* available);
void PosixOsDescription(char* name, int nameSize, int* build, char* extra, int extraSize);
int PosixCpuid(uint32_t leaf, uint32_t regs[4]);
