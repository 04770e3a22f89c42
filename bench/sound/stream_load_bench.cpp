// Loading a 10-minute MP3 and Ogg Vorbis file with LoadSoundFile on the
// headless machine: the load decides from the converter's reported size and
// streams without decoding. Reports CPU time per load and, as counters, the
// engine's allocated bytes beyond the file image while the stream plays.
// The inputs are made once (sox, lame, oggenc) in the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "platform/backend.h"
#include "qvlib.h"

namespace {

std::string LongMedia(const char* ext) {
  static std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-bench-stream";
    if (!std::ifstream(d + "/ten.ogg").good()) {
      std::string cmd = "mkdir -p '" + d + "' && sox -n -r 44100 -c 2 -b 16 '" + d +
                        "/ten.wav' synth 600 sine 200-2000 pinknoise remix 1 2 gain -8 && "
                        "lame --quiet -b 128 '" + d + "/ten.wav' '" + d + "/ten.mp3' && "
                        "oggenc -Q -q 3 -o '" + d + "/ten.ogg' '" + d + "/ten.wav' && rm '" + d +
                        "/ten.wav'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "making the bench media failed\n");
    }
    return d;
  }();
  return dir + "/ten." + ext;
}

long FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? long(in.tellg()) : -1;
}

void LoadLong(benchmark::State& state, const char* ext) {
  std::string path = LongMedia(ext);
  PlatSetBackend(PLATFORM_HEADLESS);
  StartAcm();
  if (StartSound() != 0) {
    state.SkipWithError("sound did not start");
    return;
  }
  int before = GetAllocTotalSize();
  long held = 0;
  for (auto _ : state) {
    int h = LoadSoundFile(path.c_str(), 1, -1);
    if (h == -1) {
      state.SkipWithError("load failed");
      break;
    }
    state.PauseTiming();
    PlaySoundHandle(h, PLAY_BACKGROUND, 1);
    ServiceSound();
    held = GetAllocTotalSize() - before;
    DeleteSoundHandle(h);
    state.ResumeTiming();
  }
  long file = FileBytes(path);
  state.counters["file_MB"] = double(file) / 1e6;
  state.counters["beyond_file_MB"] = double(held - file) / 1e6;
  EndSound();
  EndAcm();
}

void BM_LoadTenMinuteMp3(benchmark::State& state) { LoadLong(state, "mp3"); }
void BM_LoadTenMinuteOgg(benchmark::State& state) { LoadLong(state, "ogg"); }
BENCHMARK(BM_LoadTenMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadTenMinuteOgg)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
