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

// A standard MIDI file of the given track bodies (format 1 when more than one).
inline std::vector<uint8_t> MidiFile(const std::vector<std::vector<uint8_t>>& tracks,
                                     uint16_t division = 96) {
  uint16_t format = tracks.size() > 1 ? 1 : 0;
  uint16_t count = uint16_t(tracks.size());
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format),
                            uint8_t(count >> 8), uint8_t(count), uint8_t(division >> 8),
                            uint8_t(division)};
  for (const auto& track : tracks) {
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    uint32_t n = uint32_t(track.size());
    f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    f.insert(f.end(), track.begin(), track.end());
  }
  return f;
}

inline std::vector<uint8_t> SmallMidiFile() { return MidiFile({Phrase()}); }

inline void Tempo(std::vector<uint8_t>& t, uint32_t delta, uint32_t microsPerQuarter) {
  Var(t, delta);
  t.insert(t.end(), {0xFF, 0x51, 0x03, uint8_t(microsPerQuarter >> 16),
                     uint8_t(microsPerQuarter >> 8), uint8_t(microsPerQuarter)});
}

inline void EndOfTrack(std::vector<uint8_t>& t) { t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00}); }

// A piano playing quarter-second notes for `seconds` (96 ticks per quarter
// at 120 beats a minute), in running status after the first note: a few
// bytes a second, so a ten-minute score stays a small file.
inline std::vector<uint8_t> LongMidiFile(int seconds) {
  std::vector<uint8_t> t;
  Tempo(t, 0, 500000);
  t.insert(t.end(), {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100});
  const uint8_t notes[] = {60, 64, 67, 72, 65, 69};
  for (int i = 0; i < seconds * 4; ++i) {
    uint8_t n = notes[i % 6], next = notes[(i + 1) % 6];
    Var(t, 48);
    t.insert(t.end(), {n, 0});   // note on at velocity 0 ends the note
    if (i + 1 < seconds * 4) t.insert(t.end(), {0x00, next, 100});
  }
  EndOfTrack(t);
  return MidiFile({t});
}

// One note held for `ticks` ticks at the given tempo: a few dozen bytes
// whose score may last for hours.
inline std::vector<uint8_t> HeldNoteMidi(uint32_t ticks, uint32_t microsPerQuarter,
                                         uint16_t division = 96) {
  std::vector<uint8_t> t;
  Tempo(t, 0, microsPerQuarter);
  t.insert(t.end(), {0x00, 0x90, 60, 100});
  Var(t, ticks);
  t.insert(t.end(), {0x80, 60, 0});
  EndOfTrack(t);
  return MidiFile({t}, division);
}

}  // namespace midifix
