// Loading a 10-minute MP3, Ogg Vorbis, FLAC and MIDI file with LoadSoundFile
// on the headless machine: the load decides from the converter's reported
// size and streams without decoding. Reports CPU time per load (which
// primes the ring: for MIDI that starts the synthesizer) and, as counters, the engine's allocated
// bytes beyond the file image while the stream plays and the growth of the
// process's resident memory over the runs (the media libraries allocate
// outside the engine: FFmpeg's decoder state, FluidSynth's synthesizer and
// the instruments it read from the soundfont).
// The inputs are made once (sox, lame, oggenc; the MIDI score is written
// here) in the temporary folder. MIDI renders with the system's General
// MIDI soundfont, or the one QV_BENCH_SOUNDFONT names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/sounddec/midi_fixture.h"
#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "platform/backend.h"
#include "platform/codec.h"
#include "qvlib.h"

namespace {

std::string LongMedia(const char* ext) {
  static std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-bench-stream";
    if (!std::ifstream(d + "/ten.flac").good()) {
      std::string cmd = "mkdir -p '" + d + "' && sox -n -r 44100 -c 2 -b 16 '" + d +
                        "/ten.wav' synth 600 sine 200-2000 pinknoise remix 1 2 gain -8 && "
                        "lame --quiet -b 128 '" + d + "/ten.wav' '" + d + "/ten.mp3' && "
                        "oggenc -Q -q 3 -o '" + d + "/ten.ogg' '" + d + "/ten.wav' && "
                        "sox '" + d + "/ten.wav' '" + d + "/ten.flac' && rm '" + d + "/ten.wav'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "making the bench media failed\n");
    }
    std::vector<uint8_t> mid = midifix::LongMidiFile(600);
    std::ofstream(d + "/ten.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(mid.data()), std::streamsize(mid.size()));
    return d;
  }();
  return dir + "/ten." + ext;
}

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

long FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? long(in.tellg()) : -1;
}

void LoadLong(benchmark::State& state, const char* ext) {
  std::string path = LongMedia(ext);
  PlatSetBackend(PLATFORM_HEADLESS);
  StartAcm();
  if (const char* font = std::getenv("QV_BENCH_SOUNDFONT")) MediaSetSoundFonts(font);
  if (StartSound() != 0) {
    state.SkipWithError("sound did not start");
    return;
  }
  int64_t before = GetAllocTotalSize();
  int64_t held = 0;
  long rssBefore = ResidentKb(), rssPeak = 0;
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
    rssPeak = std::max(rssPeak, ResidentKb());
    DeleteSoundHandle(h);
    state.ResumeTiming();
  }
  long file = FileBytes(path);
  state.counters["file_MB"] = double(file) / 1e6;
  state.counters["beyond_file_MB"] = double(held - file) / 1e6;
  state.counters["rss_growth_MB"] = double(rssPeak - rssBefore) / 1e3;
  EndSound();
  EndAcm();
}

// The floor under every load above: LoadSoundFile reads the whole file
// into memory before any decoder looks at it.
void ReadImage(benchmark::State& state, const char* ext) {
  std::string path = LongMedia(ext);
  for (auto _ : state) {
    int size = 0;
    void* image = ReadWholeFileImage(path.c_str(), &size);
    if (!image) {
      state.SkipWithError("read failed");
      break;
    }
    QV_FREE(image);
  }
}

void BM_ReadTenMinuteFlacImage(benchmark::State& state) { ReadImage(state, "flac"); }
BENCHMARK(BM_ReadTenMinuteFlacImage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadTenMinuteMp3(benchmark::State& state) { LoadLong(state, "mp3"); }
void BM_LoadTenMinuteOgg(benchmark::State& state) { LoadLong(state, "ogg"); }
void BM_LoadTenMinuteFlac(benchmark::State& state) { LoadLong(state, "flac"); }
void BM_LoadTenMinuteMidi(benchmark::State& state) { LoadLong(state, "mid"); }
BENCHMARK(BM_LoadTenMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadTenMinuteOgg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadTenMinuteFlac)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadTenMinuteMidi)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
