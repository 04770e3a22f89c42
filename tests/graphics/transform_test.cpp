// Scaled, turned and mirrored image draws and images made from memory, on
// the software renderer: where each source pixel lands.
#include <cmath>
#include <fstream>
#include <iterator>

#include "graphics_fixture.h"
#include "tests/support/scratch.h"

namespace {

// A w x h picture whose pixel (x, y) is (40 + x * 9, 30 + y * 11, 100 + x + y):
// every pixel tells where it came from.
uint32_t Source(int x, int y) {
  // Red grows with x and green with y, so in the 6 x 4 pictures used here every pixel has its own
  // colour; for example Source(5, 3) packs red 85, green 63 and blue 108 as 0x553F6C.
  return static_cast<uint32_t>(40 + x * 9) << 16 | static_cast<uint32_t>(30 + y * 11) << 8 |
         static_cast<uint32_t>(100 + x + y);
}

// Holds a base image filled from a colour function that returns 0xRRGGBB; each value is split into
// its three channels and written fully opaque, and the destructor releases the image when the
// owning scope ends.
struct OwnedBaseImage {
  BASEIMAGE img{};
  OwnedBaseImage(int w, int h, uint32_t (*colour)(int, int)) {
    CreateXRGB8BaseImage(w, h, &img);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t c = colour(x, y);
        SetBaseImagePixel(&img, x, y, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, 255);
      }
  }
  ~OwnedBaseImage() { ReleaseBaseImage(&img); }
};

// Packs the screen pixel in the same 0xRRGGBB layout that Source returns, so the two compare
// directly.
uint32_t Pixel(int x, int y) {
  int r, g, b;
  ScreenPixel(x, y, &r, &g, &b);
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Expects screen pixel (x, y) to show source pixel (sx, sy) of Source.
#define EXPECT_SHOWS(x, y, sx, sy) \
  EXPECT_EQ(Pixel(x, y), Source(sx, sy)) << "at " << (x) << "," << (y)

}  // namespace

// Makes one image from a base image, checks that it keeps the 6 x 4 size, then runs a table of
// draws, each of which must put a chosen source pixel on a chosen screen pixel.
TEST(TransformDraw, FromBaseImageAndEveryPlacementOfOneSourcePixel) {
  GraphicsOn on(32);
  OwnedBaseImage src(6, 4, Source);
  // A null alpha picture makes the image from the colours alone; a negative handle means failure.
  int h = MakeImageFromBaseImage(&src.img, nullptr);
  ASSERT_GE(h, 0);
  int w = 0, hh = 0;
  ASSERT_EQ(GetImageSize(h, &w, &hh), 0);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(hh, 4);
  // A table of draws of the 6 x 4 picture and where pixel (sx, sy) lands.
  struct Case {
    const char* what;
    int (*draw)(int handle);
    int x, y, sx, sy;
    // near widens the search to a square of 2 * near + 1 pixels on each side around (x, y), so 1
    // accepts any of 9 pixels.
    int near = 0;   // turned draws: the rotate transfer places to a whole pixel
  };
  // Stretch corners are (x1, y1, x2, y2), and a pair given in reverse order mirrors that axis.
  // Worked cases: doubled maps 6 x 4 onto 12 x 8 at (10, 20), so screen (13, 22) is offset (3, 2)
  // and shows source (1, 1). The part case stretches the 2 x 1 area at (2, 1) to 4 x 2, so screen
  // (13, 21) shows (2 + 3 / 2, 1) = (3, 1). The rotated calls put source point (3, 2) at (13, 22),
  // so unturned source (0, 0) lands on (10, 20).
  const Case cases[] = {
      {"own size", [](int g) { return DrawImageStretched(10, 20, 16, 24, g, 0); }, 10, 20, 0, 0},
      {"own size, last", [](int g) { return DrawImageStretched(10, 20, 16, 24, g, 0); }, 15, 23, 5, 3},
      {"doubled", [](int g) { return DrawImageStretched(10, 20, 22, 28, g, 0); }, 13, 22, 1, 1},
      {"doubled, last", [](int g) { return DrawImageStretched(10, 20, 22, 28, g, 0); }, 21, 27, 5, 3},
      {"mirrored left-right", [](int g) { return DrawImageStretched(16, 20, 10, 24, g, 0); }, 10, 20, 5, 0},
      {"mirrored top-bottom", [](int g) { return DrawImageStretched(10, 24, 16, 20, g, 0); }, 10, 20, 0, 3},
      {"rounded edges", [](int g) { return DrawImageStretched(9.6f, 20.4f, 15.6f, 24.4f, g, 0); }, 10, 20, 0, 0},
      {"part", [](int g) { return DrawImageRectStretched(10, 20, 14, 22, 2, 1, 2, 1, g, 0); }, 10, 20, 2, 1},
      {"part, last", [](int g) { return DrawImageRectStretched(10, 20, 14, 22, 2, 1, 2, 1, g, 0); }, 13, 21, 3, 1},
      {"rotated call, no turn", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 0, g, 0, 0); }, 10, 20, 0, 0},
      {"rotated call, flip h", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 0, g, 0, DRAW_FLIP_H); }, 10, 20, 5, 0},
      {"rotated call, flip v", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 0, g, 0, DRAW_FLIP_V); }, 10, 20, 0, 3},
      {"rotated call, both", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 0, g, 0, 3); }, 10, 20, 5, 3},
      {"rotated call, scale 2 about a corner", [](int g) { return DrawImageRotated(10, 20, 0, 0, 2, 0, g, 0, 0); }, 21, 27, 5, 3},
      // A quarter turn clockwise about the middle (3, 2): the picture
      // stands 4 wide and 6 high at (11, 19); its top-left pixel is now at
      // the top-right, its bottom-left at the top-left.
      {"quarter turn, top-right", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 1.5707964f, g, 0, 0); }, 14, 19, 0, 0, 1},
      {"quarter turn, top-left", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 1.5707964f, g, 0, 0); }, 11, 19, 0, 3, 1},
      {"quarter turn, bottom-left", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 1.5707964f, g, 0, 0); }, 11, 24, 5, 3, 1},
      // Mirrored first, then turned: the top-left pixel of the mirrored
      // picture is source (5, 0).
      {"quarter turn of the mirror", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 1.5707964f, g, 0, DRAW_FLIP_H); }, 14, 19, 5, 0, 1},
      {"half turn", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 3.1415927f, g, 0, 0); }, 10, 20, 5, 3, 1},
      {"negative scale", [](int g) { return DrawImageRotated(13, 22, 3, 2, -1, 0, g, 0, 0); }, 10, 20, 5, 3},
      {"negative scale, quarter turn", [](int g) { return DrawImageRotated(13, 22, 3, 2, -1, 1.5707964f, g, 0, 0); }, 11, 24, 0, 0, 1},
      // Turned and mirrored, the rotate transfer leaves out the row and
      // column on the far edges: look inside.
      {"half turn of the top-bottom mirror", [](int g) { return DrawImageRotated(13, 22, 3, 2, 1, 3.1415927f, g, 0, DRAW_FLIP_V); }, 12, 21, 3, 1, 1},
  };
  for (const Case& c : cases) {
    // Clearing first keeps a pixel left by an earlier case from passing a later one.
    ClearScreen(nullptr);
    ASSERT_EQ(c.draw(h), 0) << c.what;
    // The exact pixel is tried first; for near = 0 the loops test only that pixel again, and once
    // found is true the || skips the remaining reads.
    bool found = Pixel(c.x, c.y) == Source(c.sx, c.sy);
    for (int dy = -c.near; dy <= c.near; ++dy)
      for (int dx = -c.near; dx <= c.near; ++dx)
        found = found || Pixel(c.x + dx, c.y + dy) == Source(c.sx, c.sy);
    EXPECT_TRUE(found) << c.what;
  }
  EXPECT_EQ(DeleteImage(h), 0);
}

// A draw at the image's own size must match DrawImage byte for byte at both screen depths. The
// stretch corners (3, 5)-(9, 9) span exactly 6 x 4, and the rotate call puts centre (3, 2) at (6,
// 7), so its top-left also lands on (3, 5).
TEST(TransformDraw, StretchAtOwnSizeIsExactlyDrawImage) {
  for (int bits : {16, 32}) {
    GraphicsOn on(bits);
    OwnedBaseImage src(6, 4, Source);
    int h = MakeImageFromBaseImage(&src.img, nullptr);
    ASSERT_GE(h, 0);
    // The transparency argument 1 is passed to all three draws, so the transparent-colour path
    // must agree as well.
    DrawImage(3, 5, h, 1);
    RgbImage plain = ScreenImage();
    ClearScreen(nullptr);
    ASSERT_EQ(DrawImageStretched(3, 5, 9, 9, h, 1), 0);
    EXPECT_EQ(ScreenImage().rgb, plain.rgb) << bits << " bits";
    ClearScreen(nullptr);
    ASSERT_EQ(DrawImageRotated(6, 7, 3, 2, 1, 0, h, 1, 0), 0);
    EXPECT_EQ(ScreenImage().rgb, plain.rgb) << bits << " bits";
  }
}

// Bad numbers, source parts outside the 6 x 4 picture, unknown flip bits and dead handles must
// fail with -1. Zero scale, empty or far-off rectangles, a huge scale and an empty draw area must
// succeed with 0 while drawing nothing.
TEST(TransformDraw, RefusalsAndNothingToDraw) {
  EXPECT_EQ(DrawImageStretched(0, 0, 4, 4, 0, 0), -1);   // not started
  GraphicsOn on(32);
  OwnedBaseImage src(6, 4, Source);
  int h = MakeImageFromBaseImage(&src.img, nullptr);
  ASSERT_GE(h, 0);
  struct Case {
    const char* what;
    int result;
    int (*draw)(int handle);
  };
  // Worked refusal: a part at x 5 that is 2 wide would reach column 7 of a 6-wide picture. Flip
  // value 4 is refused, while 3 (both flips) was accepted in the placement test.
  const Case cases[] = {
      {"NaN corner", -1, [](int g) { return DrawImageStretched(std::nanf(""), 0, 4, 4, g, 0); }},
      {"infinite corner", -1, [](int g) { return DrawImageStretched(0, 0, INFINITY, 4, g, 0); }},
      {"part past the right", -1, [](int g) { return DrawImageRectStretched(0, 0, 4, 4, 5, 0, 2, 2, g, 0); }},
      {"part with no width", -1, [](int g) { return DrawImageRectStretched(0, 0, 4, 4, 0, 0, 0, 2, g, 0); }},
      {"negative part", -1, [](int g) { return DrawImageRectStretched(0, 0, 4, 4, -1, 0, 2, 2, g, 0); }},
      {"unknown flip bit", -1, [](int g) { return DrawImageRotated(0, 0, 0, 0, 1, 0, g, 0, 4); }},
      {"NaN angle", -1, [](int g) { return DrawImageRotated(0, 0, 0, 0, 1, std::nanf(""), g, 0, 0); }},
      {"scale 0", 0, [](int g) { return DrawImageRotated(0, 0, 0, 0, 0, 1, g, 0, 0); }},
      {"empty rectangle", 0, [](int g) { return DrawImageStretched(4, 4, 4, 9, g, 0); }},
      {"far outside", 0, [](int g) { return DrawImageStretched(-1e9f, 0, -1e9f + 5, 4, g, 0); }},
      {"huge turn", 0, [](int g) { return DrawImageRotated(320, 240, 3, 2, 1e4f, 0.3f, g, 0, 0); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.draw(h), c.result) << c.what;
  // A draw area with no size clips everything away, which still counts as success; the full area
  // is set back before the handle checks.
  SetDrawArea(5, 5, 5, 5);
  EXPECT_EQ(DrawImageStretched(0, 0, 4, 4, h, 0), 0);   // empty draw area
  SetDrawArea(0, 0, 640, 480);
  EXPECT_EQ(DeleteImage(h), 0);
  // After DeleteImage every draw refuses the handle, and handle -1 is refused too.
  EXPECT_EQ(DrawImageStretched(0, 0, 4, 4, h, 0), -1);   // deleted
  EXPECT_EQ(DrawImageRotated(0, 0, 0, 0, 1, 0, h, 0, 0), -1);
  EXPECT_EQ(DrawImageRectStretched(0, 0, 4, 4, 0, 0, 1, 1, h, 0), -1);
  EXPECT_EQ(DrawImageStretched(0, 0, 4, 4, -1, 0), -1);
}

// An 8 x 8 picture whose left half is black is drawn scaled 2 and turned 0.3 radians about its
// middle, centred at (20, 20), over a blue 40 x 40 square. The turned 16 x 16 picture stays inside
// the square, so roughly 128 pixels take its colour and the rest stay blue; the bounds are loose
// because turning resamples.
TEST(TransformDraw, TransparentPixelsStayOutWhenTurned) {
  GraphicsOn on(32);
  // Black (the transparent colour) in the left half.
  OwnedBaseImage src(8, 8, [](int x, int) -> uint32_t { return x < 4 ? 0 : 0xC08040; });
  int h = MakeImageFromBaseImage(&src.img, nullptr);
  ASSERT_GE(h, 0);
  DrawRect(0, 0, 40, 40, MakeColor(0, 0, 255), 1);
  ASSERT_EQ(DrawImageRotated(20, 20, 4, 4, 2, 0.3f, h, 1, 0), 0);
  int blue = 0, drawn = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t p = Pixel(x, y);
      blue += p == 0x0000FF;
      drawn += p == 0xC08040;
    }
  EXPECT_GT(drawn, 100);
  EXPECT_GT(blue, 1000);
  // 40 x 40 = 1600, so every pixel is either blue or the image colour: neither black nor any
  // blended edge colour got through.
  EXPECT_EQ(blue + drawn, 1600);   // no black pixel made it
}

// Loads a PNG written from Source through LoadImageMemory and makes a second image from a base
// image. Both must draw pixel-exact, both before and after their stored pixels are wiped and
// RestoreAllGraphics rebuilds them.
TEST(ImagesFromMemory, FileBytesAndBaseImagesDrawAndComeBackAfterRestore) {
  qvtest::ScratchFolder dir{"image_memory"};
  std::string path = dir.str() + "/pic.png";
  ASSERT_EQ(WritePictureFile(path, 6, 4, Source), 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());

  EXPECT_EQ(LoadImageMemory(bytes.data(), static_cast<int>(bytes.size())), -1);   // not started
  GraphicsOn on(32);
  int fromBytes = LoadImageMemory(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_GE(fromBytes, 0);
  // The engine keeps its own copy: the caller's buffer may go.
  std::vector<char> gone(bytes.size(), 0);
  bytes.swap(gone);
  OwnedBaseImage base(6, 4, Source);
  int fromBase = MakeImageFromBaseImage(&base.img, nullptr);
  ASSERT_GE(fromBase, 0);
  // Both stored images are overwritten, then refilled from what was kept.
  for (int round = 0; round < 2; ++round) {
    ClearScreen(nullptr);
    ASSERT_EQ(DrawImage(0, 0, fromBytes, 0), 0);
    ASSERT_EQ(DrawImage(10, 0, fromBase, 0), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        EXPECT_SHOWS(x, y, x, y);
        EXPECT_SHOWS(10 + x, y, x, y);
      }
    // Overwrites each image's pixel memory, so the next round's checks pass only if
    // RestoreAllGraphics refilled it from what was kept; the restore after the last round is
    // checked only by its result.
    for (int g : {fromBytes, fromBase}) FillMemImg(GetGraphMemImg(g), nullptr, 0);
    EXPECT_EQ(RestoreAllGraphics(), 0);
  }
  // The base image is copied too: changing it later changes nothing drawn.
  SetBaseImagePixel(&base.img, 0, 0, 1, 2, 3, 255);
  ClearScreen(nullptr);
  DrawImage(0, 0, fromBase, 0);
  // Seeing Source(0, 0) rather than the (1, 2, 3) just written shows that the image was built from
  // a copy of the base image.
  EXPECT_SHOWS(0, 0, 0, 0);
}

// The calls run in order while the table is built, before any check, and each must return -1.
TEST(ImagesFromMemory, BadInputIsRefusedWithoutAHandleLeft) {
  GraphicsOn on(32);
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'};
  const char junk[] = "not an image at all";
  BASEIMAGE empty{};
  OwnedBaseImage base(6, 4, Source);
  OwnedBaseImage small(2, 2, Source);
  struct Case {
    const char* what;
    int handle;
  };
  // Zero and negative sizes fail just as a null pointer does, and a 2 x 2 alpha picture is refused
  // because it cannot cover the 6 x 4 colours.
  const Case cases[] = {
      {"null bytes", LoadImageMemory(nullptr, 10)},
      {"no bytes", LoadImageMemory(junk, 0)},
      {"negative size", LoadImageMemory(junk, -5)},
      {"junk", LoadImageMemory(junk, sizeof junk)},
      {"cut-off PNG", LoadImageMemory(png, sizeof png)},
      {"null base image", MakeImageFromBaseImage(nullptr, nullptr)},
      {"empty base image", MakeImageFromBaseImage(&empty, nullptr)},
      {"alpha picture too small", MakeImageFromBaseImage(&base.img, &small.img)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.handle, -1) << c.what;
  // Nothing was left behind: the next handle is the first slot's.
  int first = MakeImageFromBaseImage(&base.img, nullptr);
  ASSERT_GE(first, 0);
  // A handle's low 16 bits are taken as its slot; slot 0 here shows that none of the eight failed
  // calls kept a slot.
  EXPECT_EQ(first & 0xFFFF, 0);
}

// Pixels 0 and 2 get alpha 0 and leave the blue below, while pixels 1 and 3 get alpha 255 and
// cover it with pure red, so each check sees an unblended colour.
TEST(ImagesFromMemory, AnAlphaPictureGivesTheImageItsAlpha) {
  GraphicsOn on(32);
  OwnedBaseImage base(4, 1, [](int, int) -> uint32_t { return 0xFF0000; });
  // Red channel as alpha: 0, 255, 0, 255.
  OwnedBaseImage alpha(4, 1, [](int x, int) -> uint32_t { return x & 1 ? 0xFF0000 : 0; });
  int h = MakeImageFromBaseImage(&base.img, &alpha.img);
  ASSERT_GE(h, 0);
  DrawRect(0, 0, 8, 8, MakeColor(0, 0, 255), 1);
  DrawImage(0, 0, h, 1);
  EXPECT_EQ(Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(1, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(2, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(3, 0), 0xFF0000u);
}
