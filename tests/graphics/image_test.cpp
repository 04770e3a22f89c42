// Graphics handles: loading, deriving, drawing, deleting and restoring.
#include <unistd.h>

#include "engine/core/handle.h"
#include "engine/core/window.h"
#include "platform/text.h"
#include "graphics_fixture.h"

namespace {

// A small picture file written for the test: a 6 x 4 image whose pixel
// (x, y) is (40x, 60y, 200) except for a black (key colour) pixel at (1, 1).
class PictureFile {
 public:
  // The scratch folder must exist before its path is read: members are built in declaration order,
  // and scratch_ is declared before dir_ and path_. Reordering those fields would read the path of
  // an unbuilt folder.
  PictureFile() : scratch_("graphics"), dir_(scratch_.str()) {
    path_ = dir_ + "/pic.png";
    uint8_t rgb[6 * 4 * 3];
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        uint8_t* p = &rgb[(y * 6 + x) * 3];
        // Red is 40x and green 60y, so the largest values (200 at x 5, 180 at y 3) still fit a
        // byte.
        p[0] = static_cast<uint8_t>(40 * x);
        p[1] = static_cast<uint8_t>(60 * y);
        p[2] = 200;
        // Pixel (1, 1) is set to black so the keyed draw has a pixel to leave out.
        if (x == 1 && y == 1) p[0] = p[1] = p[2] = 0;
      }
    WriteRgbPng(path_.c_str(), rgb, 6, 4);
  }
  const char* path() const { return path_.c_str(); }
  const std::string& dir() const { return dir_; }

 private:
  qvtest::ScratchFolder scratch_;
  std::string dir_, path_;
};

uint32_t Raw32(int x, int y) { return ScreenRaw(x, y) & 0xFFFFFF; }
// Pic repeats the PictureFile formula, so tests can name expected pixels by source position; for
// example, Pic(5, 3) is 0xC8B4C8.
uint32_t Pic(int x, int y) { return (x == 1 && y == 1) ? 0 : uint32_t(40 * x) << 16 | uint32_t(60 * y) << 8 | 200; }

TEST(GraphImage, LoadsDrawsAndKeysOutBlack) {
  PictureFile file;
  GraphicsOn on(32);
  int h = LoadImageFile(file.path(), 0);
  ASSERT_GE(h, 0);
  int w, ht;
  ASSERT_EQ(GetImageSize(h, &w, &ht), 0);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(ht, 4);
  // The dark grey backdrop lets a keyed-out pixel show as 0x090909, which cannot be mistaken for
  // the black source pixel.
  DrawRect(0, 0, 100, 100, MakeColor(9, 9, 9), 1);
  ASSERT_EQ(DrawImage(10, 20, h, 0), 0);
  // The same image is drawn with the last argument 1; the loop below expects only the black pixel
  // to keep the backdrop.
  ASSERT_EQ(DrawImage(30, 20, h, 1), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(Raw32(10 + x, 20 + y), Pic(x, y)) << x << "," << y;
      uint32_t keyed = (x == 1 && y == 1) ? 0x090909u : Pic(x, y);
      EXPECT_EQ(Raw32(30 + x, 20 + y), keyed) << x << "," << y;
    }
}

TEST(GraphImage, SixteenBitScreenAndHalfOutsideTheDrawArea) {
  PictureFile file;
  GraphicsOn on(16);
  int h = LoadImageFile(file.path(), 0);
  ASSERT_GE(h, 0);
  // The draw area starts at x 12 and the image at x 10, so source columns 0 and 1 are cut off.
  SetDrawArea(12, 0, 640, 480);
  DrawImage(10, 0, h, 0);
  EXPECT_EQ(ScreenRaw(11, 0), 0u);                    // cut by the draw area
  // Screen x 12 shows source x 2 rather than a squeezed image: (2, 2) gives (80, 120, 200).
  EXPECT_EQ(ScreenRaw(12, 2), MakeColor(80, 120, 200));   // not stretched: source x 2
  EXPECT_EQ(ScreenRaw(15, 3), MakeColor(200, 180, 200));
  SetDrawArea(0, 0, 640, 480);
  // At (-3, -2), screen (0, 0) shows source (3, 2) = (120, 120, 200), and screen x 3 would be
  // source x 6, past the 6-pixel width, so it stays black.
  DrawImage(-3, -2, h, 0);                            // off the top-left corner
  EXPECT_EQ(ScreenRaw(0, 0), MakeColor(120, 120, 200));
  EXPECT_EQ(ScreenRaw(2, 1), MakeColor(200, 180, 200));
  EXPECT_EQ(ScreenRaw(3, 0), 0u);
}

TEST(GraphImage, DerivedImagesShowTheirBlockAndOutliveTheSource) {
  PictureFile file;
  GraphicsOn on(32);
  int src = LoadImageFile(file.path(), 0);
  ASSERT_GE(src, 0);
  // A block that runs past the source is cut to what remains: 6 - 2 = 4 wide and 4 - 1 = 3 high.
  int d = DeriveImage(2, 1, 100, 100, src);   // cut to what remains: 4 x 3
  ASSERT_GE(d, 0);
  int w, h;
  GetImageSize(d, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  // The offset adds to d's offset, so dd starts at source (3, 2).
  int dd = DeriveImage(1, 1, 2, 2, d);        // a derived image of a derived one
  ASSERT_GE(dd, 0);
  // The source is deleted before either derived image is drawn, so the draws below show the
  // derived pixels outlive it.
  DeleteImage(src);
  DrawImage(0, 0, d, 0);
  DrawImage(10, 0, dd, 0);
  EXPECT_EQ(Raw32(0, 0), Pic(2, 1));
  EXPECT_EQ(Raw32(3, 2), Pic(5, 3));
  // x 4 is past d's 4-pixel width.
  EXPECT_EQ(Raw32(4, 0), 0u);
  EXPECT_EQ(Raw32(10, 0), Pic(3, 2));
  EXPECT_EQ(Raw32(11, 1), Pic(4, 3));

  int before = GetHandleCount(HTYPE_GRAPHIC);
  struct Row {
    int x, y, w, h;
  } bad[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {4, 0, 1, 1}, {0, 3, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, -1}};
  for (const Row& r : bad) EXPECT_EQ(DeriveImage(r.x, r.y, r.w, r.h, d), -1);
  EXPECT_EQ(DeriveImage(0, 0, 1, 1, src), -1);   // deleted source
  // Refused derives must not leave handles behind, so the graphic handle count is unchanged.
  EXPECT_EQ(GetHandleCount(HTYPE_GRAPHIC), before);
}

// The log names the missing file by its full path.
TEST(GraphImage, MissingFileIsLoggedWithItsFullPath) {
  PictureFile file;
  std::string missing = file.dir() + "/missing.png";
  {
    // The last argument turns log output on for this engine only.
    GraphicsOn on(16, 640, 480, 1);
    EXPECT_EQ(LoadImageFile(missing.c_str(), 0), -1);
  }
  SetLogOutputEnabled(0);
  FILE* f = std::fopen("Log.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::string cp932;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) cp932.append(buf, n);
  std::fclose(f);
  // The log is in CP932, so it is turned into UTF-8 before the Japanese sentence can be found in
  // it.
  std::string text = PlatCp932ToUtf8(cp932.c_str());
  std::string fullPath = missing;   // absolute already; the engine writes '\\' separators
  for (char& c : fullPath)
    if (c == '/') c = '\\';
  EXPECT_NE(text.find("画像ファイル " + fullPath + " がありません"), std::string::npos) << text;
}

TEST(GraphImage, FailedLoadsLeaveNoHandle) {
  PictureFile file;
  GraphicsOn on(16);
  std::string garbage = file.dir() + "/garbage.png";
  FILE* f = std::fopen(garbage.c_str(), "wb");
  // The text starts with the PNG signature, so it gets past a first byte check but cannot be
  // decoded.
  std::fputs("\x89PNG\r\n\x1a\n this is not a picture", f);
  std::fclose(f);
  int before = GetHandleCount(HTYPE_GRAPHIC);
  EXPECT_EQ(LoadImageFile((file.dir() + "/missing.png").c_str(), 0), -1);
  EXPECT_EQ(LoadImageFile(garbage.c_str(), 0), -1);
  // An empty path and a null path are both refused without a handle.
  EXPECT_EQ(LoadImageFile("", 0), -1);
  EXPECT_EQ(LoadImageFile(nullptr, 0), -1);
  EXPECT_EQ(GetHandleCount(HTYPE_GRAPHIC), before);
  unlink(garbage.c_str());
}

TEST(GraphImage, InvalidAndStaleHandlesAreRefused) {
  PictureFile file;
  GraphicsOn on(32);
  int h = LoadImageFile(file.path(), 0);
  ASSERT_GE(h, 0);
  ASSERT_EQ(DeleteImage(h), 0);
  // The handle's low 26 bits are kept and the bits from 26 up are set to 3, so the slot matches
  // the deleted image but the type differs.
  int soundLike = (3 << 26) | (h & 0x03FFFFFF);   // right slot, wrong type
  for (int bad : {h, -1, -2, 0, 0x7FFFFFFF, soundLike}) {
    EXPECT_EQ(DrawImage(0, 0, bad, 0), -1) << bad;
    EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 2, 2, bad, 0), -1) << bad;
    if (bad != -2) {
      EXPECT_EQ(GetImageSize(bad, nullptr, nullptr), -1) << bad;
    }
    EXPECT_EQ(DeleteImage(bad), -1) << bad;
    EXPECT_EQ(DeriveImage(0, 0, 1, 1, bad), -1) << bad;
  }
  // With an empty draw area nothing is drawn and the answer is 0.
  int live = LoadImageFile(file.path(), 0);
  // An area with equal corners has no pixels; drawing into it still returns 0.
  SetDrawArea(5, 5, 5, 5);
  EXPECT_EQ(DrawImage(0, 0, live, 0), 0);
}

TEST(GraphImage, DrawImageRectCutsExactlyTheBlock) {
  PictureFile file;
  GraphicsOn on(32);
  int h = LoadImageFile(file.path(), 0);
  ASSERT_GE(h, 0);
  SetDrawArea(0, 0, 300, 300);
  // The arguments are the screen position, then the block's source corner (2, 1) and size 3 x 2.
  ASSERT_EQ(DrawImageRect(100, 100, 2, 1, 3, 2, h, 0), 0);
  EXPECT_EQ(Raw32(100, 100), Pic(2, 1));
  EXPECT_EQ(Raw32(102, 101), Pic(4, 2));
  // x 103 and y 102 lie just past the 3 x 2 block.
  EXPECT_EQ(Raw32(103, 100), 0u);
  EXPECT_EQ(Raw32(100, 102), 0u);
  EXPECT_EQ(Raw32(99, 99), 0u);
  // The draw area is back afterwards.
  EXPECT_EQ(DrawState.DrawArea[2], 300);
  EXPECT_EQ(SoftDrawState.area[2], 300);
  // A block 0 wide (and 5 high on a 4-row image) is refused with -1.
  EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 0, 5, h, 0), -1);
  // A far-off position with a block starting at a very negative source x is expected to return 0,
  // not an error.
  EXPECT_EQ(DrawImageRect(0x7FFFFFF0, 0x7FFFFFF0, -0x7FFFFFF0, 0, 100, 100, h, 0), 0);
}

TEST(GraphImage, DrawableImagesTakeDrawing) {
  GraphicsOn on(16);
  ImageCreateSettings s;
  GetImageCreateSettings(&s);
  s.Drawable = 1;
  int target = MakeEmptyImage(&s, 20, 10);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SelectDrawScreen(target), 0);
  // The new image is cleared first, so only the red rectangle can light it.
  ClearScreen(nullptr);
  DrawRect(0, 0, 1000, 1000, MakeColor(255, 0, 0), 1);   // clipped to 20 x 10
  ASSERT_EQ(SelectDrawScreen(TARGET_BACK), 0);
  DrawImage(50, 50, target, 0);
  // 0xF800 is pure red in 5-6-5 packing; the image covers x 50..69 and y 50..59.
  EXPECT_EQ(ScreenRaw(50, 50), 0xF800u);
  EXPECT_EQ(ScreenRaw(69, 59), 0xF800u);
  EXPECT_EQ(ScreenRaw(70, 59), 0u);
  EXPECT_EQ(ScreenRaw(69, 60), 0u);
  // Drawing onto the image itself stays inside it.
  ASSERT_EQ(SelectDrawScreen(target), 0);
  // Drawing an image onto itself returns 0.
  EXPECT_EQ(DrawImage(5, 5, target, 0), 0);
  SelectDrawScreen(TARGET_BACK);
  // A zero or negative width or height is refused.
  EXPECT_EQ(MakeEmptyImage(&s, 0, 5), -1);
  EXPECT_EQ(MakeEmptyImage(&s, 5, -5), -1);
}

TEST(GraphImage, AlphaPicturesBlendThroughBaseImages) {
  GraphicsOn on(32);
  BASEIMAGE img;
  ASSERT_EQ(CreateARGB8BaseImage(2, 1, &img), 0);
  // Pixel 0 is white at alpha 128 and pixel 1 is red at alpha 0.
  SetBaseImagePixel(&img, 0, 0, 255, 255, 255, 128);
  SetBaseImagePixel(&img, 1, 0, 255, 0, 0, 0);
  ImageCreateSettings s;
  GetImageCreateSettings(&s);
  s.DrawableAlpha = 1;   // an alpha image
  int h = MakeEmptyImage(&s, 2, 1);
  ASSERT_GE(h, 0);
  ASSERT_EQ(BltBaseImageToImageKeep(&img, nullptr, 0, 0, h), 0);
  ReleaseBaseImage(&img);
  // The last argument 1 makes the alpha apply.
  DrawImage(0, 0, h, 1);
  // White at half alpha over black gives about 128 in blue, with 1 allowed for rounding.
  EXPECT_NEAR(static_cast<int>(Raw32(0, 0) & 0xFF), 128, 1);
  EXPECT_EQ(Raw32(1, 0), 0u);   // alpha 0: untouched
  // An alpha image cannot be a draw target.
  EXPECT_EQ(SelectDrawScreen(h), -1);
}

TEST(GraphImage, RestoreRefillsFromFileAndKeptImages) {
  PictureFile file;
  GraphicsOn on(32);
  int a = LoadImageFile(file.path(), 0);
  int b = LoadImageFile(file.path(), 0);   // same file: decoded once on restore
  // d is the 2 x 2 block of a at (3, 2).
  int d = DeriveImage(3, 2, 2, 2, a);
  ImageCreateSettings s;
  GetImageCreateSettings(&s);
  int kept = MakeEmptyImage(&s, 1, 1);
  BASEIMAGE img;
  CreateXRGB8BaseImage(1, 1, &img);
  SetBaseImagePixel(&img, 0, 0, 1, 2, 3, 255);
  // kept gets its one pixel, (1, 2, 3), from a base image.
  BltBaseImageToImageKeep(&img, nullptr, 0, 0, kept);
  ReleaseBaseImage(&img);
  int empty = MakeEmptyImage(&s, 3, 3);
  // Overwriting the pixels with 0xABCDEF marks them, so any pixel the restore refills shows a
  // changed colour.
  for (int h : {a, b, kept, empty}) FillMemImg(GetGraphMemImg(h), nullptr, 0x00ABCDEF);
  ASSERT_EQ(RestoreAllGraphics(), 0);
  DrawImage(0, 0, a, 0);
  DrawImage(10, 0, b, 0);
  DrawImage(20, 0, d, 0);
  DrawImage(30, 0, kept, 0);
  DrawImage(40, 0, empty, 0);
  EXPECT_EQ(Raw32(5, 3), Pic(5, 3));
  EXPECT_EQ(Raw32(12, 1), Pic(2, 1));
  // d drawn at x 20 starts with source (3, 2), so restoring a also refills its derived block.
  EXPECT_EQ(Raw32(20, 0), Pic(3, 2));
  EXPECT_EQ(Raw32(21, 1), Pic(4, 3));
  // kept is refilled from its base image to 0x010203.
  EXPECT_EQ(Raw32(30, 0), 0x010203u);
  EXPECT_EQ(Raw32(40, 0), 0xABCDEFu);   // nothing to restore it from
}

}  // namespace

namespace {

// Full screen: losing and regaining the focus closes and reopens the
// display side; images keep their pixels.
TEST(GraphImage, ImagesSurviveDeactivationInFullScreen) {
  PictureFile file;
  // The engine is set up by hand because this test needs full screen, ChangeWindowMode(0), and
  // GraphicsOn always chooses a window.
  PlatSetBackend(PLATFORM_HEADLESS);
  SetLogOutputEnabled(0);
  SetWindowTitleText("qv graphics activation");
  ChangeWindowMode(0);
  ASSERT_EQ(SetScreenMode(640, 480, 32, 0), 0);
  // Timed events on the process's virtual clock; the script is read when
  // the window is created.
  int64_t now = HeadlessNowMicroseconds() / 1000;
  // Deactivation comes 1 second from now and activation 4 seconds from now.
  std::string script = "@" + std::to_string(now + 1000) + " deactivate\n@" +
                       std::to_string(now + 4000) + " activate\n";
  HeadlessLoadScript(script.c_str());
  ASSERT_EQ(StartEngine(), 0);
  SelectDrawScreen(TARGET_BACK);
  int h = LoadImageFile(file.path(), 0);
  ASSERT_GE(h, 0);
  while (HeadlessNowMicroseconds() / 1000 < now + 1000) SleepMs(10);
  // Up to three pumps give the deactivation event time to be handled.
  for (int i = 0; i < 3 && IsApplicationActive(); ++i) PumpMessages();
  ASSERT_FALSE(IsApplicationActive());
  ASSERT_EQ(DrawImage(0, 0, h, 0), 0);   // waits until the window is active again
  // The draw returned only after the activation time, showing it waited.
  EXPECT_GE(HeadlessNowMicroseconds() / 1000, now + 4000);
  EXPECT_EQ(ScreenRaw(5, 3) & 0xFFFFFF, Pic(5, 3));
  EndEngine();
  // Window mode and an empty script are restored so later tests start as GraphicsOn expects.
  ChangeWindowMode(1);
  HeadlessLoadScript("");
}

}  // namespace
