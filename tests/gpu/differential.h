// Seeded random drawing run on the GL device and on the software renderer
// in turn, the current draw target of both compared after every operation.
// A mismatch is cut down to the shortest sequence that still shows it, so
// the report is a handful of calls that can be pasted into a test.
//
// Only public calls draw. The engine holds one renderer per process, so
// each pass starts and ends the engine; the two passes' pictures are
// compared afterwards.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/device.h"
#include "tests/graphics/gpu_engine_fixture.h"
#include "tests/support/scratch.h"

namespace difftest {

// The screen and the largest texture side the device may use: small enough
// that the keyed picture spans two texture cells, large enough that a
// drawable image of the screen's size is one render target.
constexpr int kW = 64, kH = 48, kMaxTexture = 64;

enum Kind {
  kMakeTarget,     // v0 slot, v1 size class
  kDeleteTarget,   // v0 slot
  kSelect,         // v0 slot, -1 the back screen
  kArea,           // v0..v3 corners
  kBlend,          // v0 mode, v1 param
  kBright,         // v0..v2
  kClear,          // v0 whole (0) or v1..v4 area
  kRect,           // v0..v3 corners, v4 fill, v5 colour
  kLine,           // v0..v3 ends, v4 thickness, v5 colour
  kCircle,         // v0, v1 centre, v2 radius, v3 fill, v5 colour
  kTriangle,       // v0..v5 corners, v6 fill, v7 colour
  kImage,          // v0, v1 position, v2 picture, v3 trans
  kImageRect,      // v0, v1 position, v2..v5 source rectangle, v6 picture, v7 trans
  kTargetImage,    // v0, v1 position, v2 slot, v3 trans
  kText,           // v0, v1 position, v2 string, v5 colour
  kDrawMode,       // v0 filter (pinned sequences only: the generator never picks it)
  kKinds
};

struct Op {
  int kind = 0;
  int v[8] = {};
};

struct GenOptions {
  int count = 200;
};

std::vector<Op> Generate(uint32_t seed, const GenOptions& options);
// One call per line, as C (`img1 = MakeDrawableImage(...)`).
std::string Describe(const std::vector<Op>& ops);

// The first disagreement of the two passes, or ok.
struct Mismatch {
  bool ok = true;
  size_t op = 0;            // index of the operation after which it showed
  std::string what;         // rule broken, place, both colours
};

// Both passes over ops, compared after each; colorBits is asked of the
// device, and the software pass uses what the device reports.
Mismatch RunBoth(const std::vector<Op>& ops, int colorBits = 32);

// Shortest failing sequence found from a failing one (delta debugging on
// the prefix up to the first mismatch), within maxTrials double passes.
std::vector<Op> Shrink(std::vector<Op> ops, int colorBits, int maxTrials, Mismatch* last);

// Seeds [first, first + count); every failing seed's report (seed, shrunk
// calls, mismatch) goes to *report, and false is returned when any failed.
bool Campaign(uint32_t first, int count, const GenOptions& options, std::string* report,
              int colorBits = 32, int maxShrinkTrials = 60);

// Whether a GL context can be had at all.
bool DeviceAvailable();

}  // namespace difftest
