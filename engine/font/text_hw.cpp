// Strings on the hardware renderer.
//
// A font whose glyphs live in a texture draws every glyph as one quad of
// its sheet through the vertex batch (edged fonts: the edge cell in the
// edge colour first, then the glyph cell in the text colour). The sheet is
// white, so the vertex colour gives glyphs their colour and the current
// blend mode applies as to any image; all quads of a string share one
// texture and so one draw call.
//
// A font that kept a memory cache (the device could not make its sheet)
// composes the string in the alpha work image, as the software renderer
// does, and that block is drawn through a texture.
#include "engine/font/text_hw.h"

#include "engine/font/font.h"
#include "engine/font/glyph_texture.h"
#include "engine/font/text.h"
#include "engine/graphics/device.h"
#include "engine/graphics/drawstate.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/hwdraw.h"
#include "engine/graphics/texcells.h"
#include "engine/soft/memimg.h"

namespace {

struct GlyphRun {
  const FontRecord* font;
  GpuTexture* texture;
  int flags;
  float area[4];             // the draw area in pixel-edge coordinates
  int sheetWidth;
  uint32_t text, edge;       // vertex colours, alpha from the blend parameter
};

void AppendGlyphQuad(const GlyphRun& run, int x, int y, int u, int v, int w, int h,
                     uint32_t color) {
  const float sw = static_cast<float>(run.sheetWidth);
  const float sh = static_cast<float>(run.font->textureHeight);
  TexQuad q{static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f,
            static_cast<float>(x + w) - 0.5f, static_cast<float>(y + h) - 0.5f,
            static_cast<float>(u) / sw, static_cast<float>(v) / sh,
            static_cast<float>(u + w) / sw, static_cast<float>(v + h) / sh};
  if (!ClipTexQuad(&q, run.area, run.sheetWidth, run.font->textureHeight)) return;
  AppendTexturedQuad(q, color);
}

void DrawGlyphQuads(void* context, const GlyphCacheEntry* e, int x, int y) {
  const auto& run = *static_cast<const GlyphRun*>(context);
  // A glyph rasterized in the middle of the string unbound the sheet to
  // upload; applying again binds it (and costs nothing otherwise).
  ApplyDrawState(run.texture, run.flags);
  int u, v;
  GlyphCellOrigin(run.font, e->slot, &u, &v);
  if (run.font->type & FONT_TYPE_EDGE)
    AppendGlyphQuad(run, x, y, u + run.font->textureWidth, v, e->width, e->height, run.edge);
  AppendGlyphQuad(run, x, y, u, v, e->width, e->height, run.text);
}

struct TextureStringArgs {
  int x, y;
  const char* str;
  uint32_t color, edgeColor;
  FontRecord* font;
  int drawn;
};

int DrawStringFromSheet(void* context) {
  auto& a = *static_cast<TextureStringArgs*>(context);
  FontRecord* f = a.font;
  const uint32_t alpha =
      (DrawState.BlendMode != 0 ? static_cast<uint32_t>(DrawState.BlendParam) : 255u) << 24;
  GlyphRun run{};
  run.font = f;
  run.texture = f->cacheTexture;
  run.flags = DSF_TRANS | DSF_IMAGE | DSF_ALPHA_CHANNEL | DSF_VERTEX_COLOR;
  for (int i = 0; i < 4; ++i) run.area[i] = DrawState.DrawAreaF[i] - 0.5f;
  run.sheetWidth = f->textureWidth * ((f->type & FONT_TYPE_EDGE) ? 2 : 1);
  run.text = ScaledTextColor(a.color) | alpha;
  run.edge = ScaledTextColor(a.edgeColor) | alpha;
  BeginSceneIfNeeded();
  int none[4] = {0, 0, 0, 0};
  a.drawn = DrawStringCore(1, a.x, a.y, a.str, -1, a.color, nullptr, none, f, a.edgeColor,
                           nullptr, DrawGlyphQuads, &run);
  return a.drawn < 0 ? -1 : 0;
}

int DrawStringThroughWorkImage(int x, int y, const char* str, uint32_t color, FontRecord* f,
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

}  // namespace

int DrawStringHardware(int x, int y, const char* str, uint32_t color, FontRecord* f,
                       uint32_t edgeColor) {
  if (!f->textureMode) return DrawStringThroughWorkImage(x, y, str, color, f, edgeColor);
  // The sheet went with a lost device: it comes back empty.
  if (f->textureNeedsCreate && CreateGlyphCacheTexture(f) < 0) return -1;
  TextureStringArgs args{x, y, str, color, edgeColor, f, 0};
  if (DrawState.BlendMode != 3 || DeviceCaps.HwSubtract) {
    DrawStringFromSheet(&args);
    return args.drawn;
  }
  // Subtracting without the device's help: the emulation inverts the
  // string's box around the draw, from x to the draw area's right edge.
  const int top = y - f->verticalAdjust / 2;
  if (x >= DrawState.DrawArea[2]) return 0;
  WithSubtractEmulation(x, top, DrawState.DrawArea[2], top + f->size + 3, DrawStringFromSheet,
                        &args);
  return args.drawn;
}
