// Start-up timing marks (engine/core/starttrace.h). The clock is the
// monotonic one the benchmark reads too, so its spawn time and these marks
// line up.
#include "engine/core/starttrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
const char* TracePath() {
  static const char* const path = [] {
    const char* v = std::getenv("QV_START_TRACE");
    return v && *v ? v : nullptr;
  }();
  return path;
}

// Marks the moment the engine's code is loaded and its constructors run:
// what comes before is the executable's and its libraries' loading.
[[maybe_unused]] const bool g_loadedMark = [] {
  NoteStartPhase("loaded");
  return true;
}();

// Names already noted; a mark passed again is left out.
bool FirstPass(const char* name) {
  static std::mutex lock;
  static const char* seen[64];
  static int count = 0;
  std::lock_guard<std::mutex> guard(lock);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(seen[i], name) == 0) return false;
  if (count == 64) return false;
  seen[count++] = name;
  return true;
}
}  // namespace

void NoteStartPhase(const char* name) {
  const char* path = TracePath();
  if (!path || !FirstPass(name)) return;
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %lld\n", name, ns);
    std::fclose(f);
  }
}
