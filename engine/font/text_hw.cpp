// Strings on the hardware renderer: the string is composed from the glyph
// cache in the screen-sized alpha work image, exactly as the software
// renderer composes it, and that block is drawn through a texture with
// the current blend settings.
#include "engine/font/text_hw.h"

#include "engine/font/font.h"
#include "engine/font/text.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwdraw.h"
#include "engine/soft/memimg.h"

int DrawStringHardware(int x, int y, const char* str, uint32_t color, FontRecord* f,
                       uint32_t edgeColor) {
  int size[2] = {0, 0};
  int none[4] = {0, 0, 0, 0};
  DrawStringCore(0, x, y, str, -1, color, nullptr, none, f, edgeColor, size);
  MEMIMG* work = GetTextWorkImage(1);
  if (!work) return -1;
  int w = size[0] < work->width ? size[0] : work->width;
  int h = size[1] < work->height ? size[1] : work->height;
  if (w <= 0 || h <= 0) return size[0];
  // Alpha 0 everywhere the glyphs leave untouched.
  int area[4] = {0, 0, w, h};
  FillMemImg(work, area, 0);
  int drawn = DrawStringCore(1, 0, f->verticalAdjust / 2, str, -1, color, work, area, f,
                             edgeColor, nullptr);
  DrawMemImgThroughTexture(work, w, h, x, y - f->verticalAdjust / 2, 0, 0);
  return drawn;
}
