// Screens, draw targets, the draw state and presentation.
#include "graphics_fixture.h"

namespace {

TEST(MakeColor, FollowsTheScreenDepth) {
  struct Row {
    int bits, r, g, b;
    unsigned expected;
  } rows[] = {
      {16, 255, 255, 255, 0xFFFF},     {16, 0, 0, 0, 0x0000},
      {16, 255, 0, 0, 0xF800},         {16, 0, 255, 0, 0x07E0},
      {16, 0x108, 0x104, 0x108, 0x0821},   // components are taken modulo 256
      {32, 255, 255, 255, 0xFFFFFFFF}, {32, 0, 0, 0, 0xFF000000},
      {32, 0x12, 0x34, 0x56, 0xFF123456},  {8, 1, 2, 3, 0xFF010203},
  };
  for (const Row& row : rows) {
    GraphicsOn on(row.bits);
    EXPECT_EQ(MakeColor(row.r, row.g, row.b), row.expected) << row.bits << " bits";
    int r, g, b;
    // Round trip: packed white split back into components must sum to 765, so at 16 bits the 5-bit
    // and 6-bit fields are expected to widen back to a full 255 each.
    SplitColor(MakeColor(255, 255, 255), &r, &g, &b);
    EXPECT_EQ(r + g + b, 765);
  }
}

// Each row puts ColorBits back to 0, as in a fresh process. It then checks that a colour made
// before StartEngine equals the one made after, so a value kept from before the start stays valid
// on the started screen. 0x8410 is 128, 128, 128 packed as 5-6-5.
TEST(MakeColor, BeforeStartGivesTheColourOfTheScreenTheStartMakes) {
  // A program that never sets a mode: the start makes a 16-bit screen.
  struct Row {
    int bits;          // what SetScreenMode asked for before the start; 0: nothing
    unsigned expected;
  } rows[] = {{0, 0x8410}, {16, 0x8410}, {32, 0xFF808080}};
  for (const Row& row : rows) {
    ScreenSettings.ColorBits = 0;   // as in a fresh process
    if (row.bits) SetScreenMode(640, 480, row.bits, 0);
    const unsigned early = MakeColor(128, 128, 128);
    EXPECT_EQ(early, row.expected) << row.bits;
    PlatSetBackend(PLATFORM_HEADLESS);
    SetLogOutputEnabled(0);
    ChangeWindowMode(1);
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_EQ(MakeColor(128, 128, 128), early) << row.bits;
    EndEngine();
  }
}

// Parameters outside 0..255 are stored clamped (300 becomes 255, -5 becomes 0). They are stored in
// both DrawState and the software renderer's SoftDrawState, which must agree after each call.
TEST(DrawState, BlendParameterIsClampedAndBrightToo) {
  GraphicsOn on(32);
  struct Row {
    int mode, param, storedParam;
  } rows[] = {{1, 300, 255}, {1, -5, 0}, {2, 128, 128}};
  for (const Row& row : rows) {
    SetBlendMode(row.mode, row.param);
    EXPECT_EQ(DrawState.BlendMode, row.mode);
    EXPECT_EQ(DrawState.BlendParam, row.storedParam);
    EXPECT_EQ(SoftDrawState.blendParam, row.storedParam);
  }
  // A mode outside the numbering is refused and changes nothing.
  EXPECT_EQ(SetBlendMode(99, 10), -1);
  // The refused call must leave the last accepted row (mode 2, parameter 128) in place.
  EXPECT_EQ(DrawState.BlendMode, 2);
  EXPECT_EQ(DrawState.BlendParam, 128);
  // Each component is clamped to 0..255 and packed as 0xRRGGBB: 300 gives FF, -1 gives 00 and 128
  // gives 80, so 0xFF0080.
  SetDrawBright(300, -1, 128);
  EXPECT_EQ(DrawState.Bright, 0xFF0080u);
  EXPECT_EQ(SoftDrawState.bright, 0xFF0080u);
}

// Rejected targets here are negative values other than the screens, an image made without
// Drawable, a drawable image with DrawableAlpha, a deleted handle and a huge value. Each must
// return -1 and keep the back screen current.
TEST(DrawTarget, RejectedTargetsLeaveTheCurrentOne) {
  GraphicsOn on(16);
  ImageCreateSettings plain;
  GetImageCreateSettings(&plain);
  int notDrawable = MakeEmptyImage(&plain, 32, 32);
  ASSERT_GE(notDrawable, 0);
  ImageCreateSettings drawableAlpha = plain;
  drawableAlpha.Drawable = 1;
  drawableAlpha.DrawableAlpha = 1;
  int alphaTarget = MakeEmptyImage(&drawableAlpha, 32, 32);
  ASSERT_GE(alphaTarget, 0);
  // Created and at once deleted, so its handle no longer refers to an image.
  int stale = MakeEmptyImage(&plain, 8, 8);
  DeleteImage(stale);
  for (int target : {-1, -3, -5, -100, notDrawable, alphaTarget, stale, 0x7FFFFFFF}) {
    EXPECT_EQ(SelectDrawScreen(target), -1) << target;
    EXPECT_EQ(GetDrawScreen(), TARGET_BACK) << target;
  }
}

TEST(DrawTarget, DrawAreaResetsOnlyWhenTheSizeChanges) {
  GraphicsOn on(32);
  ImageCreateSettings s;
  GetImageCreateSettings(&s);
  s.Drawable = 1;
  int small = MakeEmptyImage(&s, 100, 50);
  int screenSized = MakeEmptyImage(&s, 640, 480);
  ASSERT_GE(small, 0);
  ASSERT_GE(screenSized, 0);

  // The area is set while the 640 x 480 back screen is current. A target of the same size keeps
  // it; a target of another size resets it to the whole target, here 0, 0, 100, 50.
  SetDrawArea(10, 20, 30, 40);
  ASSERT_EQ(SelectDrawScreen(screenSized), 0);   // same size: area kept
  EXPECT_EQ(DrawState.DrawArea[0], 10);
  EXPECT_EQ(DrawState.DrawArea[3], 40);
  ASSERT_EQ(SelectDrawScreen(small), 0);         // other size: whole target
  EXPECT_EQ(DrawState.DrawArea[2], 100);
  EXPECT_EQ(DrawState.DrawArea[3], 50);
  // The software renderer's target must follow the selection to the chosen image's memory.
  EXPECT_EQ(GetSoftDrawTarget(), GetGraphMemImg(small));

  // Deleting the current target falls back to the front screen.
  DeleteImage(small);
  EXPECT_EQ(GetDrawScreen(), TARGET_FRONT);
  // The software target follows the fallback too, so later drawing lands on the screen memory
  // image.
  EXPECT_EQ(GetSoftDrawTarget(), GetScreenMemImage());
}

// Corners are put in order and then clamped to the 640 x 480 target, and both state copies must
// hold the result. A zero-width result is stored but flagged DrawAreaEmpty: 5..5 is one such area,
// and 700..800 becomes 640..640. RequestedDrawArea keeps the input as given, and the INT32
// extremes must clamp without overflow.
TEST(DrawArea, IsOrderedAndClampedToTheTarget) {
  GraphicsOn on(16);
  struct Row {
    int in[4], out[4], empty;
  } rows[] = {
      {{10, 20, 30, 40}, {10, 20, 30, 40}, 0},
      {{30, 40, 10, 20}, {10, 20, 30, 40}, 0},
      {{-50, -50, 9999, 9999}, {0, 0, 640, 480}, 0},
      {{5, 5, 5, 100}, {5, 5, 5, 100}, 1},
      {{700, 10, 800, 20}, {640, 10, 640, 20}, 1},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 640, 480}, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SetDrawArea(r.in[0], r.in[1], r.in[2], r.in[3]), 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(DrawState.DrawArea[i], r.out[i]);
      EXPECT_EQ(SoftDrawState.area[i], r.out[i]);
    }
    EXPECT_EQ(DrawState.DrawAreaEmpty, r.empty);
    EXPECT_EQ(DrawState.RequestedDrawArea[0], r.in[0]);
  }
}

TEST(ClearScreen, IgnoresTheDrawAreaAndHonoursItsOwnArea) {
  GraphicsOn on(32);
  DrawRect(0, 0, 640, 480, MakeColor(9, 9, 9), 1);
  SetDrawArea(100, 100, 110, 110);
  // A 10 x 10 draw area is set, yet ClearScreen(nullptr) still clears both far corners: the draw
  // area does not limit it.
  EXPECT_EQ(ClearScreen(nullptr), 0);
  EXPECT_EQ(ScreenRaw(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(ScreenRaw(639, 479) & 0xFFFFFF, 0u);

  SetDrawArea(0, 0, 640, 480);
  DrawRect(0, 0, 640, 480, MakeColor(9, 9, 9), 1);
  QvRect area{10, 10, 20, 20};
  // The area's right and bottom edges are exclusive: (10, 10) is cleared, and (20, 20) keeps the
  // 0x090909 fill.
  ClearScreen(&area);
  EXPECT_EQ(ScreenRaw(10, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(ScreenRaw(20, 20) & 0xFFFFFF, 0x090909u);
  // A negative corner means "the whole target"; a far-out area clears nothing.
  QvRect negative{-1, 0, 5, 5};
  ClearScreen(&negative);
  EXPECT_EQ(ScreenRaw(639, 479) & 0xFFFFFF, 0u);
  DrawRect(0, 0, 640, 480, MakeColor(9, 9, 9), 1);
  QvRect outside{5000, 5000, 6000, 6000};
  // A far-out area and a reversed area both return 0. (25, 25) inside the reversed box keeps its
  // colour, so ClearScreen does not reorder corners the way SetDrawArea does.
  EXPECT_EQ(ClearScreen(&outside), 0);
  QvRect reversed{30, 30, 20, 20};
  EXPECT_EQ(ClearScreen(&reversed), 0);
  EXPECT_EQ(ScreenRaw(25, 25) & 0xFFFFFF, 0x090909u);
}

TEST(Screen, ModeRequestsAndState) {
  GraphicsOn on(16);
  // Depth 24 and sizes that are zero or negative are refused, and the state read back stays 640 x
  // 480 at 16 bits.
  EXPECT_EQ(SetScreenMode(640, 480, 24, 0), -1);
  EXPECT_EQ(SetScreenMode(0, 480, 16, 0), -1);
  EXPECT_EQ(SetScreenMode(640, -1, 16, 0), -1);
  int w, h, bits;
  GetScreenState(&w, &h, &bits);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(bits, 16);
  // With emulation on, the program is told 320 x 240 while the back screen image stays 640 wide.
  SetEmulate320x240(1);
  GetScreenState(&w, &h, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(GetImageSize(TARGET_BACK, &w, &h), 0);
  EXPECT_EQ(w, 640);
  // Renderer choice is a start-time setting.
  EXPECT_EQ(SetUseHardwareRenderer(1), -1);
  // VSync waiting is on by default; it is set back to 1 at the end so the default holds
  // afterwards.
  EXPECT_EQ(GetWaitVSync(), 1);
  SetWaitVSync(0);
  EXPECT_EQ(GetWaitVSync(), 0);
  SetWaitVSync(1);
}

TEST(Screen, FlipsWithVSyncAreAtLeastOneRefreshApart) {
  GraphicsOn on(16);
  ASSERT_EQ(FlipScreen(), 0);
  int64_t first = ReadMicrosecondClock();
  ASSERT_EQ(FlipScreen(), 0);
  int64_t second = ReadMicrosecondClock();
  // With vsync on, consecutive flips are at least one 60 Hz period (16666 us) apart, and the
  // measured interval must lie near 16.67 ms.
  EXPECT_GE(second - first, 16666);
  EXPECT_GT(RendererState.RefreshInterval, 16000);
  EXPECT_LT(RendererState.RefreshInterval, 17400);
}

TEST(Screen, FlipBeforeStartFails) {
  PlatSetBackend(PLATFORM_HEADLESS);
  // Only the backend is chosen here, without StartEngine. Flipping, target selection, drawing and
  // loading all fail with -1, and the flip flag is left clear.
  EXPECT_EQ(FlipScreen(), -1);
  EXPECT_EQ(DrawState.FlipInProgress, 0);
  EXPECT_EQ(SelectDrawScreen(TARGET_BACK), -1);
  EXPECT_EQ(DrawRect(0, 0, 10, 10, 0, 1), -1);
  EXPECT_EQ(DrawImage(0, 0, 0, 0), -1);
  EXPECT_EQ(LoadImageFile("nothing.png", 0), -1);
}

TEST(Screen, ClearAndDrawAreaBeforeStart) {
  PlatSetBackend(PLATFORM_HEADLESS);
  ASSERT_EQ(ScreenSettings.Ready, 0);
  EXPECT_EQ(ClearScreen(nullptr), 0);   // nothing to clear yet: not a failure
  QvRect area = {0, 0, 4, 4};
  EXPECT_EQ(ClearScreen(&area), 0);
  // Before start, clearing succeeds as a no-op but SetDrawArea fails; the request is still
  // recorded in RequestedDrawArea.
  EXPECT_EQ(SetDrawArea(0, 0, 10, 10), -1);   // no target to limit it
  EXPECT_EQ(DrawState.RequestedDrawArea[2], 10);
}

TEST(Screen, PresentationShowsTheScreenInBothDepths) {
  for (int bits : {16, 32}) {
    GraphicsOn on(bits);
    DrawRect(0, 0, 640, 480, MakeColor(255, 255, 255), 1);
    DrawRect(1, 2, 3, 4, MakeColor(255, 0, 0), 1);
    // The old frame is dropped first so that the checks read what this flip presented; (2, 3) lies
    // inside the red rectangle.
    HeadlessForgetPresentedFrame();
    ASSERT_EQ(FlipScreen(), 0);
    RgbImage f = PresentedFrame();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    const uint8_t* red = f.At(2, 3);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    const uint8_t* white = f.At(639, 479);
    EXPECT_EQ(white[0] + white[1] + white[2], 765) << bits;   // 16-bit widens to full 255
  }
}

TEST(Screen, EmulationShowsTheUpperLeftQuarterDoubled) {
  GraphicsOn on(16);
  SetEmulate320x240(1);
  // A pattern that differs in every quarter and at odd coordinates.
  for (int y = 0; y < 480; y += 3)
    DrawLineSeg(0, y, 640, y, MakeColor(y & 255, 0, 255 - (y & 255)), 1);
  for (int x = 0; x < 640; x += 7) DrawLineSeg(x, 0, x, 480, MakeColor(0, x & 255, 0), 1);
  HeadlessForgetPresentedFrame();
  ASSERT_EQ(FlipScreen(), 0);
  RgbImage f = PresentedFrame();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  RgbImage s = ScreenImage();
  int mismatches = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (std::memcmp(f.At(x, y), s.At(x / 2, y / 2), 3) != 0) ++mismatches;
  EXPECT_EQ(mismatches, 0);
}

TEST(Screen, LockDrawScreenDescribesTheTargetInPlace) {
  GraphicsOn on(32);
  DrawRect(5, 6, 7, 8, MakeColor(1, 2, 3), 1);
  BASEIMAGE img;
  int rect[4] = {5, 6, 15, 16};
  // Locking 5, 6, 15, 16 gives a 10 x 10 image whose pixels start at (5, 6) of the target in
  // place, so the first pixel is the 1, 2, 3 drawn there.
  ASSERT_EQ(LockDrawScreen(rect, &img, -1, 1, 0), 0);
  EXPECT_EQ(img.width, 10);
  EXPECT_EQ(img.height, 10);
  uint32_t first;
  std::memcpy(&first, img.pixels, 4);
  EXPECT_EQ(first & 0xFFFFFF, 0x010203u);
  UnlockDrawScreen();
  // Refused rectangles are a negative corner, zero width, a right edge past 640, a bottom past 480
  // and reversed corners; an unknown target handle fails as well.
  int bad[][4] = {{-1, 0, 5, 5}, {5, 5, 5, 6}, {0, 0, 641, 10}, {0, 0, 10, 481}, {9, 0, 3, 5}};
  for (auto& r : bad) EXPECT_EQ(LockDrawScreen(r, &img, -1, 1, 0), -1);
  EXPECT_EQ(LockDrawScreen(rect, &img, 12345, 1, 0), -1);
}

TEST(Screen, ModeChangeAfterStartRestartsGraphics) {
  GraphicsOn on(16);
  ImageCreateSettings s;
  GetImageCreateSettings(&s);
  int handle = MakeEmptyImage(&s, 4, 4);
  ASSERT_GE(handle, 0);
  SetBlendMode(BLEND_ADD, 77);
  // A mode change after the start restarts graphics. Image handles become invalid, the blend and
  // target reset, colours follow the new 32-bit depth, and the screen memory image takes the new
  // width.
  EXPECT_EQ(SetScreenMode(800, 600, 32, 0), 0);
  int w, h, bits;
  GetScreenState(&w, &h, &bits);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(GetImageSize(handle, &w, &h), -1);   // every handle is gone
  EXPECT_EQ(DrawState.BlendMode, BLEND_NONE);
  EXPECT_EQ(GetDrawScreen(), TARGET_FRONT);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(GetScreenMemImage()->width, 800);
}

}  // namespace

namespace {

// While the front screen is the target, the window timer presents every
// 32 ms of (virtual) time without any flip; choosing the back screen stops it.
TEST(Screen, FrontScreenRefreshesByItselfUntilTheTargetChanges) {
  GraphicsOn on(16);
  ASSERT_EQ(SelectDrawScreen(TARGET_FRONT), 0);
  DrawRect(0, 0, 8, 8, MakeColor(255, 255, 255), 1);
  int before = HeadlessPresentCount();
  for (int i = 0; i < 20; ++i) {   // 200 ms
    SleepMs(10);
    PumpMessages();
  }
  int during = HeadlessPresentCount() - before;
  // 200 ms at one present per 32 ms gives about 6; the bounds 4..7 allow for where the first tick
  // falls.
  EXPECT_GE(during, 4);
  EXPECT_LE(during, 7);
  RgbImage f = PresentedFrame();
  ASSERT_EQ(f.width, 640);
  // (7, 7) lies inside the 0..8 rectangle drawn after the front screen was chosen.
  EXPECT_EQ(f.At(7, 7)[0], 255);   // drawing shows without a flip

  ASSERT_EQ(SelectDrawScreen(TARGET_BACK), 0);
  for (int i = 0; i < 3; ++i) {    // the tick already set may still present once
    SleepMs(20);
    PumpMessages();
  }
  // After settling, the count must not move during a further 200 ms.
  int settled = HeadlessPresentCount();
  for (int i = 0; i < 20; ++i) {
    SleepMs(10);
    PumpMessages();
  }
  EXPECT_EQ(HeadlessPresentCount(), settled);
}

}  // namespace

namespace {

// Full screen: asking for 320 x 240 gives a 640 x 480 screen whose upper-left
// quarter fills the display, while the program is told 320 x 240.
TEST(Screen, FullScreen320x240IsEmulated) {
  PlatSetBackend(PLATFORM_HEADLESS);
  SetLogOutputEnabled(0);
  SetWindowTitleText("qv graphics full screen");
  // Window mode off means full screen at start. Window mode and emulation are both set back at the
  // end of the test.
  ChangeWindowMode(0);
  SetEmulate320x240(0);
  ASSERT_EQ(SetScreenMode(640, 480, 16, 0), 0);
  ASSERT_EQ(StartEngine(), 0);
  // In full screen, 320 x 240 after the start is accepted. The program is told 320 x 240 while the
  // memory image stays 640 wide.
  EXPECT_EQ(SetScreenMode(320, 240, 16, 0), 0);
  int w, h;
  GetScreenState(&w, &h, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(GetScreenMemImage()->width, 640);
  SelectDrawScreen(TARGET_BACK);
  DrawRect(0, 0, 320, 240, MakeColor(255, 0, 0), 1);
  DrawRect(320, 0, 640, 480, MakeColor(0, 0, 255), 1);
  DrawRect(10, 10, 11, 11, MakeColor(255, 255, 255), 1);
  HeadlessForgetPresentedFrame();
  ASSERT_EQ(FlipScreen(), 0);
  RgbImage f = PresentedFrame();
  ASSERT_EQ(f.width, 640);
  EXPECT_EQ(f.At(639, 479)[0], 255);   // all red: the blue half is not shown
  EXPECT_EQ(f.At(639, 479)[2], 0);
  // The white pixel at (10, 10) shows at 20 and 21 on both axes, and (22, 22) is red again with
  // green 0.
  EXPECT_EQ(f.At(20, 20)[1], 255);     // the white pixel, doubled
  EXPECT_EQ(f.At(21, 21)[1], 255);
  EXPECT_EQ(f.At(22, 22)[1], 0);
  EndEngine();
  ChangeWindowMode(1);
  SetEmulate320x240(0);
}

}  // namespace
