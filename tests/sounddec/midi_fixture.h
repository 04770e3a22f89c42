// A small standard MIDI file written by the tests themselves: one track,
// a tempo, a piano and a short phrase with a chord, about 1.2 seconds.
#pragma once
#include <cstdint>
#include <vector>

namespace midifix {

inline void Var(std::vector<uint8_t>& t, uint32_t v) {
  uint8_t b[4];
  int n = 0;
  do {
    b[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n--) t.push_back(uint8_t(b[n] | (n ? 0x80 : 0)));
}

inline std::vector<uint8_t> Phrase() {
  std::vector<uint8_t> t;
  auto ev = [&](uint32_t delta, std::initializer_list<uint8_t> bytes) {
    Var(t, delta);
    t.insert(t.end(), bytes);
  };
  ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});   // 500000 us per quarter
  ev(0, {0xC0, 0x00});                           // piano
  const uint8_t notes[] = {60, 64, 67, 72};
  for (uint8_t n : notes) {
    ev(0, {0x90, n, 100});
    ev(48, {0x80, n, 0});   // an eighth at 96 ticks per quarter
  }
  ev(0, {0x90, 60, 90});
  ev(0, {0x90, 64, 90});
  ev(0, {0x90, 67, 90});
  ev(96, {0x80, 60, 0});
  ev(0, {0x80, 64, 0});
  ev(0, {0x80, 67, 0});
  ev(0, {0xFF, 0x2F, 0x00});
  return t;
}

inline std::vector<uint8_t> SmallMidiFile() {
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  std::vector<uint8_t> track = Phrase();
  f.insert(f.end(), {'M', 'T', 'r', 'k'});
  uint32_t n = uint32_t(track.size());
  f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

}  // namespace midifix
