// Small images and helpers shared by the software renderer tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/soft/memimg.h"

// Sets the renderer to its defaults around each test: tables built, full
// area of the given size, BLEND_NONE, white bright, fast paths on, MMX on.
class SoftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool tables = false;
    if (!tables) {
      InitMemImgTables();
      tables = true;
    }
    SetArea(0, 0, 640, 480);
    SetMemImgBlendMode(0, 255);
    SetMemImgDrawBright(0xFFFFFF);
    SetMemImgBlendGraphParam(0, 0);
    SoftRendererOptions.fastPaths = 1;
    CpuFeatures.mmx = 1;
  }
  void TearDown() override {
    for (MEMIMG* m : images_) {
      ReleaseMemImg(m);
      delete m;
    }
  }
  static void SetArea(int x1, int y1, int x2, int y2) {
    int r[4] = {x1, y1, x2, y2};
    SetMemImgDrawArea(r);
  }
  // A new image of the format, filled with value.
  MEMIMG* Make(int w, int h, int format, uint32_t fill = 0, int palette = 0, int alpha = 0,
               uint32_t key = 0, int makeAux = 0) {
    MEMIMG* m = new MEMIMG{};
    EXPECT_EQ(0, CreateMemImg(m, w, h, -1, key, format, palette, alpha, makeAux, nullptr));
    images_.push_back(m);
    FillMemImg(m, nullptr, fill);
    return m;
  }
  static uint32_t Px(const MEMIMG* m, int x, int y) {
    int bpp = GetMemImgPixelBytes(m);
    const uint8_t* p = m->pixels + size_t(y) * m->base->pitch + size_t(x) * bpp;
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(bpp));
    return v;
  }
  static void SetPx(MEMIMG* m, int x, int y, uint32_t v) {
    int bpp = GetMemImgPixelBytes(m);
    uint8_t* p = m->pixels + size_t(y) * m->base->pitch + size_t(x) * bpp;
    std::memcpy(p, &v, size_t(bpp));
  }
  // Pixels of the image different from background, as a list of (x, y).
  static std::vector<std::pair<int, int>> Changed(const MEMIMG* m, uint32_t background) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < m->height; y++)
      for (int x = 0; x < m->width; x++)
        if (Px(m, x, y) != background) out.push_back({x, y});
    return out;
  }
  std::vector<MEMIMG*> images_;
};
