// The GL device on OpenGL ES 3.0 (the dialect a browser's WebGL 2 speaks)
// against the same device on desktop OpenGL 3.3, both on Mesa's surfaceless
// rasterizer: the same draws must give the same pixels, so uploads,
// read-backs, vertex colours and the programs' ES form all keep Direct3D's
// channel order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/shader_archive.h"
#include "platform/gl/gl_context.h"
#include "platform/gpu.h"

namespace {

constexpr int W = 16, H = 16;

// One texture format: a 4 x 4 texel pattern written through a lock.
struct FormatCase {
  GpuFormat format;
  uint32_t texels[4];   // the raw values of four columns (bytes per texel of the format)
  uint32_t kept;        // the bits a read-back must return (not the X bits)
  bool esRenders = true;   // ES can draw into it (luminance it only samples)
};

// What one device draws: for each case a textured quad (texture times an
// asymmetric vertex colour, blended by alpha), a Gouraud quad of four
// unlike colours, and the round trip of the texels through a render target.
struct Drawn {
  std::string failed;                       // the step that failed, empty when all ran
  std::vector<std::vector<uint32_t>> back;  // the back buffer after each case
  std::vector<std::vector<uint32_t>> trip;  // raw texels read back after each case
  std::vector<int> supported;
};

std::vector<uint32_t> ReadBack(const GpuDeviceService& gpu) {
  std::vector<uint32_t> px(W * H, 0);
  GpuLockedRect lr{};
  GpuSurface* back = gpu.getBackBuffer();
  if (gpu.lockSurface(back, &lr, nullptr, GPU_LOCK_READONLY) != 0) return {};
  for (int y = 0; y < H; ++y)
    std::memcpy(&px[y * W], static_cast<const uint8_t*>(lr.bits) + y * lr.pitch, W * 4);
  gpu.unlockSurface(back);
  return px;
}

void DrawCase(const GpuDeviceService& gpu, const FormatCase& c, Drawn* out) {
  const int bpp = GpuFormatBytes(c.format);
  std::vector<uint32_t> trip;
  gpu.clear(0, nullptr, GPU_CLEAR_TARGET, 0xFF102030u, 1.0f, 0);
  // Gouraud colours with every channel different: a swap of red and blue
  // anywhere on the way shows.
  gpu.setTexture(0, nullptr);
  gpu.setFVF(GPU_FVF_XYZRHW_DIFFUSE);
  gpu.setTextureStageState(0, GPU_TSS_COLOROP, GPU_TOP_SELECTARG2);
  gpu.setTextureStageState(0, GPU_TSS_COLORARG2, GPU_TA_DIFFUSE);
  gpu.setTextureStageState(0, GPU_TSS_ALPHAOP, GPU_TOP_SELECTARG2);
  gpu.setTextureStageState(0, GPU_TSS_ALPHAARG2, GPU_TA_DIFFUSE);
  gpu.setRenderState(GPU_RS_SHADEMODE, GPU_SHADE_GOURAUD);
  const GpuVertex2D g[4] = {{8, 0, 0, 1, 0xFFFF4010u}, {16, 0, 0, 1, 0xFF10FF40u},
                            {8, 8, 0, 1, 0xFF4010FFu}, {16, 8, 0, 1, 0xFFC08020u}};
  if (gpu.drawPrimitiveUP(GPU_PT_TRIANGLESTRIP, 2, g, sizeof(GpuVertex2D)) != 0) out->failed = "gouraud draw";

  GpuTexture* tex = gpu.createTexture(4, 4, 1, GPU_USAGE_RENDERTARGET, c.format);
  if (!tex) tex = gpu.createTexture(4, 4, 1, GPU_USAGE_TEXTURE, c.format);
  out->supported.push_back(tex ? 1 : 0);
  if (tex) {
    GpuLockedRect lr{};
    if (gpu.lockTexture(tex, 0, &lr, nullptr, GPU_LOCK_DISCARD) == 0) {
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * bpp, &c.texels[(x + y) & 3], bpp);
      gpu.unlockTexture(tex, 0);
    }
    gpu.setTexture(0, tex);
    gpu.setFVF(GPU_FVF_XYZRHW_DIFFUSE_TEX1);
    gpu.setTextureStageState(0, GPU_TSS_COLOROP, GPU_TOP_MODULATE);
    gpu.setTextureStageState(0, GPU_TSS_COLORARG1, GPU_TA_TEXTURE);
    gpu.setTextureStageState(0, GPU_TSS_COLORARG2, GPU_TA_DIFFUSE);
    gpu.setTextureStageState(0, GPU_TSS_ALPHAOP, GPU_TOP_MODULATE);
    gpu.setTextureStageState(0, GPU_TSS_ALPHAARG1, GPU_TA_TEXTURE);
    gpu.setTextureStageState(0, GPU_TSS_ALPHAARG2, GPU_TA_DIFFUSE);
    gpu.setRenderState(GPU_RS_ALPHABLENDENABLE, 1);
    gpu.setRenderState(GPU_RS_SRCBLEND, GPU_BLEND_SRCALPHA);
    gpu.setRenderState(GPU_RS_DESTBLEND, GPU_BLEND_INVSRCALPHA);
    const uint32_t d = 0xE0FFC080u;
    const float x = -0.5f, y = 7.5f;
    const GpuVertex2DTex v[4] = {{x, y, 0, 1, d, 0, 0}, {x + 8, y, 0, 1, d, 1, 0},
                                 {x, y + 8, 0, 1, d, 0, 1}, {x + 8, y + 8, 0, 1, d, 1, 1}};
    if (gpu.drawPrimitiveUP(GPU_PT_TRIANGLESTRIP, 2, v, sizeof(GpuVertex2DTex)) != 0) out->failed = "textured draw";
    gpu.setRenderState(GPU_RS_ALPHABLENDENABLE, 0);
    gpu.setTexture(0, nullptr);
    // The texels as a read-back of the level returns them.
    GpuSurface* sys = gpu.createOffscreenPlainSurface(4, 4, c.format);
    if (sys && gpu.getRenderTargetData(gpu.getSurfaceLevel(tex, 0), sys) == 0 &&
        gpu.lockSurface(sys, &lr, nullptr, GPU_LOCK_READONLY) == 0) {
      for (int y2 = 0; y2 < 4; ++y2)
        for (int x2 = 0; x2 < 4; ++x2) {
          uint32_t t = 0;
          std::memcpy(&t, static_cast<const uint8_t*>(lr.bits) + y2 * lr.pitch + x2 * bpp, bpp);
          trip.push_back(t);
        }
      gpu.unlockSurface(sys);
    }
    if (sys) gpu.releaseSurface(sys);
    gpu.releaseTexture(tex);
  }
  out->back.push_back(ReadBack(gpu));
  out->trip.push_back(trip);
}

Drawn DrawAll(const PlatGlContextService* context, const std::vector<FormatCase>& cases) {
  Drawn out;
  const GpuDeviceService& gpu = *GlDeviceOn(context);
  GpuPresentParams pp{};
  pp.backBufferWidth = W;
  pp.backBufferHeight = H;
  pp.backBufferFormat = GPU_FMT_X8R8G8B8;
  pp.windowed = 1;
  pp.readShaderSource = ReadBuiltinShaderSource;
  const char* failed = "";
  if (gpu.createDevice(&pp, &failed) != 0) {
    out.failed = failed;
    return out;
  }
  gpu.setRenderState(GPU_RS_CULLMODE, GPU_CULL_NONE);
  for (const FormatCase& c : cases) DrawCase(gpu, c, &out);
  gpu.releaseDevice();
  return out;
}

class EsDialectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("QV_RENDERER", "gl", 1);   // the device takes a CPU rasterizer only when asked
  }
  void TearDown() override { unsetenv("QV_RENDERER"); }
};

TEST_F(EsDialectTest, DrawsAndReadsBackAsDesktopGlDoes) {
  // Texel values with every channel different, alpha below opaque.
  const std::vector<FormatCase> cases = {
      {GPU_FMT_A8R8G8B8, {0x80FF4010u, 0xC010FF40u, 0xFF4010FFu, 0x40C08020u}, 0xFFFFFFFFu},
      {GPU_FMT_X8R8G8B8, {0x00FF4010u, 0x1210FF40u, 0x004010FFu, 0x77C08020u}, 0x00FFFFFFu},
      {GPU_FMT_A8B8G8R8, {0x80FF4010u, 0xC010FF40u, 0xFF4010FFu, 0x40C08020u}, 0xFFFFFFFFu},
      {GPU_FMT_R5G6B5, {0xF800u, 0x07E0u, 0x001Fu, 0xA2C5u}, 0xFFFFu},
      {GPU_FMT_A1R5G5B5, {0xFC00u, 0x03E0u, 0x801Fu, 0x2A55u}, 0xFFFFu},
      {GPU_FMT_X1R5G5B5, {0x7C00u, 0x03E0u, 0x801Fu, 0x2A55u}, 0x7FFFu},
      {GPU_FMT_A4R4G4B4, {0x8F42u, 0xF4F2u, 0x324Fu, 0xC8A1u}, 0xFFFFu},
      {GPU_FMT_L8, {0x20u, 0x80u, 0xC0u, 0xFFu}, 0xFFu, false},
      {GPU_FMT_A8L8, {0x8020u, 0xFF80u, 0x40C0u, 0xC0FFu}, 0xFFFFu, false},
  };
  const Drawn core = DrawAll(GlSurfacelessContext(), cases);
  if (!core.failed.empty() && core.back.empty()) GTEST_SKIP() << "no desktop GL here: " << core.failed;
  const Drawn es = DrawAll(GlSurfacelessEsContext(), cases);
  if (!es.failed.empty() && es.back.empty()) GTEST_SKIP() << "no OpenGL ES 3.0 here: " << es.failed;
  EXPECT_EQ(core.failed, "");
  EXPECT_EQ(es.failed, "");
  ASSERT_EQ(core.back.size(), cases.size());
  ASSERT_EQ(es.back.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(GpuFormatName(cases[i].format));
    ASSERT_TRUE(es.supported[i]) << "the ES dialect offers this format";
    if (!core.supported[i]) continue;
    ASSERT_EQ(es.back[i].size(), core.back[i].size());
    for (int p = 0; p < W * H; ++p)
      ASSERT_EQ(es.back[i][p] & 0xFFFFFFu, core.back[i][p] & 0xFFFFFFu) << "pixel " << p % W << "," << p / W;
    if (!cases[i].esRenders) continue;
    ASSERT_EQ(es.trip[i].size(), core.trip[i].size()) << "texels read back";
    for (size_t t = 0; t < es.trip[i].size(); ++t)
      EXPECT_EQ(es.trip[i][t] & cases[i].kept, core.trip[i][t] & cases[i].kept) << "texel " << t;
  }
}

}  // namespace
