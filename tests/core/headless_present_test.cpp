// The headless picture is what the window would show at the moment of each
// presentation, however the backend defers widening it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/present.h"

namespace {

constexpr int kW = 4, kH = 2;

PresentBitmap Bitmap565(std::vector<uint16_t>& pixels, int width, int height) {
  return PresentBitmap{pixels.data(), width * 2, width, height, 16, 0xF800, 0x07E0, 0x001F};
}

std::vector<uint8_t> Frame() {
  int w = 0, h = 0;
  const uint8_t* rgb = HeadlessGetPresentedFrame(&w, &h);
  if (!rgb || w != kW || h != kH) return {};
  return std::vector<uint8_t>(rgb, rgb + kW * kH * 3);
}

std::vector<uint8_t> Solid(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> out;
  for (int i = 0; i < kW * kH; ++i) out.insert(out.end(), {r, g, b});
  return out;
}

class HeadlessPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatSetBackend(PLATFORM_HEADLESS);
    HeadlessForgetPresentedFrame();
  }
  void TearDown() override { HeadlessForgetPresentedFrame(); }
};

TEST_F(HeadlessPresent, PictureIsTakenAtPresentationNotWhenRead) {
  std::vector<uint16_t> screen(kW * kH, 0xF800);   // red
  PresentBitmap bm = Bitmap565(screen, kW, kH);
  ASSERT_EQ(PlatSetBitsToDevice(1, &bm, 0, 0, kW, kH), 0);
  std::fill(screen.begin(), screen.end(), 0x001F);   // the engine draws the next frame
  EXPECT_EQ(Frame(), Solid(255, 0, 0));
  // Read twice: the same picture.
  EXPECT_EQ(Frame(), Solid(255, 0, 0));
}

TEST_F(HeadlessPresent, PartialPresentationsLandOnTheLastWholePicture) {
  struct Case {
    const char* name;
    int x, y;          // where a 1 x 1 white bitmap goes
    int changed;       // pixel index that turns white, -1 none
  } cases[] = {
      {"inside", 1, 1, kW + 1},
      {"left of the client", -1, 0, -1},
      {"right of the client", kW, 0, -1},
      {"below the client", 0, kH, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> screen(kW * kH, 0x07E0);   // green
    PresentBitmap whole = Bitmap565(screen, kW, kH);
    ASSERT_EQ(PlatSetBitsToDevice(1, &whole, 0, 0, kW, kH), 0) << c.name;
    std::vector<uint16_t> dot(1, 0xFFFF);
    PresentBitmap spot = Bitmap565(dot, 1, 1);
    ASSERT_EQ(PlatSetBitsToDevice(1, &spot, c.x, c.y, kW, kH), 0) << c.name;
    std::vector<uint8_t> want = Solid(0, 255, 0);
    if (c.changed >= 0) want[c.changed * 3] = want[c.changed * 3 + 1] = want[c.changed * 3 + 2] = 255;
    EXPECT_EQ(Frame(), want) << c.name;
  }
}

TEST_F(HeadlessPresent, WiderBitmapShowsItsTopLeftClientPart) {
  // A row pitch wider than the client: only the client's columns and rows show.
  std::vector<uint16_t> screen(6 * 3, 0x001F);   // blue
  for (int x = 0; x < 6; ++x) screen[2 * 6 + x] = 0xFFFF;   // a white row below the client
  for (int y = 0; y < 3; ++y) screen[y * 6 + 5] = 0xFFFF;   // a white column right of it
  PresentBitmap bm = Bitmap565(screen, 6, 3);
  ASSERT_EQ(PlatSetBitsToDevice(1, &bm, 0, 0, kW, kH), 0);
  EXPECT_EQ(Frame(), Solid(0, 0, 255));
}

}  // namespace
