// Hostile geometry and arguments: nothing crashes and no byte outside the
// target's pixels changes, even with a draw area larger than the target.
#include <climits>
#include <cmath>

#include "engine/image/baseimage.h"
#include "tests/soft/soft_fixture.h"

namespace {

// A 37 x 23 target inside a poisoned block: guard rows above and below and
// padding at the end of every row.
struct GuardedTarget {
  // The pitch is 24 bytes wider than a row of pixels: 98 bytes for 16-bit and 172 for 32-bit. Any
  // write that runs past a row's end lands in padding that Damage counts.
  static constexpr int W = 37, H = 23, GUARD = 256;
  int fmt, bpp, pitch;
  std::vector<uint8_t> block;
  MEMIMG image{};
  // A format of 0 gives 2 bytes per pixel; any other format gives 4.
  explicit GuardedTarget(int f) : fmt(f), bpp(f ? 4 : 2), pitch(W * bpp + 24) {
    // The block holds 256 guard bytes, then H rows of pitch bytes, then 256 more guard bytes. For
    // format 0 that is 512 + 98 * 23 = 2766 bytes, all poisoned with 0xA5 before the image exists.
    block.assign(size_t(GUARD * 2 + pitch * H), 0xA5);
    // The image borrows the block at the first row and takes the explicit pitch, so the padding
    // between rows really lies inside its memory.
    EXPECT_EQ(0, CreateMemImg(&image, W, H, pitch, 0, fmt, 0, 0, 0, block.data() + GUARD));
    // Only the W * bpp pixel bytes of each row are cleared. The padding keeps 0xA5, so any change
    // there shows up as damage.
    for (int y = 0; y < H; y++) std::memset(block.data() + GUARD + y * pitch, 0, size_t(W * bpp));
  }
  ~GuardedTarget() { ReleaseMemImg(&image); }
  // Bytes outside the pixels that changed.
  int Damage() const {
    int bad = 0;
    // Every byte of the block is checked. Pixel bytes may hold anything after drawing, so only
    // bytes outside them count.
    for (size_t i = 0; i < block.size(); i++) {
      bool inside = false;
      if (i >= size_t(GUARD) && i < size_t(GUARD + pitch * H)) {
        size_t off = i - GUARD;
        // A byte is a pixel when its offset within its row is below W * bpp. For format 1 that
        // limit is 148, so row offset 150 is padding.
        inside = int(off % size_t(pitch)) < W * bpp;
      }
      if (!inside && block[i] != 0xA5) bad++;
    }
    return bad;
  }
};

TEST_F(SoftTest, HostileGeometryStaysInsideTheTarget) {
  // Using INT_MAX and INT_MIN as coordinates probes overflow in the clipping and stepping
  // arithmetic.
  const int big = INT_MAX, small = INT_MIN;
  for (int fmt = 0; fmt < 2; fmt++) {
    GuardedTarget t(fmt);
    MEMIMG* dst = &t.image;
    MEMIMG* src = Make(9, 7, fmt, fmt ? 0x00FFFFFF : 0xFFFF);
    MEMIMG* alphaSrc = Make(9, 7, fmt, fmt ? 0x80FFFFFF : 0x80FFFF, 0, 1);
    MEMIMG* blend = Make(9, 7, 2, 200);
    // Each blend mode reruns the whole battery on the same target. Damage is checked once per
    // format, after all modes.
    for (int mode : {0, 1, 2, 4, 10}) {
      SetMemImgBlendMode(mode, 200);
      SetArea(-1000, -1000, 100000, 100000);  // wider than the target: cut to it
      uint32_t c = 0xFFFFFF;
      // The lines include extreme end points, one that spans 200000 rows, a diagonal from corner
      // to corner, and lines ending one step past an edge (x = -1, y = 23).
      int lines[][4] = {{small, small, big, big}, {big, small, small, big}, {-5, 3, big, 4},
                        {3, -100000, 4, 100000}, {0, 0, 36, 22}, {36, 22, -1, -1},
                        {big, big, big, big}, {-1, -1, -1, 23}};
      for (auto& l : lines) DrawLineMemImg(dst, l[0], l[1], l[2], l[3], c);
      // The boxes include reversed corners, one lying right of the 37-wide target, one lying
      // wholly above and left of it, and one starting at the last pixel.
      int boxes[][4] = {{small, small, big, big}, {big, big, small, small}, {40, 0, 30, 10},
                        {-5, -5, -1, -1}, {36, 22, 100, 100}};
      for (auto& b : boxes) DrawFillBoxMemImg(dst, b, c);
      for (int fill = 0; fill < 2; fill++) {
        // A radius of 1 << 20 covers far more than the target. Negative radii and far-off centres
        // must draw nothing outside it.
        DrawCircleMemImg(dst, 18, 11, 1 << 20, c, fill);
        DrawCircleMemImg(dst, -3, 30, 25, c, fill);
        DrawCircleMemImg(dst, 18, 11, -7, c, fill);
        DrawCircleMemImg(dst, big, big, 5, c, fill);
        DrawOvalMemImg(dst, 18, 11, 1 << 20, 3, c, fill);
        DrawOvalMemImg(dst, 18, 11, 5, 1 << 20, c, fill);
        DrawOvalMemImg(dst, small, 0, 5, 5, c, fill);
        DrawOvalMemImg(dst, 18, 11, -40, -9, c, fill);
      }
      // The triangles use huge vertices, last two fields far beyond the 9 x 7 source, and a
      // triangle whose vertices all coincide.
      MemImgVertex tris[][3] = {{{small, small, 0, 0}, {big, 0, 9, 0}, {0, big, 0, 7}},
                                {{-50000, 5, 0, 0}, {50000, 6, 9, 0}, {0, 60000, 0, 7}},
                                {{3, 3, -100, -100}, {30, 4, 1000, 5}, {10, 20, 5, 1000}},
                                {{5, 5, 0, 0}, {5, 5, 0, 0}, {5, 5, 0, 0}}};
      for (auto& v : tris) {
        // Each triangle is drawn three ways: as a solid colour, from the plain source, and from
        // the alpha source through the blend image.
        DrawTriangleMemImg(dst, nullptr, v, 0, nullptr, c);
        DrawTriangleMemImg(dst, src, v, 1, nullptr, 0);
        DrawTriangleMemImg(dst, alphaSrc, v, 0, blend, 0);
      }
      // Each point sits one step past an edge, or at both extremes at once.
      MemImgPoint pts[] = {{-1, 0, c, 0}, {37, 0, c, 0}, {0, 23, c, 0}, {small, big, c, 0}};
      DrawPixelSetMemImg(dst, pts, 4);
      DrawPixelMemImg(dst, 37, 22, c);
      DrawPixelMemImg(dst, -1, 22, c);

      // With p / 2 as the y position, both axes vary. Positions 33 to 37 put the 9-wide source
      // across the right edge; big - 3 tests overflow at the far end.
      for (int p : {small, -9, 33, 35, 36, 37, big - 3}) {
        DrawMemImg(dst, src, p, p / 2, 1, nullptr);
        DrawMemImg(dst, alphaSrc, p, -3, 0, blend);
      }
      // The rectangles include reversed corners, ones straddling the edges, and strips 200000 long
      // but one pixel thick.
      int rects[][4] = {{small, small, big, big}, {big, 0, small, 3}, {30, 20, 50, 40},
                        {-100000, 0, 100000, 1}, {0, 0, 1, 100000}, {36, 22, 37, 23}};
      for (auto& r : rects) {
        DrawExtendMemImg(dst, src, r, 0, nullptr);
        DrawExtendMemImg(dst, alphaSrc, r, 1, blend);
      }
      // The scales and angles include NaN, infinity, tiny, huge and negative values.
      for (float scale : {1e30f, 50.0f, 1e-30f, NAN, INFINITY, -2.0f})
        for (float angle : {0.0f, 0.785f, 3.0f, 1e20f, NAN})
          for (int turn = 0; turn < 2; turn++) {
            DrawRotateMemImg(dst, src, 18, 11, angle, scale, 1, turn, nullptr);
            DrawRotateMemImg(dst, alphaSrc, big, small, angle, scale, 0, turn, blend);
          }
      int quads[][8] = {{small, small, big, small, small, big, big, big},
                        {-3, -3, 40, -3, -3, 30, 40, 30},
                        {5, 5, 5, 5, 5, 5, 5, 5}};
      for (auto& q : quads) DrawQuadMemImg(dst, src, q, 0, nullptr);
    }
    EXPECT_EQ(0, t.Damage()) << "format " << fmt;
  }
}

// A zero-initialised header counts as not ready. Every call below is given a bad image or a null
// array, and must leave both images as they were.
TEST_F(SoftTest, BadArgumentsAreRefused) {
  MEMIMG* dst = Make(8, 8, 1);
  MEMIMG notReady{};
  DrawMemImg(dst, &notReady, 0, 0, 0, nullptr);
  DrawMemImg(&notReady, dst, 0, 0, 0, nullptr);
  DrawMemImg(dst, nullptr, 0, 0, 0, nullptr);
  DrawExtendMemImg(dst, dst, nullptr, 0, nullptr);
  DrawQuadMemImg(dst, dst, nullptr, 0, nullptr);
  DrawTriangleMemImg(dst, nullptr, nullptr, 0, nullptr, 0);
  DrawLineSetMemImg(dst, nullptr, 3);
  DrawPixelSetMemImg(dst, nullptr, 3);
  DrawLineMemImg(nullptr, 0, 0, 3, 3, 0);
  FillMemImg(nullptr, nullptr, 0);
  FillMemImg(&notReady, nullptr, 0);
  CreateMemImgView(&notReady, &notReady, 0, 0, 1, 1);
  EXPECT_EQ(0, IsMemImgValid(&notReady));
  // The destination has no changed pixels after all the refused calls.
  EXPECT_TRUE(Changed(dst, 0).empty());

  // Conversion rectangles outside either image are refused.
  BASEIMAGE base{};
  ASSERT_EQ(0, CreateXRGB8BaseImage(4, 4, &base));
  // The source rectangle 2..6 runs past the 4 x 4 base image.
  EXPECT_EQ(-1, BaseImageToMemImg(&base, nullptr, dst, 2, 2, 4, 4, 0, 0, 0));
  // Placing the image at 6, 6 with size 4 overruns the 8 x 8 destination.
  EXPECT_EQ(-1, BaseImageToMemImg(&base, nullptr, dst, 0, 0, 4, 4, 6, 6, 0));
  // A zero width is refused.
  EXPECT_EQ(-1, BaseImageToMemImg(&base, nullptr, dst, 0, 0, 0, 4, 0, 0, 0));
  // Placing the image at 4, 4 ends exactly on the destination's edge at 8, so it is accepted.
  EXPECT_EQ(4, BaseImageToMemImg(&base, nullptr, dst, 0, 0, 4, 4, 4, 4, 0));
  ReleaseBaseImage(&base);
}

}  // namespace
