// A GL device on the headless backend's surfaceless context (Mesa's
// software rasterizer), with helpers to draw and read the back buffer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/graphics/shader_archive.h"
#include "platform/backend.h"
#include "platform/gpu.h"

// Both variables are set with overwrite on, so they replace any inherited value; TearDown unsets
// only QV_RENDERER, and LIBGL_ALWAYS_SOFTWARE stays set.
inline void UseSoftwareGl() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("QV_RENDERER", "gl", 1);
}

class GpuDeviceTest : public ::testing::Test {
 protected:
  // The back buffer is 16 x 16, so ReadBack yields 256 pixels and Quad takes coordinates in that
  // pixel space.
  static constexpr int W = 16, H = 16;
  void SetUp() override {
    PlatSetBackend(PLATFORM_HEADLESS);
    UseSoftwareGl();
    const char* reason = nullptr;
    // The GL device must be selected (result 1) before createDevice; on failure the reason goes
    // into the assertion message.
    ASSERT_EQ(PlatGpuSelect(&reason), 1) << reason;
    OpenDevice();
  }
  // Makes the device (again) in the state every case starts from.
  void OpenDevice() {
    GpuPresentParams pp{};
    pp.backBufferWidth = W;
    pp.backBufferHeight = H;
    pp.backBufferFormat = GPU_FMT_X8R8G8B8;
    pp.windowed = 1;
    pp.readShaderSource = ReadBuiltinShaderSource;
    const char* failed = "";
    // The device must be created (0) before open_ is set, so TearDown releases only a device that
    // exists; an ASSERT here returns from OpenDevice alone, not from its caller.
    ASSERT_EQ(gpu().createDevice(&pp, &failed), 0) << failed;
    open_ = true;
    // Opaque black (0xFF000000) gives every case the same starting pixels.
    gpu().clear(0, nullptr, GPU_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // Plain vertex colour, no blending, flat shading.
    gpu().setRenderState(GPU_RS_SHADEMODE, GPU_SHADE_FLAT);
    gpu().setRenderState(GPU_RS_CULLMODE, GPU_CULL_NONE);
    // SELECTARG2 with ARG2 set to the diffuse colour makes colour and alpha come from the vertex
    // only, ignoring any texture.
    gpu().setTextureStageState(0, GPU_TSS_COLOROP, GPU_TOP_SELECTARG2);
    gpu().setTextureStageState(0, GPU_TSS_COLORARG2, GPU_TA_DIFFUSE);
    gpu().setTextureStageState(0, GPU_TSS_ALPHAOP, GPU_TOP_SELECTARG2);
    gpu().setTextureStageState(0, GPU_TSS_ALPHAARG2, GPU_TA_DIFFUSE);
    // This vertex format matches GpuVertex2D as Quad fills it: pretransformed x, y, z, rhw and a
    // diffuse colour.
    gpu().setFVF(GPU_FVF_XYZRHW_DIFFUSE);
  }
  void TearDown() override {
    if (open_) gpu().releaseDevice();
    unsetenv("QV_RENDERER");
  }
  // This is whichever device service PlatGpuSelect last chose.
  static const GpuDeviceService& gpu() { return PlatGpu(); }

  // The back buffer as 0xAARRGGBB (alpha as stored), row by row.
  std::vector<uint32_t> ReadBack() {
    std::vector<uint32_t> px(W * H, 0);
    GpuLockedRect lr{};
    GpuSurface* back = gpu().getBackBuffer();
    // A failed lock returns an empty vector, which callers can tell apart from the W*H result.
    if (gpu().lockSurface(back, &lr, nullptr, GPU_LOCK_READONLY) != 0) return {};
    // Rows lie pitch bytes apart, which can exceed W*4, so each row start is found in bytes; for
    // example, pixel (3,2) is read at bits + 2*pitch + 12.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        px[y * W + x] = static_cast<const uint32_t*>(
                            static_cast<const void*>(static_cast<const uint8_t*>(lr.bits) +
                                                     y * lr.pitch))[x];
    gpu().unlockSurface(back);
    return px;
  }
  void Quad(float x1, float y1, float x2, float y2, uint32_t color) {
    // Two triangles cover the rectangle, sharing the (x2,y1)-(x1,y2) diagonal; z 0 and rhw 1 suit
    // pretransformed vertices.
    GpuVertex2D v[6] = {{x1, y1, 0, 1, color}, {x2, y1, 0, 1, color}, {x1, y2, 0, 1, color},
                        {x2, y1, 0, 1, color}, {x1, y2, 0, 1, color}, {x2, y2, 0, 1, color}};
    ASSERT_EQ(gpu().drawPrimitiveUP(GPU_PT_TRIANGLELIST, 2, v, sizeof(GpuVertex2D)), 0);
  }
  // This is true only after a successful createDevice.
  bool open_ = false;
};
