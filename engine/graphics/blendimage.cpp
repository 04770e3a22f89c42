// Blend images; see blendimage.h.
#include "engine/graphics/blendimage.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/hwimage.h"
#include "engine/image/baseimage.h"

namespace {

// The byte a picture's pixel becomes: its brightness, weighted as the eye
// sees the channels. Grey pixels (r = g = b) keep their value exactly.
uint8_t GreyOf(uint32_t xrgb) {
  uint32_t r = (xrgb >> 16) & 0xFF, g = (xrgb >> 8) & 0xFF, b = xrgb & 0xFF;
  return static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}

// Writes the grey values of the block into rows of bytes at `out`.
int WriteGreyRows(const BASEIMAGE* image, int srcX, int srcY, int w, int h, uint8_t* out,
                  int pitch) {
  // Whatever the picture's format (palette, 16 bits, alpha), one plain
  // 32-bit copy gives the colours to weigh.
  BASEIMAGE rgb;
  std::memset(&rgb, 0, sizeof rgb);
  if (CreateXRGB8BaseImage(image->width, image->height, &rgb) != 0) return -1;
  if (BltBaseImage(0, 0, const_cast<BASEIMAGE*>(image), &rgb) != 0) {
    ReleaseBaseImage(&rgb);
    return -1;
  }
  for (int j = 0; j < h; ++j) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb.pixels) +
                                                        size_t(srcY + j) * rgb.pitch) + srcX;
    uint8_t* dst = out + size_t(j) * pitch;
    for (int i = 0; i < w; ++i) dst[i] = GreyOf(row[i]);
  }
  ReleaseBaseImage(&rgb);
  return 0;
}

void LogCreateFailure() { LogWrite("ブレンド画像用メモリイメージの作成に失敗しました\n"); }

}  // namespace

int BuildBlendMasterStorage(GraphMasterImage* m) {
  int width = m->MasterWidth, height = m->MasterHeight;
  if (m->Request.Hardware) {
    m->Kind = -1;   // not one of the picture kinds: the cells hold one byte per pixel
    m->MipLevels = 1;
    // The shader reads the blend image from one texture; a picture cut into
    // several would weigh each cell against the wrong bytes.
    int rc = CreateHwMasterImage(m, width, height);
    if (rc == 0 && m->CellCount != 1) {
      LogFormat("ブレンド画像がテクスチャ一枚に収まりません：%d x %d", width, height);
      rc = -1;
    }
    if (rc != 0) {
      ReleaseHwTextures(m, 0);
      LogCreateFailure();
    }
    return rc;
  }
  if (CreateMemImg(&m->Image, width, height, -1, 0, MEMIMG_FORMAT_GREY8, 0, 0, 0, nullptr) != 0) {
    LogCreateFailure();
    ReleaseMemImg(&m->Image);
    return -1;
  }
  return 0;
}

int CreateBlendGraphData(GraphHandle* g, int width, int height) {
  if (width <= 0 || height <= 0) return -1;
  GraphMasterImage* m = NewGraphMaster(g, width, height);
  if (!m) return -1;
  m->BlendImage = 1;
  m->Request.Hardware = RendererState.UseHardware;
  int rc = BuildBlendMasterStorage(m);
  if (rc == 0 && BuildGraphView(g) != 0) {
    LogCreateFailure();
    rc = -1;
  }
  if (rc != 0) DropGraphMaster(g);
  return rc;
}

int TransferToBlendImage(GraphMasterImage* m, const BASEIMAGE* image, int srcX, int srcY, int w,
                         int h, int dx, int dy) {
  if (!m->Request.Hardware) {
    MEMIMGBASE* base = m->Image.base;
    uint8_t* at = base->pixelBuffer + size_t(dy) * base->pitch + size_t(dx);
    return WriteGreyRows(image, srcX, srcY, w, h, at, base->pitch);
  }
  if (m->CellCount != 1 || !m->TexCells[0].Texture) return -1;
  FlushBatchBeforeTextureWrite();
  const GpuDeviceService& gpu = PlatGpu();
  GpuRect rect{dx, dy, dx + w, dy + h};
  GpuLockedRect locked{};
  if (gpu.lockTexture(m->TexCells[0].Texture, 0, &locked, &rect, 0) != 0) {
    LogWrite("テクスチャのロックに失敗しました\n");
    return -1;
  }
  int rc = WriteGreyRows(image, srcX, srcY, w, h, static_cast<uint8_t*>(locked.bits), locked.pitch);
  gpu.unlockTexture(m->TexCells[0].Texture, 0);
  return rc;
}

GraphHandle* BlendImageForDraw(const GraphHandle* image, int* refuse) {
  *refuse = 0;
  if (DrawState.BlendGraph == -1) return nullptr;
  GraphHandle* blend = GetGraphHandle(DrawState.BlendGraph);
  if (!blend || !blend->Master->BlendImage) return nullptr;   // deleted since it was set
  const int hardware = image->Master->Request.Hardware;
  if (blend->Width < image->Width || blend->Height < image->Height ||
      blend->Master->Request.Hardware != hardware || (hardware && !DeviceCaps.UseShaders))
    *refuse = 1;
  return blend;
}

int AppendBlendImageQuad(const TexQuad& q, float ox, float oy, const GraphHandle* blend,
                         uint32_t diffuse) {
  auto* v = static_cast<GpuVertex2DTex2*>(
      ReserveBatchVertices(BATCH_TEXTURED2, GPU_PT_TRIANGLELIST, 6));
  if (!v) return -1;
  // The shader rebuilds the threshold ramp from border and range, which
  // ride in the vertices' second colour.
  const uint32_t ramp = static_cast<uint32_t>(DrawState.BlendGraphBorder) << 16 |
                        static_cast<uint32_t>(DrawState.BlendGraphRange) << 8;
  const float z = DrawState.DrawZ;
  // Blend-image coordinates in texels: the image pixel under a screen
  // position, moved to where the blend handle starts in its texture.
  const float bx1 = blend->SrcX + (q.X1 - ox), bx2 = blend->SrcX + (q.X2 - ox);
  const float by1 = blend->SrcY + (q.Y1 - oy), by2 = blend->SrcY + (q.Y2 - oy);
  v[0] = {q.X1, q.Y1, z, 1.0f, diffuse, ramp, q.U1, q.V1, bx1, by1};
  v[1] = {q.X2, q.Y1, z, 1.0f, diffuse, ramp, q.U2, q.V1, bx2, by1};
  v[2] = {q.X1, q.Y2, z, 1.0f, diffuse, ramp, q.U1, q.V2, bx1, by2};
  v[3] = v[1];
  v[4] = {q.X2, q.Y2, z, 1.0f, diffuse, ramp, q.U2, q.V2, bx2, by2};
  v[5] = v[2];
  return 0;
}

extern "C" int LoadBlendImage(const char* path) { return LoadGraphFile(path, 1); }

extern "C" int SetBlendImage(int blendHandle, int border, int range) {
  if (!ScreenSettings.Ready) return LogNotStarted("SetBlendImage");
  if (blendHandle != -1) {
    GraphHandle* blend = GetGraphHandle(blendHandle);
    if (!blend || !blend->Master->BlendImage) return -1;
  }
  border = std::clamp(border, 0, 255);
  range = std::clamp(range, 0, 255);
  DrawState.BlendGraph = blendHandle;
  DrawState.BlendGraphBorder = border;
  DrawState.BlendGraphRange = range;
  SetMemImgBlendGraphParam(border, range);
  return 0;
}
