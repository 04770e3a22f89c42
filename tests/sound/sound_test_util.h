// Shared helpers of the sound tests: synthetic WAVE files, capture reading
// and a pump that stands in for the game loop.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sound/sound.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "qvlib.h"

namespace sndtest {

inline void PutLe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A PCM WAVE image of the given samples (interleaved, already in the file's
// sample width: 8-bit unsigned or 16-bit signed).
inline std::vector<uint8_t> WaveImage(int rate, int channels, int bits,
                                      const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> v;
  int block = channels * bits / 8;
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  PutLe(v, 36 + static_cast<uint32_t>(pcm.size()), 4);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(v, 16, 4);
  PutLe(v, 1, 2);
  PutLe(v, channels, 2);
  PutLe(v, rate, 4);
  PutLe(v, rate * block, 4);
  PutLe(v, block, 2);
  PutLe(v, bits, 2);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  PutLe(v, static_cast<uint32_t>(pcm.size()), 4);
  v.insert(v.end(), pcm.begin(), pcm.end());
  return v;
}

// 16-bit stereo frames whose every sample differs from its neighbours, so a
// gap, a repeat or a shift shows in a comparison. The right channel is always
// odd, so no frame is silent.
inline std::vector<int16_t> Ramp16(int frames, int seed = 1) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<int16_t>(((i * 7 + seed) % 20000) - 10000);
    s[2 * i + 1] = static_cast<int16_t>(((i * 13 + seed * 3) % 12000) * 2 - 11999);
  }
  return s;
}

// The capture without its silent frames.
inline std::vector<int16_t> Audible(const std::vector<int16_t>& s) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    if (s[i] || s[i + 1]) {
      out.push_back(s[i]);
      out.push_back(s[i + 1]);
    }
  return out;
}

inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    b[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
    b[2 * i + 1] = static_cast<uint8_t>((s[i] >> 8) & 0xFF);
  }
  return b;
}

// Tests run as parallel processes in one folder and write the same files:
// each writes a private copy and renames it into place, so a reader never
// sees another process's half-written file.
inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& data) {
  std::string path = std::string("sound_test_") + name;
  std::string part = path + "." + std::to_string(getpid()) + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (f) {
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    std::rename(part.c_str(), path.c_str());
  }
  return path;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  data.resize(n > 0 ? n : 0);
  if (n > 0 && std::fread(data.data(), 1, n, f) != static_cast<size_t>(n)) data.clear();
  std::fclose(f);
  return data;
}

// The capture's samples (interleaved stereo), after its 44-byte header.
inline std::vector<int16_t> ReadCapture(const std::string& path) {
  std::vector<uint8_t> d = ReadFile(path);
  std::vector<int16_t> s;
  if (d.size() < 44) return s;
  s.resize((d.size() - 44) / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(d[44 + 2 * i] | (d[45 + 2 * i] << 8));
  return s;
}

// Index of the first frame whose samples are not both zero, or -1.
inline long FirstSound(const std::vector<int16_t>& s, size_t fromFrame = 0) {
  for (size_t i = fromFrame; i * 2 + 1 < s.size(); ++i)
    if (s[2 * i] || s[2 * i + 1]) return static_cast<long>(i);
  return -1;
}

// Runs the game loop's share of sound work for ms of virtual time.
inline void Pump(int ms, int step = 10) {
  for (int t = 0; t < ms; t += step) {
    ServiceSound();
    SleepMs(step);
  }
}

// Sound started on the headless machine, optionally capturing.
class SoundTest : public ::testing::Test {
 protected:
  void StartWithCapture(const std::string& capture) {
    PlatSetBackend(PLATFORM_HEADLESS);
    if (capture.empty()) unsetenv("QV_AUDIO_CAPTURE");
    else setenv("QV_AUDIO_CAPTURE", capture.c_str(), 1);
    StartAcm();
    ASSERT_EQ(StartSound(), 0);
    unsetenv("QV_AUDIO_CAPTURE");
  }
  void SetUp() override {}
  void Start() { StartWithCapture(""); }
  void Stop() {
    if (SoundState.started) {
      EndSound();
      EndAcm();
    }
  }
  void TearDown() override { Stop(); }
};

}  // namespace sndtest
