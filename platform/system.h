// System facts and the table of system modules.
//
// Module table: the engine looks optional system modules up by their
// Windows names ("winmm.dll", "Imm32.dll", ...). The platform answers each
// as present, with the entry points it implements, or absent, so every
// feature takes the path it would take on a machine without that module.
// Entry points are presence markers: the engine calls the platform service
// of the same purpose, never through the returned address.
#pragma once
#include <cstddef>
#include <cstdint>

using PlatModule = void*;
PlatModule PlatLoadModule(const char* name);          // null when absent (names case-insensitive)
void* PlatGetProcAddress(PlatModule module, const char* name);   // null when not implemented
void PlatFreeModule(PlatModule module);

// Optional libraries of this system opened at run time by their file name
// (the versioned name the headers were built against, "libmpg123.so.0"):
// null when absent. Unlike the module table these are real libraries and
// their entries real functions. Kept open for the life of the process.
void* PlatOpenLibrary(const char* fileName);
void* PlatLibraryEntry(void* library, const char* name);   // null when missing

// The bytes the C heap really holds for a block from malloc, calloc or
// realloc (at least what was asked for): the allocator's damage check never
// reads past them.
size_t PlatHeapBlockSize(void* block);

// Machine facts (the headless machine answers fixed values).
int PlatProcessorCount();
int PlatPhysicalMemory(uint64_t* total, uint64_t* available);   // 1 / 0
// OS name and build for the system report ("Linux 6.1.0 ...").
void PlatOsDescription(char* name, int nameSize, int* build, char* extra, int extraSize);
// 1 when a debugger traces this process (the log mirrors itself to stderr then).
int PlatDebuggerAttached();
// cpuid on x86-64: returns 0 when the instruction is unusable.
int PlatCpuid(uint32_t leaf, uint32_t regs[4]);
// Screen saver switch (the display must not sleep while the program runs).
void PlatSetScreenSaverEnabled(int enabled);
