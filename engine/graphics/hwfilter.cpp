// Image filters on the device; see hwfilter.h.
#include "engine/graphics/hwfilter.h"

#include <cstddef>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphhandle.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/hwscreen.h"
#include "engine/image/baseimage.h"

namespace {

struct FilterRecord {
  GpuShader* Invert;           // made with the device when its shaders are in use
  int Usable;                  // the self-test's verdict
  const char* ShaderName;      // test hook; null: the inverting filter
};
FilterRecord Filter;

// The self-test picture: four colours down the diagonal of an 8 x 8 image.
constexpr int kTestSize = 8;
constexpr int kTestColors[4][3] = {{204, 168, 80}, {128, 100, 245}, {66, 222, 143}, {34, 255, 78}};

// Draws one texture cell through the filter into a work target of its size
// and copies the result back over the cell: a texture cannot be read and
// drawn into by the same draw.
int FilterCell(const HwTextureCell& cell, GpuFormat format) {
  const GpuDeviceService& gpu = PlatGpu();
  const int w = cell.Layout.TexWidth, h = cell.Layout.TexHeight;
  GpuSurface* work = gpu.createRenderTarget(w, h, format);
  if (!work) return -1;
  DeviceSetRenderTarget(work);
  gpu.setDepthStencilSurface(nullptr);
  DeviceSetViewport(GpuViewport{0, 0, w, h, 0.0f, 1.0f});
  DeviceSetScissorRect(GpuRect{0, 0, w, h});
  BeginSceneIfNeeded();
  MarkDeviceStateDirty();
  ApplyDrawState(cell.Texture, DSF_IMAGE);   // opaque and unblended: the filter's output as it is
  DeviceSetDrawModeFilters(0, 1);            // one texel per pixel
  DeviceSetPixelShader(Filter.Invert);
  const float x1 = -0.5f, y1 = -0.5f, x2 = w - 0.5f, y2 = h - 0.5f;
  const GpuVertex2DTex quad[4] = {{x1, y1, 0, 1, 0xFFFFFFFFu, 0, 0}, {x2, y1, 0, 1, 0xFFFFFFFFu, 1, 0},
                                  {x1, y2, 0, 1, 0xFFFFFFFFu, 0, 1}, {x2, y2, 0, 1, 0xFFFFFFFFu, 1, 1}};
  int result = gpu.drawPrimitiveUP(GPU_PT_TRIANGLESTRIP, 2, quad, sizeof(GpuVertex2DTex));
  EndSceneIfBegun();
  if (result == 0) result = gpu.stretchRect(work, nullptr, cell.Surface, nullptr, GPU_STRETCH_POINT);
  DeviceReleaseSurface(work);
  return result;
}

// The first of the twelve values that came out wrong, or -1 when all are right.
int CheckInverted(int handle, int* got, int* want) {
  const int rect[4] = {0, 0, kTestSize, kTestSize};
  BASEIMAGE image;
  if (LockDrawScreen(rect, &image, handle, 1, 0) != 0) return 4;
  int bad = -1;
  for (int i = 0; i < 4 && bad < 0; ++i) {
    uint32_t c[3] = {0, 0, 0};
    GetBaseImagePixel(&image, i, i, &c[0], &c[1], &c[2], nullptr);
    for (int k = 0; k < 3; ++k) {
      got[k] = static_cast<int>(c[k]);
      want[k] = 255 - kTestColors[i][k];
      if (got[k] < want[k] - 1 || got[k] > want[k] + 1) bad = i;
    }
  }
  UnlockDrawScreen();
  return bad;
}

}  // namespace

void SetInvertFilterShaderForTest(const char* name) { Filter.ShaderName = name; }

void CreateFilterShaders() {
  ReleaseFilterShaders();
  if (!DeviceCaps.UseShaders) return;
  Filter.Invert = PlatGpu().createPixelShader(Filter.ShaderName ? Filter.ShaderName
                                                                : "ps_filter_invert.pso");
}

void ReleaseFilterShaders() {
  if (Filter.Invert) DeviceReleasePixelShader(Filter.Invert);
  Filter.Invert = nullptr;
}

int FilterShadersUsable() { return Filter.Usable; }

int ApplyInvertFilter(int handle) {
  GraphHandle* g = GetGraphHandle(handle);
  if (!RendererState.UseHardware || !Filter.Invert || !g || !g->Master->Request.Hardware ||
      !g->Master->Request.Drawable)
    return -1;
  GraphMasterImage* m = g->Master;
  FlushVertexBatch();
  EndSceneIfBegun();
  int result = 0;
  for (int i = 0; i < m->CellCount && result == 0; ++i)
    result = FilterCell(m->TexCells[i], FormatTable[m->Kind]);
  // Back to the program's own target and state.
  DeviceSetPixelShader(nullptr);
  MarkDeviceStateDirty();
  DeviceSetDrawModeFilters(DrawState.DrawMode, DrawState.MaxAnisotropy);
  HwApplyDrawTarget(DrawTargetState.Current);
  HwSetViewportToDrawArea();
  return result;
}

void RunFilterSelfTest() {
  Filter.Usable = 0;
  if (!RendererState.UseHardware || !DeviceCaps.UseShaders) return;
  if (!Filter.Invert) {
    LogWrite("フィルター用シェーダーが作成できなかったため、シェーダーによるフィルター処理は使用しません\n");
    return;
  }
  ImageCreateSettings s;
  GetImageCreateSettings(&s);
  s.Drawable = 1;
  s.DrawableAlpha = 0;
  s.DepthSurface = 0;
  s.Channels = s.ChannelBits = s.ChannelFloat = 0;
  const int handle = MakeEmptyImage(&s, kTestSize, kTestSize);
  BASEIMAGE picture{};
  int bad = 5, got[3] = {0, 0, 0}, want[3] = {0, 0, 0};
  if (handle >= 0 && CreateXRGB8BaseImage(kTestSize, kTestSize, &picture) == 0) {
    for (int i = 0; i < 4; ++i)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture.pixels) + i * picture.pitch)[i] =
          0xFF000000u | kTestColors[i][0] << 16 | kTestColors[i][1] << 8 | kTestColors[i][2];
    if (BltBaseImageToImage(&picture, nullptr, 0, 0, handle, 0) == 0 && ApplyInvertFilter(handle) == 0)
      bad = CheckInverted(handle, got, want);
  }
  ReleaseBaseImage(&picture);
  if (handle >= 0) DeleteImage(handle);
  if (bad < 0) {
    Filter.Usable = 1;
    LogWrite("フィルター処理の自己診断に成功しました、シェーダーによるフィルター処理を使用します\n");
  } else if (bad < 4) {
    LogFormat("フィルター処理の自己診断で座標(%d,%d)の色が %d,%d,%d になりました(正しくは %d,%d,%d)、"
              "シェーダーによるフィルター処理は使用しません",
              bad, bad, got[0], got[1], got[2], want[0], want[1], want[2]);
  } else if (bad == 4) {
    LogWrite("フィルター処理の自己診断で画像が読み出せなかったため、シェーダーによるフィルター処理は使用しません\n");
  } else {
    LogWrite("フィルター処理の自己診断用の画像が作成できなかったため、シェーダーによるフィルター処理は使用しません\n");
  }
}
