// What a real Windows machine answers: the clocks and machine facts that a
// backend running on one puts into its service tables.
#pragma once
#include <cstdint>
#include <string>

// ---- clocks (clock_win32.cpp) -------------------------------------------------
// The performance counter since process start; on a machine whose counter
// is unusable, the multimedia timer's milliseconds × 1000.
int64_t Win32Microseconds();
int64_t Win32Counter();                // PLAT_COUNTER_FREQUENCY ticks since process start
uint64_t Win32TimeStampCounter();      // rdtsc
void Win32Sleep(int ms);               // 0 yields
// The multimedia timer ("winmm.dll" timeGetTime) in milliseconds since its
// first read, -1 when the module is missing; its minimum period (1 when
// unknown).
int64_t Win32MultimediaMilliseconds();
int Win32TimerMinPeriod();

// ---- machine facts (system_win32.cpp) -------------------------------------------
int Win32ProcessorCount();
int Win32PhysicalMemory(uint64_t* total, uint64_t* available);
void Win32OsDescription(char* name, int nameSize, int* build, char* extra, int extraSize);
int Win32Cpuid(uint32_t leaf, uint32_t regs[4]);

// ---- UTF-8 <-> UTF-16 for the wide-character system calls (text_win32.cpp) --------
std::wstring Win32Wide(const std::string& utf8);
std::string Win32Utf8(const wchar_t* wide);
