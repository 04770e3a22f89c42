// What a screen-mode change does to graphics and font handles: deleted by
// default, kept and refilled with SetKeepImagesOnModeChange(1); and what
// RestoreAllGraphics reports when a handle cannot be refilled.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "graphics_fixture.h"
#include "tests/support/scratch.h"

namespace {

// The file colour of pixel (x, y) is (30 + 20x, 60 + 30y, 200); for example, Pic(5, 3) = (130,
// 150, 200).
uint32_t Pic(int x, int y) {
  return static_cast<uint32_t>(30 + x * 20) << 16 | static_cast<uint32_t>(60 + y * 30) << 8 | 200;
}

// Packs ScreenPixel's 8-bit channels as 0xRRGGBB, so 16-bit screens are compared after the same
// widening.
uint32_t ScreenRgb(int x, int y) {
  int r, g, b;
  ScreenPixel(x, y, &r, &g, &b);
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Colours that survive a 16-bit screen unchanged (5-6-5 bits exact).
uint32_t Exact565(uint32_t c) {
  // Keeps the top 5, 6 and 5 bits, then copies each channel's high bits into its low bits, as
  // ScreenPixel widens; red 130 (0x82) becomes 0x80 | 0x04 = 132.
  uint32_t r = c >> 16 & 0xF8, g = c >> 8 & 0xFC, b = c & 0xF8;
  r |= r >> 5;
  g |= g >> 6;
  b |= b >> 5;
  return r << 16 | g << 8 | b;
}

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Handles {
  int file, memory, base, derived, drawable, blend, font;
};

// One of each kind of handle a program keeps.
Handles MakeHandles(const std::string& path, const std::vector<char>& bytes) {
  Handles h;
  h.file = LoadImageFile(path.c_str(), 0);
  h.memory = LoadImageMemory(bytes.data(), static_cast<int>(bytes.size()));
  BASEIMAGE img{};
  // The base image holds the full 8-bit Pic colours, not the 5-6-5-exact ones in the file, so it
  // matches exactly only on a 32-bit screen.
  CreateXRGB8BaseImage(6, 4, &img);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      SetBaseImagePixel(&img, x, y, Pic(x, y) >> 16, Pic(x, y) >> 8 & 0xFF, Pic(x, y) & 0xFF, 255);
  h.base = MakeImageFromBaseImage(&img, nullptr);
  ReleaseBaseImage(&img);
  // The derived image is the 3 x 2 block of the file image at (2, 1).
  h.derived = DeriveImage(2, 1, 3, 2, h.file);
  h.drawable = MakeDrawableImage(8, 8, 0);
  h.blend = LoadBlendImage(path.c_str());
  h.font = CreateFontToHandle(1, -1, nullptr, 20, -1, -1, -1, -1, -1, -1, 0);
  return h;
}

}  // namespace

TEST(ModeChange, DeletesOrKeepsEveryHandleAsTheSettingSays) {
  qvtest::ScratchFolder dir{"mode_keep"};
  const std::string path = dir.str() + "/pic.png";
  // The file holds 5-6-5-exact colours, so file and memory images can be compared exactly on both
  // depths.
  ASSERT_EQ(WritePictureFile(path, 6, 4, [](int x, int y) { return Exact565(Pic(x, y)); }), 0);
  const std::vector<char> bytes = ReadAll(path);
  struct Case {
    const char* what;
    int keep;
    int fromBits, toBits;
    bool windowSwitch;   // the change is ChangeWindowMode rather than SetScreenMode
  };
  const Case cases[] = {
      {"default, new depth", 0, 16, 32, false},
      {"kept, 16 to 32 bits", 1, 16, 32, false},
      {"kept, 32 to 16 bits", 1, 32, 16, false},
      {"kept, to full screen", 1, 32, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The setting is chosen before GraphicsOn starts the engine for this case.
    EXPECT_EQ(SetKeepImagesOnModeChange(c.keep), 0);
    // Each case starts its own engine; it ends when the loop body exits, including through
    // continue.
    GraphicsOn on(c.fromBits);
    Handles h = MakeHandles(path, bytes);
    for (int handle : {h.file, h.memory, h.base, h.derived, h.drawable, h.blend}) ASSERT_GE(handle, 0);
    ASSERT_GE(h.font, 0);
    // The drawable image holds a drawing that nothing can refill.
    ASSERT_EQ(SelectDrawScreen(h.drawable), 0);
    DrawRect(0, 0, 8, 8, MakeColor(255, 255, 255), 1);
    ASSERT_EQ(SelectDrawScreen(TARGET_BACK), 0);
    // The fourth case changes to full screen instead of changing depth and size.
    const int changed = c.windowSwitch ? ChangeWindowMode(0) : SetScreenMode(800, 600, c.toBits, 0);
    EXPECT_EQ(changed, 0);
    // Either way the draw settings and the target start again.
    EXPECT_EQ(GetDrawScreen(), TARGET_FRONT);
    int w = 0, hh = 0;
    if (!c.keep) {
      for (int handle : {h.file, h.memory, h.base, h.derived, h.drawable, h.blend})
        EXPECT_EQ(GetImageSize(handle, &w, &hh), -1);
      EXPECT_EQ(IsFontHandleValid(h.font), 0);
      continue;
    }
    ASSERT_EQ(SelectDrawScreen(TARGET_BACK), 0);
    ClearScreen(nullptr);
    ASSERT_EQ(DrawImage(0, 0, h.file, 0), 0);
    ASSERT_EQ(DrawImage(10, 0, h.memory, 0), 0);
    ASSERT_EQ(DrawImage(20, 0, h.base, 0), 0);
    ASSERT_EQ(DrawImage(30, 0, h.derived, 0), 0);
    ASSERT_EQ(DrawImage(40, 0, h.drawable, 0), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        ASSERT_EQ(ScreenRgb(x, y), Exact565(Pic(x, y))) << x << "," << y;
        ASSERT_EQ(ScreenRgb(10 + x, y), Exact565(Pic(x, y))) << x << "," << y;
        // The base image has unrounded colours, so only a 16-bit screen rounds it to the exact
        // 5-6-5 values.
        ASSERT_EQ(ScreenRgb(20 + x, y), c.toBits == 16 ? Exact565(Pic(x, y)) : Pic(x, y));
      }
    // The derived block drawn at x 30 starts at file pixel (2, 1).
    EXPECT_EQ(ScreenRgb(30, 0), Exact565(Pic(2, 1)));
    EXPECT_EQ(ScreenRgb(32, 1), Exact565(Pic(4, 2)));
    // (44, 4) lies inside the 8 x 8 drawable image; the white rectangle drawn on it before the
    // change is not brought back.
    EXPECT_EQ(ScreenRgb(44, 4), 0u);   // the drawable image comes back black
    EXPECT_EQ(GetImageSize(h.blend, &w, &hh), 0);
    EXPECT_EQ(SetBlendImage(h.blend, 0, 0), 0);
    // Handle -1 removes the blend image again, so later drawing does not use it.
    SetBlendImage(-1, 0, 0);
    // The font handle is the same value and draws.
    EXPECT_EQ(IsFontHandleValid(h.font), 1);
    EXPECT_EQ(GetFontSize(h.font), 20);
    EXPECT_GT(GetTextWidth("Ab", h.font), 0);
    EXPECT_GT(DrawStringWithFont(100, 100, "Ab", MakeColor(255, 255, 255), h.font, 0, 0), 0);
    // The handles still delete once, like any other.
    EXPECT_EQ(DeleteImage(h.derived), 0);
    // The second delete of the same handle is refused.
    EXPECT_EQ(DeleteImage(h.derived), -1);
    EXPECT_EQ(DeleteFontHandle(h.font), 0);
  }
  // The setting is global, so it is reset to the default for later tests.
  SetKeepImagesOnModeChange(0);
}

TEST(ModeChange, KeptImagesWhoseFileWentAwayAreKeptEmptyAndReported) {
  qvtest::ScratchFolder dir{"mode_keep_gone"};
  const std::string path = dir.str() + "/pic.png";
  // Pic is used unrounded because this test draws on a 32-bit screen only.
  ASSERT_EQ(WritePictureFile(path, 6, 4, Pic), 0);
  SetKeepImagesOnModeChange(1);
  int calls = 0;
  // The callback lambda captures nothing, so it reaches the counter through a static pointer.
  static int* callCount;
  callCount = &calls;
  {
    GraphicsOn on(32);
    int h = LoadImageFile(path.c_str(), 0);
    ASSERT_GE(h, 0);
    SetRestoreGraphCallback([]() {
      ++*callCount;
      return RestoreAllGraphics();
    });
    // The file is removed after loading so the kept image has nothing to be refilled from.
    std::remove(path.c_str());
    EXPECT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    // The installed routine runs once during the mode change.
    EXPECT_EQ(calls, 1);   // the installed routine refilled the kept images
    int w = 0, hh = 0;
    EXPECT_EQ(GetImageSize(h, &w, &hh), 0);
    SelectDrawScreen(TARGET_BACK);
    // A grey backdrop makes the black (unfilled) image pixel show as 0 instead of matching an
    // untouched screen.
    DrawRect(0, 0, 10, 10, MakeColor(9, 9, 9), 1);
    EXPECT_EQ(DrawImage(0, 0, h, 0), 0);
    EXPECT_EQ(ScreenRgb(1, 1), 0u);   // nothing to refill it from
    // The routine is removed before `calls` goes out of scope.
    SetRestoreGraphCallback(nullptr);
  }
  SetKeepImagesOnModeChange(0);
}

TEST(RestoreAllGraphics, ReportsAHandleItCannotRefillAndRefillsTheOthers) {
  qvtest::ScratchFolder dir{"restore_fail"};
  const std::string gone = dir.str() + "/gone.png", junk = dir.str() + "/junk.png",
                    kept = dir.str() + "/kept.png";
  // All three files start as the same valid picture.
  for (const std::string& p : {gone, junk, kept}) ASSERT_EQ(WritePictureFile(p, 6, 4, Pic), 0);
  GraphicsOn on(32);
  struct Case {
    const char* what;
    const std::string* path;
    void (*spoil)(const std::string&);
    int result;
  };
  const Case cases[] = {
      {"every file still there", &kept, [](const std::string&) {}, 0},
      {"a file deleted", &gone, [](const std::string& p) { std::remove(p.c_str()); }, -1},
      {"a file no longer an image", &junk,
       [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << "junk"; }, -1},
  };
  // This handle's file stays intact throughout, so it must be refilled in every case.
  int keptHandle = LoadImageFile(kept.c_str(), 0);
  ASSERT_GE(keptHandle, 0);
  for (const Case& c : cases) {
    int h = LoadImageFile(c.path->c_str(), 0);
    ASSERT_GE(h, 0) << c.what;
    c.spoil(*c.path);
    // The good handle's pixels are zeroed so its refill can be seen.
    FillMemImg(GetGraphMemImg(keptHandle), nullptr, 0);
    EXPECT_EQ(RestoreAllGraphics(), c.result) << c.what;
    // The good handle is refilled whatever happened to the other.
    ClearScreen(nullptr);
    DrawImage(0, 0, keptHandle, 0);
    EXPECT_EQ(ScreenRgb(5, 3), Pic(5, 3)) << c.what;
    // Deleting the case's handle keeps a spoiled file from an earlier case from making the next
    // case's restore fail.
    DeleteImage(h);
  }
}
