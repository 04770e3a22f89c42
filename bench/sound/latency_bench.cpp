// Time from PlaySoundHandle to the first non-silent sample leaving the mixer
// on the SDL backend at its default settings (SDL's dummy driver, so the run
// needs no sound card and plays nothing aloud: its thread pulls periods in
// real time like a card would). A tap on the mixer stamps the first audible
// period; the figure is wall time, reported per play as manual time. What a
// card adds after the mixer (its own one or two periods) is not in it.
// A memory sound and a stream sound (one second of ring, refilled by the
// service thread) are both measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/sound.h"
#include "platform/audio/mixer.h"
#include "platform/backend.h"
#include "qvlib.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Tap {
  std::mutex lock;
  std::condition_variable heard;
  bool armed = false;
  bool done = false;
  Clock::time_point at;
};

void OnPeriod(const int16_t* out, int frames, void* context) {
  auto* t = static_cast<Tap*>(context);
  std::lock_guard<std::mutex> g(t->lock);
  if (!t->armed || t->done) return;
  for (int i = 0; i < frames * 2; ++i) {
    if (out[i] != 0) {
      t->at = Clock::now();
      t->done = true;
      t->heard.notify_all();
      return;
    }
  }
}

// A 16-bit stereo 44100 Hz square wave of `seconds`, loud from its first sample.
std::string WriteTone(const char* name, int seconds) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-bench-latency-" + name;
  uint32_t frames = 44100u * uint32_t(seconds), data = frames * 4;
  std::vector<uint8_t> w;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)); w.push_back(uint8_t(v >> 8)); };
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  u32(36 + data);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16); u16(1); u16(2); u32(44100); u32(44100 * 4); u16(4); u16(16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (uint32_t i = 0; i < frames; ++i) {
    int16_t v = (i / 50) % 2 ? 8000 : -8000;
    u16(uint16_t(v));
    u16(uint16_t(v));
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(w.data()),
                                              std::streamsize(w.size()));
  return path;
}

void PlayToSample(benchmark::State& state, int createType) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatSetBackend(PLATFORM_SDL);
  StartAcm();
  if (StartSound() != 0) {
    state.SkipWithError("sound did not start");
    EndAcm();
    return;
  }
  std::string path = WriteTone(createType == CREATE_DECODED ? "memory.wav" : "stream.wav", 2);
  SoundDefaults.createType = createType;
  int h = LoadSoundFile(path.c_str(), 1, -1);
  Tap tap;
  MixerSetTap(OnPeriod, &tap);
  int missed = 0;
  struct {
    uint32_t x = 12345;
    uint32_t Next() { return x = x * 1103515245u + 12345u, x >> 8; }
  } phase;
  for (auto _ : state) {
    if (h == -1) {
      state.SkipWithError("load failed");
      break;
    }
    {
      std::lock_guard<std::mutex> g(tap.lock);
      tap.armed = true;
      tap.done = false;
    }
    Clock::time_point start = Clock::now();
    PlaySoundHandle(h, PLAY_BACKGROUND, 1);
    std::unique_lock<std::mutex> g(tap.lock);
    if (!tap.heard.wait_until(g, start + std::chrono::seconds(2), [&] { return tap.done; })) {
      ++missed;
      state.SetIterationTime(2.0);
    } else {
      state.SetIterationTime(std::chrono::duration<double>(tap.at - start).count());
    }
    tap.armed = false;
    g.unlock();
    StopSoundHandle(h);
    // The next play lands at a random point of the output period, as a
    // game's frames do; right after a notification it would always wait
    // a whole period.
    std::this_thread::sleep_for(std::chrono::microseconds(phase.Next() % 11610));
  }
  MixerSetTap(nullptr, nullptr);
  state.counters["missed"] = missed;
  if (h != -1) DeleteSoundHandle(h);
  SoundDefaults.createType = CREATE_DECODED;
  EndSound();
  EndAcm();
  std::remove(path.c_str());
}

void BM_SdlPlayToFirstSampleMemory(benchmark::State& state) {
  PlayToSample(state, CREATE_DECODED);
}
void BM_SdlPlayToFirstSampleStream(benchmark::State& state) {
  PlayToSample(state, CREATE_STREAM_FILE);
}
BENCHMARK(BM_SdlPlayToFirstSampleMemory)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(BM_SdlPlayToFirstSampleStream)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace
