// Hundreds of thousands of random draws on both depths, hashed, with the
// hash pinned; each draw is replayed with every fast loop switched off and
// must give the general rule's picture, except where the fast-path table
// marks the loop taken as a shortcut whose results are defined to differ.
#include <cmath>

#include "engine/image/baseimage.h"
#include "engine/soft/transfer_fast.h"
#include "tests/soft/soft_fixture.h"

namespace {

// Deterministic generator: each call adds a fixed odd increment to the state, mixes the sum with
// xor-shifts and multiplies, and returns bits 16 to 47 of the result. The same seed always gives
// the same sequence, which the pinned hashes depend on.
struct Rng {
  uint64_t s;
  uint32_t Next() {
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 16);
  }
  // Inclusive on both ends, so hi must be at least lo. Range(3, 17) takes Next() % 15 and adds 3,
  // giving 3 to 17.
  int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
  // True when Next() % 100 falls in 0..percent-1, so Chance(20) holds for 20 of the 100
  // remainders.
  bool Chance(int percent) { return int(Next() % 100) < percent; }
};

// One FNV-1a step per byte: xor the byte in, then multiply by the 64-bit FNV prime. The caller
// supplies the starting value.
uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// M_COUNT is the number of members and bounds the random pick. M_PRIMITIVE reaches RunDraw's
// default branch.
enum Member { M_DRAW, M_EXTEND, M_ROTATE, M_QUAD, M_TRIANGLE, M_PRIMITIVE, M_COUNT };

struct Sources {
  MEMIMG plain, keyed, palette, alpha, blend;
};

class RandomDraws : public SoftTest {
 protected:
  // Sources built the way loaded images are: converted from decoded
  // images, whole, with run tables.
  void BuildSources(Rng& rng, int fmt, Sources* s) {
    // Every rng call here changes the sequence that later draws see, so the hashes depend on the
    // order of these calls.
    int w = rng.Range(3, 17), h = rng.Range(3, 17);
    BASEIMAGE rgb{}, argb{}, pal{};
    CreateXRGB8BaseImage(w, h, &rgb);
    CreateARGB8BaseImage(w, h, &argb);
    // The palette image is filled in by hand, and its pixels point into the local vector indices,
    // so it is not passed to ReleaseBaseImage.
    SetPal8ColorFormat(&pal.format);
    pal.width = w;
    pal.height = h;
    pal.pitch = w;
    std::vector<uint8_t> indices(size_t(w) * h);
    pal.pixels = indices.data();
    // All 256 entries are filled, although the indices written below only use 0 to 40.
    for (int i = 0; i < 256; i++) {
      uint32_t c = rng.Next();
      pal.format.palette[i][0] = uint8_t(c);
      pal.format.palette[i][1] = uint8_t(c >> 8);
      pal.format.palette[i][2] = uint8_t(c >> 16);
    }
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // About a fifth of the pixels are 0x00FF00FF, the 32-bit key used below, so keyed draws
        // meet runs of skipped pixels.
        uint32_t c = rng.Chance(20) ? 0x00FF00FF : rng.Next() & 0xFFFFFF;
        std::memcpy(static_cast<uint8_t*>(rgb.pixels) + size_t(y) * rgb.pitch + 4 * x, &c, 4);
        // A quarter of the pixels get alpha 0, a quarter get 255, and half get a random byte.
        int pick = rng.Range(0, 3);
        uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : rng.Next() & 0xFF;
        uint32_t ca = (rng.Next() & 0xFFFFFF) | a << 24;
        std::memcpy(static_cast<uint8_t*>(argb.pixels) + size_t(y) * argb.pitch + 4 * x, &ca, 4);
        // Index 7 is the palette source's key (it is passed as k for that source below), used for
        // about 25% of the pixels.
        indices[size_t(y) * w + x] = uint8_t(rng.Chance(25) ? 7 : rng.Range(0, 40));
      }
    uint32_t key = fmt == 0 ? 0xF81F : 0x00FF00FF;
    auto make = [&](MEMIMG* m, int palette, int alpha, uint32_t k, const BASEIMAGE* from) {
      *m = MEMIMG{};
      ASSERT_EQ(0, CreateMemImg(m, w, h, -1, k, fmt, palette, alpha, 1, nullptr));
      ASSERT_EQ(w, BaseImageToMemImg(from, nullptr, m, 0, 0, w, h, 0, 0, 0));
    };
    // plain and keyed are built the same way with the same key. Whether the key is used is decided
    // by the draw's trans.
    make(&s->plain, 0, 0, key, &rgb);
    make(&s->keyed, 0, 0, key, &rgb);
    make(&s->palette, 1, 0, 7, &pal);
    make(&s->alpha, 0, 1, 0, &argb);
    s->blend = MEMIMG{};
    // Drawn one statement at a time, last argument first (the order the
    // pinned hash was made with): the order a compiler evaluates call
    // arguments in is its own choice.
    const int blendH = h + rng.Range(0, 2);
    // The blend image may be up to 2 pixels larger than the sources in each direction, so it
    // always covers them.
    const int blendW = w + rng.Range(0, 2);
    ASSERT_EQ(0, CreateMemImg(&s->blend, blendW, blendH, -1, 0, 2, 0, 0, 0, nullptr));
    for (int y = 0; y < s->blend.height; y++)
      for (int x = 0; x < s->blend.width; x++)
        s->blend.pixels[size_t(y) * s->blend.base->pitch + x] = uint8_t(rng.Next());
    ReleaseBaseImage(&rgb);
    ReleaseBaseImage(&argb);
  }
  // Must run before BuildSources refills the same structure.
  static void ReleaseSources(Sources* s) {
    ReleaseMemImg(&s->plain);
    ReleaseMemImg(&s->keyed);
    ReleaseMemImg(&s->palette);
    ReleaseMemImg(&s->alpha);
    ReleaseMemImg(&s->blend);
  }
};

struct Draw {
  Member member;
  int mode, param, trans, mmx, kind;  // kind: 0 plain, 1 keyed plain, 2 palette, 3 alpha
  uint32_t bright;
  bool blend;
  int geo[8];
  float angle, scale;
  int turn;
  int ownSize;  // extend: 1 the source's own size in order, 2 reversed
  uint32_t color;
};

// The fast path the draw takes, from the renderer's own table, or null when
// it takes a general loop (the rotated, quadrilateral and triangle members
// have no fast paths).
const soft::FastPath* FastPathOf(const Draw& d, const MEMIMG* src, int fmt) {
  // M_DRAW is always one-to-one. An extend counts as one-to-one only when the differences
  // geo[2]-geo[0] and geo[3]-geo[1] equal the source size with their signs. With ownSize 2 and
  // width 5, geo[0]=15 and geo[2]=10 give -5, so that draw is looked up as scaled.
  bool oneToOne = d.member == M_DRAW ||
                  (d.member == M_EXTEND && d.geo[2] - d.geo[0] == src->width &&
                   d.geo[3] - d.geo[1] == src->height);
  bool scaled = d.member == M_EXTEND && !oneToOne;
  // Rotate, quad, triangle and primitive draws get no entry, so any difference they show counts as
  // a failure.
  if (!oneToOne && !scaled) return nullptr;
  soft::LoopKey k{};
  k.fmt = fmt;
  k.kind = d.kind == 2 ? soft::SRC_PALETTE : d.kind == 3 ? soft::SRC_ALPHA : soft::SRC_PLAIN;
  // Mode 1 at P 255 is looked up under mode 0.
  k.mode = d.mode == 1 && d.param == 255 ? 0 : d.mode;
  k.P = d.param;
  k.blend = d.blend;
  // The bright key is set when any of the low 24 bits is clear.
  k.bright = (d.bright & 0xFFFFFF) != 0xFFFFFF;
  k.trans = d.trans != 0;
  return soft::FindFastPath(k, oneToOne ? soft::SHAPE_ROW : soft::SHAPE_COLUMN, d.mmx != 0);
}

// Sets the MMX flag, blend mode and bright on every call. Both runs of a draw therefore start from
// the same state, even after a primitive draw has reset the blend mode.
void RunDraw(const Draw& d, MEMIMG* dst, const Sources& s) {
  const MEMIMG* srcs[4] = {&s.plain, &s.keyed, &s.palette, &s.alpha};
  const MEMIMG* src = srcs[d.kind];
  const MEMIMG* blend = d.blend ? &s.blend : nullptr;
  CpuFeatures.mmx = d.mmx;
  SetMemImgBlendMode(d.mode, d.param);
  SetMemImgDrawBright(d.bright);
  switch (d.member) {
    case M_DRAW: DrawMemImg(dst, src, d.geo[0], d.geo[1], d.trans, blend); break;
    case M_EXTEND: DrawExtendMemImg(dst, src, d.geo, d.trans, blend); break;
    case M_ROTATE:
      DrawRotateMemImg(dst, src, d.geo[0], d.geo[1], d.angle, d.scale, d.trans, d.turn, blend);
      break;
    case M_QUAD: DrawQuadMemImg(dst, src, d.geo, d.trans, blend); break;
    case M_TRIANGLE: {
      // The texture coordinates come from geo[6] and geo[7] modulo size + 1, so they stay within
      // 0..width and 0..height.
      MemImgVertex v[3] = {{d.geo[0], d.geo[1], d.geo[6] % (src->width + 1), 0},
                           {d.geo[2], d.geo[3], src->width, d.geo[7] % (src->height + 1)},
                           {d.geo[4], d.geo[5], 0, src->height}};
      DrawTriangleMemImg(dst, src, v, d.trans, blend, 0);
      break;
    }
    default: {
      // which is 0 to 7. Values 6 and 7 both give a filled box in mode 0.
      int which = d.geo[7] & 7;
      int rect[4] = {d.geo[0], d.geo[1], d.geo[2], d.geo[3]};
      MemImgVertex v[3] = {{d.geo[0], d.geo[1], 0, 0}, {d.geo[2], d.geo[3], 0, 0}, {d.geo[4], d.geo[5], 0, 0}};
      if (which == 0) DrawLineMemImg(dst, d.geo[0], d.geo[1], d.geo[2], d.geo[3], d.color);
      if (which == 1) DrawFillBoxMemImg(dst, rect, d.color);
      // The radius is 0 to 31, and the fill flag is bit 3 of geo[7].
      if (which == 2) DrawCircleMemImg(dst, d.geo[0], d.geo[1], d.geo[6] & 31, d.color, d.geo[7] >> 3 & 1);
      if (which == 3) DrawOvalMemImg(dst, d.geo[0], d.geo[1], d.geo[6] & 31, d.geo[5] & 15, d.color, d.geo[7] >> 3 & 1);
      if (which == 4) DrawTriangleMemImg(dst, nullptr, v, 0, nullptr, d.color);
      if (which == 5) DrawPixelMemImg(dst, d.geo[0], d.geo[1], d.color);
      if (which >= 6) {
        SetMemImgBlendMode(0, 255);  // the colour ramp keeps the picture moving
        DrawFillBoxMemImg(dst, rect, d.color);
      }
      break;
    }
  }
}

Draw RandomDraw(Rng& rng, int fmt, int W, int H) {
  // Modes 0 and 1 appear twice each, so they are picked more often. Modes 5 and 12 are among those
  // shown elsewhere to draw nothing.
  static const int modes[] = {0, 1, 2, 3, 4, 10, 11, 0, 1, 1, 2, 3, 5, 12};
  // 255 fills three of the eight slots, so P is 255 in at least 3/8 of the 60% table picks.
  static const int params[] = {0, 1, 64, 128, 254, 255, 255, 255};
  Draw d{};
  d.member = Member(rng.Range(0, M_COUNT - 1));
  d.mode = modes[rng.Range(0, 13)];
  d.param = rng.Chance(60) ? params[rng.Range(0, 7)] : rng.Range(0, 255);
  d.trans = rng.Range(0, 1);
  d.mmx = rng.Range(0, 1);
  d.kind = rng.Range(0, 3);
  d.bright = rng.Chance(60) ? 0xFFFFFF : rng.Next() & 0xFFFFFF;
  d.blend = rng.Chance(20);
  // All eight entries are first drawn from -8..W+8. The y entries are then redrawn against H, and
  // geo[7] becomes a 0..255 byte used for flags and texture coordinates.
  for (int& g : d.geo) g = rng.Range(-8, W + 8);
  d.geo[1] = rng.Range(-8, H + 8);
  d.geo[3] = rng.Range(-8, H + 8);
  d.geo[5] = rng.Range(-8, H + 8);
  d.geo[7] = rng.Range(0, 255);
  if (d.member == M_EXTEND && rng.Chance(20)) d.ownSize = rng.Range(1, 2);
  d.angle = float(rng.Range(-700, 700)) / 100.0f;
  // The scale runs from -0.20 to 4.00 and can be zero or negative. About one draw in ten gets
  // exactly 1.
  d.scale = rng.Chance(10) ? 1.0f : float(rng.Range(-20, 400)) / 100.0f;
  d.turn = rng.Range(0, 1);
  uint32_t c = rng.Next();
  d.color = fmt == 0 ? c & 0xFFFF : c & 0xFFFFFF;
  return d;
}

TEST_F(RandomDraws, FastLoopsMatchTheRuleAndTheHashIsPinned) {
  const int W = 48, H = 32;
  const int kDrawsPerDepth = 150000;
  uint64_t hashes[2] = {0, 0};
  int differencesAllowed = 0;
  for (int fmt = 0; fmt < 2; fmt++) {
    // Each depth has its own seed, so each hash is independent of the other depth's draws.
    Rng rng{uint64_t(0x5EED0000 + fmt)};
    MEMIMG* fast = Make(W, H, fmt, 0);
    MEMIMG* plain = Make(W, H, fmt, 0);
    Sources s{};
    uint64_t h = 0xCBF29CE484222325ull;
    int failures = 0;
    for (int i = 0; i < kDrawsPerDepth; i++) {
      // The sources are rebuilt every 5000 draws, 30 sets per depth. There is nothing to release
      // before the first build.
      if (i % 5000 == 0) {
        if (i) ReleaseSources(&s);
        BuildSources(rng, fmt, &s);
      }
      Draw d = RandomDraw(rng, fmt, W, H);
      const MEMIMG* srcs[4] = {&s.plain, &s.keyed, &s.palette, &s.alpha};
      const MEMIMG* src = srcs[d.kind];
      // ownSize is applied here because the source size is known only once kind has chosen the
      // source. It is done before either run, so both runs see the same rectangle.
      if (d.ownSize) {
        d.geo[2] = d.geo[0] + src->width;
        d.geo[3] = d.geo[1] + src->height;
        if (d.ownSize == 2) std::swap(d.geo[0], d.geo[2]);
      }
      // The area changes every 997 draws, including i = 0, so no draw uses the fixture's 640x480
      // area. The right edge can reach W + 4, past the store's width.
      if (i % 997 == 0) {   // one at a time, last first, as the blend sizes
        const int bottom = rng.Range(12, H + 4);
        const int right = rng.Range(20, W + 4);
        const int top = rng.Range(-4, 10);
        const int left = rng.Range(-4, 10);
        SetArea(left, top, right, bottom);
      }
      SoftRendererOptions.fastPaths = 1;
      RunDraw(d, fast, s);
      SoftRendererOptions.fastPaths = 0;
      RunDraw(d, plain, s);
      size_t bytes = size_t(fast->base->pitch) * H;
      // On a difference, the fast picture is copied into plain so that later draws start from
      // equal stores and one difference does not spread into later comparisons. Only the first
      // five failures are reported, but the copy happens for every difference.
      if (std::memcmp(fast->pixels, plain->pixels, bytes) != 0) {
        const soft::FastPath* path = FastPathOf(d, src, fmt);
        if (path && !path->exact) {
          differencesAllowed++;
          std::memcpy(plain->pixels, fast->pixels, bytes);
        } else if (failures++ < 5) {
          ADD_FAILURE() << "draw " << i << " fast path " << (path ? path->name : "none") << " fmt "
                        << fmt << " member " << d.member << " mode " << d.mode << " P " << d.param
                        << " kind " << d.kind << " trans " << d.trans
                        << " bright " << std::hex << d.bright << std::dec << " blend " << d.blend
                        << " mmx " << d.mmx;
          std::memcpy(plain->pixels, fast->pixels, bytes);
        }
      }
      // The fast store is hashed after every 64th draw and once more after the last draw. Starting
      // from the FNV offset basis, this makes the pinned value depend on intermediate pictures as
      // well as the final one.
      if (i % 64 == 63) h = Fnv(h, fast->pixels, bytes);
    }
    h = Fnv(h, fast->pixels, size_t(fast->base->pitch) * H);
    hashes[fmt] = h;
    ReleaseSources(&s);
  }
  // The threshold counts the allowed differences from both depths together.
  EXPECT_GT(differencesAllowed, 1000);  // the shortcuts were exercised
  EXPECT_EQ(0xd7041e09e7da9be0ull, hashes[0]) << std::hex << hashes[0];
  EXPECT_EQ(0x5dde18278be2569eull, hashes[1]) << std::hex << hashes[1];
}

}  // namespace
