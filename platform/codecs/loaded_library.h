// Optional libraries opened at their first use rather than linked: FFmpeg
// and FluidSynth bring some 120 codec, network, crypto and audio-server
// libraries with them, whose loading and relocation took a program about a
// tenth of a second before main, whether it ever played such a file or not.
#pragma once
#include "platform/system.h"

// The library by its versioned name (the one the headers were built
// against), or nullptr. Kept for the life of the process.
inline void* OpenLoadedLibrary(const char* soname) { return PlatOpenLibrary(soname); }

// Points `entry` at the library's function of that name; false when missing.
template <typename Function>
bool ResolveEntry(void* library, const char* name, Function*& entry) {
  entry = library ? reinterpret_cast<Function*>(PlatLibraryEntry(library, name)) : nullptr;
  return entry != nullptr;
}
