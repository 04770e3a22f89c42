// Shared set-up of the graphics tests: graphics started on the headless
// backend with a chosen screen, and golden-image comparison.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/graphics/graphics.h"
#include "engine/soft/memimg.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/present.h"
#include "qvlib.h"
#include "tests/support/scratch.h"

// Writes a w x h RGB picture file whose pixel (x, y) is colour(x, y) as
// 0xRRGGBB.
template <class F>
int WritePictureFile(const std::string& path, int w, int h, F colour) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(c >> 16);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c);
    }
  return WriteRgbPng(path.c_str(), rgb.data(), w, h);
}

// The engine started on the headless backend in a window with a screen of
// the given mode, drawing to the back screen; ended on scope exit.
class GraphicsOn {
 public:
  explicit GraphicsOn(int bits, int width = 640, int height = 480, int log = 0) {
    PlatSetBackend(PLATFORM_HEADLESS);
    SetLogOutputEnabled(log);
    SetWindowTitleText("qv graphics test");
    ChangeWindowMode(1);
    SetEmulate320x240(0);
    SetWaitVSync(1);
    EXPECT_EQ(SetScreenMode(width, height, bits, 0), 0);
    started_ = StartEngine() == 0;
    EXPECT_TRUE(started_);
    EXPECT_EQ(SelectDrawScreen(TARGET_BACK), 0);
  }
  ~GraphicsOn() {
    if (started_) EndEngine();
    SetEmulate320x240(0);
  }

 private:
  bool started_ = false;
};

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline bool ReadRgbPng(const std::string& path, RgbImage* out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(img.width);
  out->height = static_cast<int>(img.height);
  out->rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  return true;
}

// The picture the headless window shows now.
inline RgbImage PresentedFrame() {
  RgbImage f;
  const uint8_t* p = HeadlessGetPresentedFrame(&f.width, &f.height);
  if (p) f.rgb.assign(p, p + static_cast<size_t>(f.width) * f.height * 3);
  return f;
}

// Compares with tests/graphics/golden/<name>.png; a mismatch (or a missing
// golden) writes the actual picture to the build folder (ActualImagePath).
inline void ExpectGolden(const RgbImage& actual, const std::string& name) {
  std::string dir = std::string(QV_TEST_DATA) + "/golden/";
  RgbImage expected;
  bool have = ReadRgbPng(dir + name + ".png", &expected);
  bool same = have && expected.width == actual.width && expected.height == actual.height &&
              expected.rgb == actual.rgb;
  if (!same) {
    WriteRgbPng(qvtest::ActualImagePath(dir + name + ".png").c_str(), actual.rgb.data(),
                actual.width, actual.height);
  }
  EXPECT_TRUE(have) << "no golden image " << name << ".png";
  EXPECT_TRUE(same) << "picture differs from golden " << name << ".png";
}

// One screen pixel as 8-bit RGB (16-bit channels widened by bit repetition).
inline void ScreenPixel(int x, int y, int* r, int* g, int* b) {
  MEMIMG* s = GetScreenMemImage();
  const uint8_t* row = s->pixels + static_cast<ptrdiff_t>(y) * s->base->pitch;
  if (s->base->formatIndex == 0) {
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    int r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    *r = r5 << 3 | r5 >> 2;
    *g = g6 << 2 | g6 >> 4;
    *b = b5 << 3 | b5 >> 2;
  } else {
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    *r = (v >> 16) & 0xFF;
    *g = (v >> 8) & 0xFF;
    *b = v & 0xFF;
  }
}

inline uint32_t ScreenRaw(int x, int y) {
  MEMIMG* s = GetScreenMemImage();
  const uint8_t* row = s->pixels + static_cast<ptrdiff_t>(y) * s->base->pitch;
  if (s->base->formatIndex == 0) {
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, row + x * 4, 4);
  return v;
}

// The screen image as 8-bit RGB, without presenting it.
inline RgbImage ScreenImage() {
  MEMIMG* s = GetScreenMemImage();
  RgbImage out;
  out.width = s->width;
  out.height = s->height;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      int r, g, b;
      ScreenPixel(x, y, &r, &g, &b);
      uint8_t* p = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
      p[0] = static_cast<uint8_t>(r);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b);
    }
  return out;
}

// 16 cells, one per blend mode, each with a striped backdrop and every
// shape drawn at parameter 160 with a half-bright colour change in the
// second row of shapes.
inline void DrawModeSheet() {
  for (int mode = 0; mode < 16; ++mode) {
    int ox = (mode % 4) * 160, oy = (mode / 4) * 120;
    SetBlendMode(BLEND_NONE, 0);
    SetDrawBright(255, 255, 255);
    for (int i = 0; i < 8; ++i)
      DrawRect(ox + i * 20, oy, ox + i * 20 + 20, oy + 120,
               MakeColor(i * 32, 255 - i * 32, (i & 1) * 200 + 30), 1);
    SetDrawArea(ox + 2, oy + 2, ox + 158, oy + 118);
    SetBlendMode(mode, 160);
    unsigned a = MakeColor(250, 200, 40), b = MakeColor(40, 120, 250);
    DrawRect(ox + 6, oy + 6, ox + 46, oy + 36, a, 1);
    DrawRect(ox + 50, oy + 6, ox + 90, oy + 36, b, 0);
    DrawCircleShape(ox + 115, oy + 22, 16, a, 1);
    DrawCircleShape(ox + 145, oy + 22, 11, b, 0);
    DrawTriangleShape(ox + 6, oy + 80, ox + 40, oy + 44, ox + 60, oy + 90, b, 1);
    DrawTriangleShape(ox + 66, oy + 46, ox + 100, oy + 90, ox + 62, oy + 84, a, 0);
    DrawLineSeg(ox + 104, oy + 46, ox + 150, oy + 70, a, 1);
    DrawLineSeg(ox + 104, oy + 60, ox + 150, oy + 90, b, 5);
    DrawLineSeg(ox + 130, oy + 44, ox + 130, oy + 112, a, 3);
    SetDrawBright(128, 255, 64);
    DrawRect(ox + 6, oy + 94, ox + 60, oy + 114, a, 1);
    DrawCircleShape(ox + 80, oy + 104, 9, b, 1);
    DrawCircleShape(ox + 200, oy + 104, 60, a, 0);   // leaves the cell: clipped
    SetDrawArea(0, 0, 640, 480);
  }
  SetBlendMode(BLEND_NONE, 0);
  SetDrawBright(255, 255, 255);
}
