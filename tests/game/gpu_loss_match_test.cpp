// The scripted match on the GL device with the device lost every 37 game
// frames: each loss is seen on the next activation (as a window does) and
// the device re-created; every frame the game presents afterwards must equal
// the same frame of a run that never lost it. The recovery itself presents
// two cleared frames, so the lossy run's input and frame numbers are
// shifted by two per recovery to stay on the same game frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

constexpr int kLossEvery = 37;
constexpr int kRecoveryPresents = 2;
// The wipes (first and last frame): the credit's, and the title's once Z
// has jumped it (see harness.h).
constexpr std::pair<int, int> kWipes[] = {{241, kTitleStart}, {kTitleStart + 17, kPlayStart}};

// Presentation number of game frame g in the lossy run: every loss before
// it added the recovery's presents.
int LossyPresent(int g) { return g + kRecoveryPresents * ((g - 1) / kLossEvery); }

std::string FrameName(int present) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "frame_%06d", present);
  return buf;
}

// The reference script moved onto the lossy run's presentations, with a
// loss after every 37th game frame and the deactivation and activation
// through which a window notices it.
std::string LossyScript(const std::string& reference, int lastFrame) {
  std::multimap<int, std::string> events;
  std::istringstream in(reference);
  std::string line;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    const int frame = std::atoi(line.substr(0, sp).c_str());
    events.emplace(LossyPresent(frame), line.substr(sp + 1));
  }
  for (int g = kLossEvery; g < lastFrame; g += kLossEvery) {
    const int p = LossyPresent(g);
    events.emplace(p, "lose-device");
    events.emplace(p, "deactivate");
    events.emplace(p, "activate");
  }
  std::string out;
  for (const auto& [frame, what] : events) out += std::to_string(frame) + " " + what + "\n";
  return out;
}

TEST(GameOnGpu, DeviceLostEvery37FramesPresentsTheUninterruptedFrames) {
  if (!GlDeviceAvailable()) GTEST_SKIP() << "no GL 3.3 context on this machine";
  // The credit line (edged text in the glyph sheets), the title and a won
  // match on the play scene.
  Script s;
  Player p{&s, ScriptToPlay(&s)};
  p.Place(3, 3);
  p.Place(6, 6);
  p.Place(5, 5);
  p.Place(7, 6);
  p.Place(3, 5);
  p.Place(7, 7);
  p.Place(5, 3);
  const int last = p.frame + 8;
  s.Add(last, "close");

  RunOptions opt;
  opt.gpu = true;
  opt.frameEvery = 1;
  const GameRun plain = RunGame("gpu_loss_plain", s.text, opt);
  const GameRun lossy = RunGame("gpu_loss_lossy", LossyScript(s.text, last), opt);
  ASSERT_EQ(plain.exitCode, 0);
  ASSERT_EQ(lossy.exitCode, 0);

  int compared = 0, differing = 0;
  std::string first;
  for (int g = kLossEvery + 1; g < last; ++g) {
    if (g % kLossEvery == 0) continue;   // lost while presenting: shown after the recovery
    // A wipe draws onto what the screen kept from the frame before
    // (FlipScreenKeepBack); a recovery clears that, so the rest of a wipe
    // the device was lost in is drawn over black.
    const int lossBefore = (g - 1) / kLossEvery * kLossEvery;
    bool afterLossInWipe = false;
    for (const auto& [from, to] : kWipes) afterLossInWipe |= g <= to && lossBefore > from;
    if (afterLossInWipe) continue;
    const Frame a = plain.Dump(FrameName(g));
    const Frame b = lossy.Dump(FrameName(LossyPresent(g)));
    ASSERT_TRUE(a.ok()) << "no frame " << g << " in the plain run";
    ASSERT_TRUE(b.ok()) << "no frame " << g << " (present " << LossyPresent(g) << ") in the lossy run";
    ++compared;
    if (a.rgb != b.rgb || a.width != b.width) {
      if (differing++ == 0) {
        first = std::to_string(g);
        int n = 0, fx = -1, fy = -1;
        for (int y = 0; y < a.height; ++y)
          for (int x = 0; x < a.width; ++x)
            if (!(a.at(x, y) == b.at(x, y)) && n++ == 0) fx = x, fy = y;
        first += " (" + std::to_string(n) + " pixels, first (" + std::to_string(fx) + ", " + std::to_string(fy) + "))";
        for (int d = -3; d <= 3; ++d) {
          const Frame c = plain.Dump(FrameName(g + d));
          if (c.ok() && c.rgb == b.rgb) first += "; equals the plain frame " + std::to_string(g + d);
        }
      }
    }
  }
  EXPECT_GT(compared, 250);
  EXPECT_EQ(differing, 0) << "first differing game frame " << first;
  // The recoveries really happened: the frames they present are cleared.
  const Frame cleared = lossy.Dump(FrameName(LossyPresent(kLossEvery) + 1));
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(cleared.at(320, 240), (Rgb{0, 0, 0}));
}

}  // namespace
