#include "differential.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/gpu.h"

namespace difftest {
namespace {

// Blend modes both renderers draw.
const int kModes[] = {BLEND_NONE, BLEND_ALPHA, BLEND_ADD, BLEND_SUB, BLEND_MUL, BLEND_INVERT, BLEND_MUL_ALPHA};
// Drawable image sizes: the screen's, two classes of one other size (so
// that switching between two images of one size happens) and a tall one.
const int kSizes[][2] = {{kW, kH}, {40, 24}, {40, 24}, {24, 40}};
constexpr int kSlots = 3;
const char* const kTexts[] = {"Quadrix", "ab 12", "\x82\xa0\x82\xa2", "Z"};   // "あい" in code page 932
constexpr int kPictures = 3;   // keyed, alpha, derived from keyed across a cell edge
const char* const kPictureNames[] = {"keyed", "alpha", "derived"};

// A small, fully specified generator: the same seed gives the same calls
// with every standard library.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  int In(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  uint32_t s_;
};

int Coord(Rng& r, int limit) { return r.In(-8, limit + 8); }
// The software scan conversion takes whole pixels of its fixed-point
// coordinates by truncating toward zero, so a triangle corner left of or
// above the target moves that triangle's rows by one there (the middle row
// is drawn twice); the device has no such step. Corners of filled triangles
// and of thick lines (two triangles in software) stay at 0 or beyond.
int Corner(Rng& r, int limit) { return r.In(0, limit + 8); }
int Colour(Rng& r) { return r.Below(256) << 16 | r.Below(256) << 8 | r.Below(256); }

struct Weight {
  int kind, weight;
};
const Weight kWeights[] = {
    {kMakeTarget, 3}, {kDeleteTarget, 2}, {kSelect, 9}, {kArea, 7},   {kBlend, 6},
    {kBright, 4},     {kClear, 2},        {kRect, 12},  {kLine, 12},  {kCircle, 8},
    {kTriangle, 8},   {kImage, 7},        {kImageRect, 5}, {kTargetImage, 4}, {kText, 4},
};

Op Pick(Rng& r) {
  int total = 0;
  for (const Weight& w : kWeights) total += w.weight;
  int n = r.Below(total), kind = 0;
  for (const Weight& w : kWeights) {
    if (n < w.weight) {
      kind = w.kind;
      break;
    }
    n -= w.weight;
  }
  Op op;
  op.kind = kind;
  int* v = op.v;
  switch (kind) {
    case kMakeTarget: v[0] = r.Below(kSlots); v[1] = r.Below(4); break;
    case kDeleteTarget: v[0] = r.Below(kSlots); break;
    case kSelect: v[0] = r.In(-1, kSlots - 1); break;
    case kArea:
      for (int i = 0; i < 4; ++i) v[i] = Coord(r, i & 1 ? kH : kW);
      if (r.OneIn(4)) v[0] = v[1] = 0, v[2] = kW, v[3] = kH;
      break;
    case kBlend: {
      v[0] = kModes[r.Below(7)];
      const int p[] = {0, 255, 128};
      v[1] = r.OneIn(2) ? p[r.Below(3)] : r.Below(256);
      break;
    }
    case kBright:
      if (r.OneIn(3)) {
        v[0] = v[1] = v[2] = 255;
      } else {
        for (int i = 0; i < 3; ++i) v[i] = r.Below(256);
      }
      break;
    case kClear:
      v[0] = r.Below(2);
      for (int i = 1; i < 5; ++i) v[i] = r.In(0, i & 1 ? kW : kH);
      if (v[1] > v[3]) std::swap(v[1], v[3]);
      if (v[2] > v[4]) std::swap(v[2], v[4]);
      break;
    case kRect:
      for (int i = 0; i < 4; ++i) v[i] = Coord(r, i & 1 ? kH : kW);
      v[4] = r.Below(2);
      v[5] = Colour(r);
      // An outline with its corners in mixed order is drawn from different
      // corners by each renderer (the device swaps both pairs together).
      // An outline without width or height is four lines in software and
      // nothing on the device.
      if (!v[4] && v[0] > v[2]) std::swap(v[0], v[2]);
      if (!v[4] && v[1] > v[3]) std::swap(v[1], v[3]);
      if (!v[4] && (v[0] == v[2] || v[1] == v[3])) v[4] = 1;
      break;
    case kLine: {
      for (int i = 0; i < 4; ++i) v[i] = Corner(r, i & 1 ? kH : kW) + 3;
      if (r.OneIn(4)) v[2] = v[0];   // vertical and horizontal lines take their own paths
      else if (r.OneIn(3)) v[3] = v[1];
      const int t[] = {1, 1, 1, 0, 2, 3, 5};
      v[4] = t[r.Below(7)];
      v[5] = Colour(r);
      break;
    }
    case kCircle:
      v[0] = Coord(r, kW);
      v[1] = Coord(r, kH);
      v[2] = r.OneIn(6) ? 0 : r.In(1, 24);
      v[3] = r.Below(2);
      v[5] = Colour(r);
      break;
    case kTriangle:
      for (int i = 0; i < 6; ++i) v[i] = Corner(r, i & 1 ? kH : kW);
      v[6] = r.Below(2);
      v[7] = Colour(r);
      break;
    case kImage:
      v[0] = r.In(-30, kW);
      v[1] = r.In(-30, kH);
      v[2] = r.Below(kPictures);
      v[3] = r.Below(2);
      // Drawn without transparency, the alpha picture shows the colour its
      // fully transparent pixels hold on the device and black in software.
      if (v[2] == 1) v[3] = 1;
      break;
    case kImageRect:
      v[0] = r.In(-30, kW);
      v[1] = r.In(-30, kH);
      v[2] = r.In(0, 70);   // the keyed picture is 80 x 40: cells 64 + 16
      v[3] = r.In(0, 36);
      v[4] = r.In(1, 24);
      v[5] = r.In(1, 24);
      v[6] = r.Below(2);
      v[7] = v[6] == 1 ? 1 : r.Below(2);
      break;
    case kTargetImage:
      v[0] = r.In(-30, kW);
      v[1] = r.In(-30, kH);
      v[2] = r.Below(kSlots);
      v[3] = r.Below(2);
      break;
    case kText:
      v[0] = r.In(-10, kW - 8);
      v[1] = r.In(-10, kH - 8);
      v[2] = r.Below(4);
      v[5] = Colour(r);
      break;
    default:
      break;
  }
  return op;
}

unsigned Mc(int rgb) { return MakeColor(rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255); }

// The test pictures, written once per process: 80 x 40 opaque with black
// (the transparent colour) on a diagonal band, 24 x 20 with an alpha ramp
// holding 0 and 255.
struct PictureFiles {
  std::string keyed, alpha;
  PictureFiles() {
    const std::string dir = qvtest::ProcessScratch("difftest").string();
    keyed = dir + "/keyed.png";
    alpha = dir + "/alpha.png";
    WritePictureFile(keyed, 80, 40, [](int x, int y) -> uint32_t {
      if ((x + y) % 9 == 0) return 0;
      return static_cast<uint32_t>(x * 3 & 255) << 16 | static_cast<uint32_t>(y * 6 & 255) << 8 | 90;
    });
    std::vector<uint8_t> rgba(24 * 20 * 4);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 24; ++x) {
        uint8_t* p = &rgba[static_cast<size_t>(y * 24 + x) * 4];
        p[0] = static_cast<uint8_t>(250 - x * 8);
        p[1] = static_cast<uint8_t>(y * 12);
        p[2] = 200;
        p[3] = static_cast<uint8_t>(x < 4 ? 0 : x >= 20 ? 255 : (x - 4) * 16);
      }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = 24;
    img.height = 20;
    img.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&img, alpha.c_str(), 0, rgba.data(), 0, nullptr);
  }
};
const PictureFiles& Pictures() {
  static PictureFiles files;
  return files;
}

// What one pass saw after one operation.
struct Shot {
  int ret = 0;
  int target = -1;            // slot, -1 the back screen
  int area[4] = {0, 0, 0, 0}; // the draw area as documented
  bool areaKnown = false;     // the current target is alive
  RgbImage img;
};

// The draw area the calls' documented rules give: clamped corners, reset
// to the whole target when a target of another size is selected.
struct AreaModel {
  int a[4] = {0, 0, kW, kH};
  int w = kW, h = kH;
  void Set(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    a[0] = std::clamp(x1, 0, w);
    a[1] = std::clamp(y1, 0, h);
    a[2] = std::clamp(x2, 0, w);
    a[3] = std::clamp(y2, 0, h);
  }
  void Select(int nw, int nh) {
    if (nw == w && nh == h) return;
    w = nw;
    h = nh;
    Set(0, 0, w, h);
  }
};

// One pass of the operations on the renderer the engine was started with.
class Pass {
 public:
  Pass() {
    for (int& t : targets_) t = -1;
    const PictureFiles& f = Pictures();
    pics_[0] = LoadImageFile(f.keyed.c_str(), 0);
    pics_[1] = LoadImageFile(f.alpha.c_str(), 0);
    pics_[2] = DeriveImage(52, 6, 20, 30, pics_[0]);   // across x 64
  }
  ~Pass() {
    for (int t : targets_)
      if (t >= 0) DeleteImage(t);
  }
  bool ready() const { return pics_[0] >= 0 && pics_[1] >= 0 && pics_[2] >= 0; }

  // The current target as it is, after op when one is given.
  Shot Apply(const Op* op) {
    Shot s;
    s.ret = op ? Call(*op) : 0;
    s.target = current_;
    s.areaKnown = CurrentAlive();
    std::copy(area_.a, area_.a + 4, s.area);
    s.img = ReadBack(GetDrawScreen());
    return s;
  }

 private:
  bool CurrentAlive() const { return current_ == -1 || (current_ >= 0 && targets_[current_] >= 0); }
  int Handle(int slot) const { return slot < 0 ? TARGET_BACK : targets_[slot]; }

  int Call(const Op& op) {
    const int* v = op.v;
    switch (op.kind) {
      case kMakeTarget: {
        const int old = targets_[v[0]];
        if (old >= 0) {
          DeleteImage(old);   // never the current one: the slot is remade
          if (current_ == v[0]) current_ = -3;
        }
        targets_[v[0]] = MakeDrawableImage(kSizes[v[1]][0], kSizes[v[1]][1], 0);
        sizes_[v[0]][0] = kSizes[v[1]][0];
        sizes_[v[0]][1] = kSizes[v[1]][1];
        return targets_[v[0]] >= 0 ? 0 : -1;
      }
      case kDeleteTarget: {
        if (targets_[v[0]] < 0) return 0;
        const int r = DeleteImage(targets_[v[0]]);
        targets_[v[0]] = -1;
        if (current_ == v[0]) current_ = -3;
        return r;
      }
      case kSelect: {
        const int h = Handle(v[0]);
        if (h == -1) return 0;
        const int r = SelectDrawScreen(h);
        if (r == 0) {
          current_ = v[0];
          area_.Select(v[0] < 0 ? kW : sizes_[v[0]][0], v[0] < 0 ? kH : sizes_[v[0]][1]);
        }
        return r;
      }
      case kArea: {
        const int r = SetDrawArea(v[0], v[1], v[2], v[3]);
        if (r == 0) area_.Set(v[0], v[1], v[2], v[3]);
        return r;
      }
      case kBlend:
        mode_ = v[0];
        return SetBlendMode(v[0], v[1]);
      case kBright:
        tinted_ = v[0] != 255 || v[1] != 255 || v[2] != 255;
        return SetDrawBright(v[0], v[1], v[2]);
      case kClear: {
        QvRect r{v[1], v[2], v[3], v[4]};
        return ClearScreen(v[0] ? &r : nullptr);
      }
      case kRect: return DrawRect(v[0], v[1], v[2], v[3], Mc(v[5]), v[4]);
      case kLine: return DrawLineSeg(v[0], v[1], v[2], v[3], Mc(v[5]), v[4]);
      case kCircle: return DrawCircleShape(v[0], v[1], v[2], Mc(v[5]), v[3]);
      case kTriangle: return DrawTriangleShape(v[0], v[1], v[2], v[3], v[4], v[5], Mc(v[7]), v[6]);
      case kImage:
        if ((v[2] == 1 && !AlphaPictureMode()) || !PictureMode()) return 0;
        return DrawImage(v[0], v[1], pics_[v[2]], v[3]);
      case kImageRect:
        if ((v[6] == 1 && !AlphaPictureMode()) || !PictureMode()) return 0;
        return DrawImageRect(v[0], v[1], v[2], v[3], v[4], v[5], pics_[v[6]], v[7]);
      case kTargetImage: {
        const int h = targets_[v[2]];
        if (h < 0 || v[2] == current_ || !PictureMode()) return 0;   // an image onto itself is undefined
        return DrawImage(v[0], v[1], h, v[3]);
      }
      case kDrawMode: return SetDrawMode(v[0]);
      case kText:
        if (!PictureMode()) return 0;
        return PrintText(v[0], v[1], kTexts[v[2]], Mc(v[5]), 0) >= 0 ? 0 : -1;
      default: return 0;
    }
  }

  // The alpha picture is compared in the modes that weigh the drawn colour
  // by its alpha on both renderers: the multiplying and inverting modes
  // take the picture's alpha on the device and not in software.
  bool AlphaPictureMode() const { return mode_ == BLEND_NONE || mode_ == BLEND_ALPHA || mode_ == BLEND_ADD; }

  // A tinted picture in BLEND_INVERT is tinted before the inversion in
  // software and after it on the device.
  bool PictureMode() const { return !(mode_ == BLEND_INVERT && tinted_); }

  int mode_ = BLEND_NONE;
  bool tinted_ = false;
  int pics_[kPictures] = {-1, -1, -1};
  int targets_[kSlots];
  int sizes_[kSlots][2] = {};
  int current_ = -1;   // slot of the current target, -1 back screen, -3 a deleted one
  AreaModel area_;
};

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
  double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Whether pixel (x, y) lies on the edge of the op's shape, where each
// renderer follows its own rasterization rule (the software steps, the
// device's coverage of pixel centres): within 1.5 pixels of the ideal
// outline, coordinates naming pixel centres.
bool OnShapeEdge(const Op& op, int x, int y) {
  const int* v = op.v;
  const double px = x, py = y, band = 1.5;
  switch (op.kind) {
    case kLine: {
      const double half = v[4] > 1 ? v[4] / 2.0 : 0.0;
      return SegmentDistance(px, py, v[0], v[1], v[2], v[3]) <= half + band;
    }
    case kTriangle: {
      double d = 1e9;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        d = std::min(d, SegmentDistance(px, py, v[2 * i], v[2 * i + 1], v[2 * j], v[2 * j + 1]));
      }
      return d <= band;
    }
    case kCircle: {
      const double d = std::hypot(px - v[0], py - v[1]);
      return std::abs(d - v[2]) <= band;
    }
    default:
      return false;
  }
}
bool Draws(const Op& op) { return op.kind >= kRect && op.kind <= kText; }

int Diff(const RgbImage& a, const RgbImage& b, int x, int y) {
  const uint8_t* p = a.At(x, y);
  const uint8_t* q = b.At(x, y);
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - q[c]));
  return d;
}
bool Same(const RgbImage& a, const RgbImage& b, int x, int y) { return Diff(a, b, x, y) == 0; }

std::string Hex(const RgbImage& img, int x, int y) {
  char buf[16];
  const uint8_t* p = img.At(x, y);
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", p[0], p[1], p[2]);
  return buf;
}

std::string TargetName(int t) { return t < 0 ? "the back screen" : "img" + std::to_string(t); }

// The draw state that decides how exact a draw must be.
struct StateModel {
  int mode = 0, bright = 0xFFFFFF;
  void Track(const Op& op) {
    if (op.kind == kBlend) mode = op.v[0];
    if (op.kind == kBright) bright = op.v[0] << 16 | op.v[1] << 8 | op.v[2];
  }
  // Per channel: 0 where the result is a copy; blends and tints may round
  // to the next step (one step of a 5-bit channel widened is 8 or 9).
  int Tolerance(const Op& op, int colorBits) const {
    const bool alphaPicture = (op.kind == kImage && op.v[2] == 1) || (op.kind == kImageRect && op.v[6] == 1);
    const bool exact = mode == BLEND_NONE && bright == 0xFFFFFF && !alphaPicture;
    if (exact) return 0;
    if (colorBits == 16) return 9;
    // A tint and a blend round twice (the software tint takes >> 8 where
    // the device's modulation divides by 255).
    const int once = mode != BLEND_NONE && bright != 0xFFFFFF ? 3 : 2;
    // An outline circle of radius 0 lists its centre four times, and each
    // blend rounds on its own.
    const bool fourTimes = op.kind == kCircle && op.v[2] == 0 && op.v[3] == 0;
    return fourTimes ? 4 * once : once;
  }
};

// Checks one operation's pictures against the previous ones of the same
// target: what changed on either side must agree within the tolerance plus
// the difference the pixel already carried; a shape's edge pixel may be lit
// by one renderer only when the other lit a neighbour; nothing is drawn
// outside the draw area.
// Pixels both renderers lit where one of them lit them twice, as each
// defines its shapes: an outline triangle's three lines meet at its corners
// (the device's line ends and starts overlap at sharp corners, the software
// ones do not); a thick slanted line is two overlapping triangles in
// software and one strip on the device, so under a blend mode it differs
// wherever they overlap.
bool OverlapMayDiffer(const Op& op, int x, int y, bool blended) {
  const int* v = op.v;
  if (op.kind == kTriangle && v[6] == 0) {
    for (int i = 0; i < 3; ++i)
      if (std::hypot(x - v[2 * i], y - v[2 * i + 1]) <= 2.0) return true;
    return false;
  }
  if (op.kind == kLine && v[4] > 1 && blended) {
    const bool bar = v[4] % 2 == 1 && (v[0] == v[2] || v[1] == v[3]);   // a filled rectangle
    return !bar && SegmentDistance(x, y, v[0], v[1], v[2], v[3]) <= v[4] / 2.0 + 1.5;
  }
  return false;
}

std::string CompareShots(const Op& op, const Shot& g, const Shot& s, const Shot* gp, const Shot* sp,
                         int tol) {
  if (g.ret != s.ret)
    return "returns " + std::to_string(g.ret) + " on the device, " + std::to_string(s.ret) + " in software";
  if (g.target != s.target) return "the current targets differ";
  if (g.img.width != s.img.width || g.img.height != s.img.height)
    return "read-back sizes differ: " + std::to_string(g.img.width) + "x" + std::to_string(g.img.height) +
           " on the device, " + std::to_string(s.img.width) + "x" + std::to_string(s.img.height) + " in software";
  const int w = g.img.width, h = g.img.height;
  const bool havePrev = gp && sp && gp->img.width == w && gp->img.height == h && sp->img.width == w &&
                        sp->img.height == h;
  auto changedG = [&](int x, int y) { return !havePrev || !Same(g.img, gp->img, x, y); };
  auto changedS = [&](int x, int y) { return !havePrev || !Same(s.img, sp->img, x, y); };
  auto inArea = [&](int x, int y) {
    return x >= g.area[0] && x < g.area[2] && y >= g.area[1] && y < g.area[3];
  };
  int bad = 0, fx = -1, fy = -1;
  std::string rule;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool cg = changedG(x, y), cs = changedS(x, y);
      if (!cg && !cs) continue;
      std::string broke;
      if (havePrev && Draws(op) && g.areaKnown && !inArea(x, y)) {
        broke = cg ? "the device drew outside the draw area" : "software drew outside the draw area";
      } else {
        const int carried = havePrev ? Diff(gp->img, sp->img, x, y) : 0;
        if (Diff(g.img, s.img, x, y) <= tol + carried) continue;
        // Lit by one side only, on the shape's edge.
        if (havePrev && cg != cs && OnShapeEdge(op, x, y)) continue;
        if (havePrev && cg && cs && OverlapMayDiffer(op, x, y, tol > 0)) continue;
        broke = "colours differ beyond " + std::to_string(tol);
      }
      if (bad++ == 0) {
        fx = x;
        fy = y;
        rule = broke;
      }
    }
  if (!bad) return "";
  std::ostringstream o;
  o << rule << " at (" << fx << ", " << fy << ") of " << TargetName(g.target) << ": device " << Hex(g.img, fx, fy)
    << ", software " << Hex(s.img, fx, fy);
  if (havePrev) o << " (before: " << Hex(gp->img, fx, fy) << " / " << Hex(sp->img, fx, fy) << ")";
  o << "; " << bad << " pixel" << (bad == 1 ? "" : "s") << ", draw area " << g.area[0] << "," << g.area[1] << ","
    << g.area[2] << "," << g.area[3];
  return o.str();
}

std::vector<Shot> RunPass(const std::vector<Op>& ops) {
  std::vector<Shot> shots;
  Pass pass;
  if (!pass.ready()) return shots;
  shots.reserve(ops.size() + 1);
  shots.push_back(pass.Apply(nullptr));
  for (const Op& op : ops) shots.push_back(pass.Apply(&op));
  return shots;
}

}  // namespace

std::vector<Op> Generate(uint32_t seed, const GenOptions& options) {
  Rng r(seed);
  std::vector<Op> ops;
  ops.reserve(static_cast<size_t>(options.count));
  for (int i = 0; i < options.count; ++i) ops.push_back(Pick(r));
  return ops;
}

std::string Describe(const std::vector<Op>& ops) {
  std::ostringstream o;
  auto colour = [](int rgb) {
    return "MakeColor(" + std::to_string(rgb >> 16 & 255) + ", " + std::to_string(rgb >> 8 & 255) + ", " +
           std::to_string(rgb & 255) + ")";
  };
  for (const Op& op : ops) {
    const int* v = op.v;
    switch (op.kind) {
      case kMakeTarget:
        o << "img" << v[0] << " = MakeDrawableImage(" << kSizes[v[1]][0] << ", " << kSizes[v[1]][1] << ", 0);";
        break;
      case kDeleteTarget: o << "DeleteImage(img" << v[0] << ");"; break;
      case kSelect: o << "SelectDrawScreen(" << (v[0] < 0 ? "TARGET_BACK" : "img" + std::to_string(v[0])) << ");"; break;
      case kArea: o << "SetDrawArea(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ");"; break;
      case kBlend: o << "SetBlendMode(" << v[0] << ", " << v[1] << ");"; break;
      case kBright: o << "SetDrawBright(" << v[0] << ", " << v[1] << ", " << v[2] << ");"; break;
      case kClear:
        if (v[0]) o << "QvRect r{" << v[1] << ", " << v[2] << ", " << v[3] << ", " << v[4] << "}; ClearScreen(&r);";
        else o << "ClearScreen(nullptr);";
        break;
      case kRect:
        o << "DrawRect(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ", " << colour(v[5]) << ", "
          << v[4] << ");";
        break;
      case kLine:
        o << "DrawLineSeg(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ", " << colour(v[5]) << ", "
          << v[4] << ");";
        break;
      case kCircle:
        o << "DrawCircleShape(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << colour(v[5]) << ", " << v[3]
          << ");";
        break;
      case kTriangle:
        o << "DrawTriangleShape(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ", " << v[4] << ", "
          << v[5] << ", " << colour(v[7]) << ", " << v[6] << ");";
        break;
      case kImage:
        o << "DrawImage(" << v[0] << ", " << v[1] << ", " << kPictureNames[v[2]] << ", " << v[3] << ");";
        break;
      case kImageRect:
        o << "DrawImageRect(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ", " << v[4] << ", "
          << v[5] << ", " << kPictureNames[v[6]] << ", " << v[7] << ");";
        break;
      case kTargetImage: o << "DrawImage(" << v[0] << ", " << v[1] << ", img" << v[2] << ", " << v[3] << ");"; break;
      case kDrawMode: o << "SetDrawMode(" << v[0] << ");"; break;
      case kText: o << "PrintText(" << v[0] << ", " << v[1] << ", text" << v[2] << ", " << colour(v[5]) << ", 0);"; break;
      default: o << "?"; break;
    }
    o << "\n";
  }
  return o.str();
}

Mismatch RunBoth(const std::vector<Op>& ops, int colorBits) {
  Mismatch m;
  std::vector<Shot> gpu, soft;
  int bits = colorBits;
  GpuTestSetMaxTextureSize(kMaxTexture);
  {
    GpuOn on(colorBits, kW, kH);
    if (!on.hardware()) {
      m.ok = false;
      m.what = "no device";
      return m;
    }
    GetScreenState(nullptr, nullptr, &bits);
    gpu = RunPass(ops);
  }
  {
    GraphicsOn on(bits, kW, kH);
    soft = RunPass(ops);
  }
  if (gpu.size() != ops.size() + 1 || soft.size() != ops.size() + 1) {
    m.ok = false;
    m.what = "the test pictures did not load";
    return m;
  }
  // Shot 0 is the cleared back screen before the first operation, shot
  // i + 1 follows operation i; last[t + 1] indexes the latest shot of
  // target t (-1 the back screen), -1 when it has none yet.
  StateModel state;
  std::vector<int> last(kSlots + 1, -1);
  last[0] = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    state.Track(op);
    if (op.kind == kMakeTarget || op.kind == kDeleteTarget) last[static_cast<size_t>(op.v[0] + 1)] = -1;
    const Shot& g = gpu[i + 1];
    const Shot& s = soft[i + 1];
    const int key = g.target < -1 ? -1 : g.target + 1;   // a deleted current target has no history
    const int prev = key >= 0 ? last[static_cast<size_t>(key)] : -1;
    const Shot* gp = prev >= 0 ? &gpu[static_cast<size_t>(prev)] : nullptr;
    const Shot* sp = prev >= 0 ? &soft[static_cast<size_t>(prev)] : nullptr;
    const std::string what = CompareShots(op, g, s, gp, sp, state.Tolerance(op, bits));
    if (!what.empty()) {
      m.ok = false;
      m.op = i;
      m.what = what + " (" + std::to_string(bits) + "-bit screen)";
      return m;
    }
    if (key >= 0) last[static_cast<size_t>(key)] = static_cast<int>(i + 1);
  }
  return m;
}

std::vector<Op> Shrink(std::vector<Op> ops, int colorBits, int maxTrials, Mismatch* last) {
  Mismatch m = RunBoth(ops, colorBits);
  if (m.ok) {
    *last = m;
    return ops;
  }
  ops.resize(m.op + 1);
  int trials = 0;
  size_t n = 2;
  while (ops.size() >= 2 && trials < maxTrials) {
    const size_t chunk = (ops.size() + n - 1) / n;
    bool reduced = false;
    for (size_t start = 0; start < ops.size() && trials < maxTrials; start += chunk) {
      std::vector<Op> candidate(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(start));
      candidate.insert(candidate.end(), ops.begin() + static_cast<std::ptrdiff_t>(std::min(ops.size(), start + chunk)),
                       ops.end());
      ++trials;
      const Mismatch cm = RunBoth(candidate, colorBits);
      if (!cm.ok && cm.what != "no device") {
        candidate.resize(cm.op + 1);
        ops = candidate;
        m = cm;
        n = std::max<size_t>(n - 1, 2);
        reduced = true;
        break;
      }
    }
    if (!reduced) {
      if (n >= ops.size()) break;
      n = std::min(ops.size(), n * 2);
    }
  }
  *last = m;
  return ops;
}

bool Campaign(uint32_t first, int count, const GenOptions& options, std::string* report, int colorBits,
              int maxShrinkTrials) {
  std::ostringstream o;
  bool ok = true;
  for (uint32_t seed = first; seed < first + static_cast<uint32_t>(count); ++seed) {
    const std::vector<Op> ops = Generate(seed, options);
    const Mismatch m = RunBoth(ops, colorBits);
    if (m.ok) continue;
    ok = false;
    if (m.what == "no device") {
      o << m.what << "\n";
      break;
    }
    Mismatch last;
    const std::vector<Op> shrunk = Shrink(ops, colorBits, maxShrinkTrials, &last);
    o << "seed " << seed << " (" << options.count << " ops, " << colorBits << "-bit request): after op " << m.op
      << ": " << m.what << "\nshortest failing sequence (" << shrunk.size() << " calls):\n"
      << Describe(shrunk) << "=> " << last.what << "\n\n";
  }
  *report = o.str();
  return ok;
}

bool DeviceAvailable() {
  GpuOn on(32, kW, kH);
  return on.hardware();
}

}  // namespace difftest
