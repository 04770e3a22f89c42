// Mixer cost for 16 looping voices of mixed layouts whose pan and frequency
// change every period, reported as percent of one core ("core_pct": CPU
// seconds spent per second of audio, times 100).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/mixer.h"
#include "platform/backend.h"

namespace {

// Frames per render; out holds two int16 samples per frame, and 512 frames at 44100 Hz is about
// 11.6 ms of audio.
constexpr int kPeriod = 512;   // the SDL backend's period

// Makes a one-second buffer (avgBytesPerSec bytes) in the given layout with volume, pan and
// frequency control; for 22050 Hz mono 16-bit, blockAlign is 2 and the buffer is 44100 bytes.
AudioBuffer* MakeVoice(int rate, int channels, int bits, int seed) {
  AudioPcmFormat f{1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 0,
                   static_cast<uint16_t>(channels * bits / 8), static_cast<uint16_t>(bits)};
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  AudioBufferDesc d{AUDIO_BUFFER_CTRLVOLUME | AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_CTRLFREQUENCY,
                    f.avgBytesPerSec, &f};
  AudioBuffer* b = AudioCreateBuffer(&d);
  void *p1, *p2;
  uint32_t n1, n2;
  AudioLock(b, 0, f.avgBytesPerSec, &p1, &n1, &p2, &n2, 0);
  uint8_t* p = static_cast<uint8_t*>(p1);
  // A byte ramp shifted by the seed rather than a tone, so each voice's data differs; only the
  // first locked region is filled.
  for (uint32_t i = 0; i < n1; ++i) p[i] = static_cast<uint8_t>(i * 31 + seed * 17);
  AudioUnlock(b, p1, n1, p2, n2);
  return b;
}

void BM_Mix16Voices(benchmark::State& state) {
  PlatSetBackend(PLATFORM_HEADLESS);
  AudioOpenDevice();
  struct Layout {
    int rate, channels, bits;
  } layouts[] = {{44100, 2, 16}, {22050, 1, 16}, {48000, 2, 16}, {11025, 1, 8},
                 {32000, 2, 8},  {44100, 1, 16}, {16000, 1, 16}, {24000, 2, 16}};
  std::vector<AudioBuffer*> voices;
  for (int i = 0; i < 16; ++i) {
    const Layout& l = layouts[i % 8];
    AudioBuffer* b = MakeVoice(l.rate, l.channels, l.bits, i);
    // Four levels cycle over the voices: 0, -300, -600, -900.
    AudioSetVolume(b, -300 * (i % 4));
    AudioPlay(b, 1);
    voices.push_back(b);
  }
  std::vector<int16_t> out(kPeriod * 2);
  int tick = 0;
  for (auto _ : state) {
    ++tick;
    for (size_t i = 0; i < voices.size(); ++i) {
      // Pan sweeps -10000..10000 and frequency 8000..87999 every period; at tick 1, voice 2 gets
      // pan 2037 - 10000 = -7963 and frequency 8000 + 8053 = 16053.
      AudioSetPan(voices[i], ((tick * 37 + static_cast<int>(i) * 1000) % 20001) - 10000);
      AudioSetFrequency(voices[i], 8000 + (tick * 53 + static_cast<int>(i) * 4000) % 80000);
    }
    MixerRender(out.data(), kPeriod);
    benchmark::DoNotOptimize(out.data());
  }
  // Each iteration adds 512/44100/100; taken as a rate over CPU time and inverted, this is 100 ×
  // CPU seconds per audio second, so 0.116 ms per period reads as 1.
  state.counters["core_pct"] =
      benchmark::Counter(kPeriod / 44100.0 / 100.0,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (AudioBuffer* b : voices) AudioReleaseBuffer(b);
  AudioCloseDevice();
}
// Process CPU time includes every thread's work, which the counter above divides.
BENCHMARK(BM_Mix16Voices)->MeasureProcessCPUTime();

// The same voices at the device rate with nothing changing: the floor.
void BM_Mix16VoicesSteady(benchmark::State& state) {
  PlatSetBackend(PLATFORM_HEADLESS);
  AudioOpenDevice();
  std::vector<AudioBuffer*> voices;
  for (int i = 0; i < 16; ++i) {
    AudioBuffer* b = MakeVoice(44100, 2, 16, i);
    AudioPlay(b, 1);
    voices.push_back(b);
  }
  std::vector<int16_t> out(kPeriod * 2);
  for (auto _ : state) {
    MixerRender(out.data(), kPeriod);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["core_pct"] =
      benchmark::Counter(kPeriod / 44100.0 / 100.0,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (AudioBuffer* b : voices) AudioReleaseBuffer(b);
  AudioCloseDevice();
}
BENCHMARK(BM_Mix16VoicesSteady)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
