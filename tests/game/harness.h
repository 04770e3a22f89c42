// Runs the built game headless with an input script and reads back what it
// presented (PNG dumps) and played (the WAV capture).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool ok() const { return width > 0; }
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

bool ReadPng(const std::string& path, Frame* frame);
// Within `tol` per channel (a 16-bit screen widens colours by bit replication).
bool Near(Rgb a, Rgb b, int tol = 8);

// What a shell command prints, without its trailing newlines and spaces.
std::string Capture(const std::string& command);
// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

struct GameRun {
  std::string dir;        // frames and capture land here
  std::shared_ptr<qvtest::ScratchFolder> scratch;   // removes dir with the last copy
  int exitCode = -1;
  Frame Dump(const std::string& name) const;
  std::vector<int16_t> Audio() const;   // interleaved stereo, 44100 Hz
  bool HasFrame(const std::string& name) const;
};

struct RunOptions {
  int frameEvery = 0;
  int maxFrames = 3000;
  bool audio = false;
  std::string cwd;        // default: the source root, where media/ lives
  bool gpu = false;       // draw with the GL device (QV_GL=1) instead of the software renderer
  // A screen of this many bits instead of the game's 16: the game's own
  // code then runs in a child of the test process, with the mode set first.
  int screenBits = 0;
};

// Whether a GL 3.3 context can be made here at all (Mesa's llvmpipe), for
// the runs with RunOptions::gpu.
bool GlDeviceAvailable();

// Runs quadrix from the source root (where media/ lives).
GameRun RunGame(const std::string& name, const std::string& script, RunOptions options = {});

// Input-script builder. Frame numbers are presentations.
struct Script {
  std::string text;
  void Add(int frame, const std::string& what);
  void Down(int frame, const std::string& key) { Add(frame, "down " + key); }
  void Up(int frame, const std::string& key) { Add(frame, "up " + key); }
  void Dump(int frame, const std::string& name) { Add(frame, "dump " + name); }
  // Key(s) held for one frame; returns the first frame a new tap is accepted.
  int Tap(int frame, std::initializer_list<const char*> keys);
};

// Fixed points of the opening: the credit scene presents 241 frames and its
// wipe 40 more; Z held from the title's first frame jumps it to frame 45 and
// wipes at its frame 61; the play scene starts right after that wipe.
constexpr int kTitleStart = 281;
constexpr int kPlayStart = kTitleStart + 17 + 40;   // 338

// Reaches the play scene with Z held through the title and released during
// the wipe; returns the first play frame's presentation number.
int ScriptToPlay(Script* s);

// A player's moves on the board, counted from a play-scene presentation.
struct Player {
  Script* s;
  int frame;
  int cx = 6, cy = 6;            // cursor; back to the centre after each placement
  void Place(int x, int y);      // move there with arrow taps, then Z
  void SwitchMode();             // X
  // In exchange mode: pick line a then line b with the given axis keys.
  void Exchange(int a, int b, bool rows);
  int lineCursor = 6;
};

// Screen positions of the board.
inline int CellX(int x) { return 25 + 30 * x; }
inline int CellY(int y) { return 60 + 30 * y; }
