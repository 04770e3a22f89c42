// The whole game on the GL device, headless: the same scripted match as on
// the software renderer must present the same frames, frame for frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/graphics/shader_archive.h"
#include "harness.h"
#include "platform/backend.h"
#include "platform/gpu.h"

namespace {

struct FrameDiff {
  int over = 0;        // pixels with a channel beyond the tolerance
  int firstX = -1, firstY = -1;
};

// Per channel: both sides draw 8 bits per channel (the software run on a
// 32-bit screen), and the device's blends may round a step apart.
constexpr int kTolerance = 1;

FrameDiff Compare(const Frame& a, const Frame& b) {
  FrameDiff d;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!Near(a.at(x, y), b.at(x, y), kTolerance)) {
        if (d.over++ == 0) {
          d.firstX = x;
          d.firstY = y;
        }
      }
  return d;
}

TEST(GameOnGpu, ScriptedMatchPresentsTheSoftwareFrames) {
  if (!GlDeviceAvailable()) GTEST_SKIP() << "no GL 3.3 context on this machine";
  Script s;
  // Credit line, the wipe, the title's first frames (Z held jumps the
  // logo), the play scene and a won match: a present missing on either
  // side shifts every later frame by a whole scene step.
  std::vector<std::string> names;
  auto dump = [&](int frame, const std::string& name) {
    s.Dump(frame, name);
    names.push_back(name);
  };
  dump(120, "credit");
  dump(260, "wipe");
  dump(kTitleStart + 3, "title");
  Player p{&s, ScriptToPlay(&s)};
  dump(p.frame + 1, "play");
  p.Place(3, 3);
  p.Place(6, 6);
  p.Place(5, 5);
  p.Place(7, 6);
  p.Place(3, 5);
  p.Place(7, 7);
  dump(p.frame - 1, "before");
  p.Place(5, 3);
  dump(p.frame + 5, "won");
  s.Add(p.frame + 6, "close");

  // The device's window draws in the desktop's 32 bits, whatever the game
  // asks for: the software run draws on a 32-bit screen too.
  RunOptions soft32;
  soft32.screenBits = 32;
  const GameRun soft = RunGame("gpu_match_soft", s.text, soft32);
  RunOptions gl;
  gl.gpu = true;
  const GameRun gpu = RunGame("gpu_match_gl", s.text, gl);
  ASSERT_EQ(soft.exitCode, 0);
  ASSERT_EQ(gpu.exitCode, 0);

  for (const std::string& name : names) {
    const Frame a = soft.Dump(name), b = gpu.Dump(name);
    ASSERT_TRUE(a.ok()) << name;
    ASSERT_TRUE(b.ok()) << name;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const FrameDiff d = Compare(a, b);
    // Filled circles differ by design in their first and last rows (the
    // device's spans there are as wide as the next row's step, the
    // software rasterizer keeps a single centre pixel): a few pixels per
    // stone, never a shifted scene. The credit line is edged text: the
    // device's glyph cache edges the whole 3 x 3 block around each glyph
    // pixel, the memory cache only the four direct neighbours, so the
    // diagonal corners of the edges differ there (about 300 pixels).
    const int allowed = name == "credit" ? 600 : 200;
    EXPECT_LE(d.over, allowed) << name << ": first at (" << d.firstX << ", " << d.firstY << ")";
  }

  // The device really drew the board: a star point's top row (radius 4 at
  // column 3, row 3) is three pixels wide there and one on software.
  const Frame a = soft.Dump("play"), b = gpu.Dump("play");
  const Rgb kBoard{255, 165, 0};
  EXPECT_TRUE(Near(a.at(CellX(3) - 1, CellY(3) - 4), kBoard));
  EXPECT_TRUE(Near(b.at(CellX(3) - 1, CellY(3) - 4), Rgb{0, 0, 0}));
}

}  // namespace
