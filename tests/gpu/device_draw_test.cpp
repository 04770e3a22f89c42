// Drawing through the GL device: pixel-centre mapping, flat shading from
// the first vertex, texture upload and read-back, blending, device loss.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "gpu_fixture.h"

namespace {

constexpr uint32_t RGB(uint32_t rgb) { return 0xFF000000u | rgb; }

// Each case clears the target, draws a quad spanning exactly one pixel's square and requires that
// only that pixel lit. The case at (W - 1, H - 1) shows that the last row and column are reached
// without anything spilling into neighbours.
TEST_F(GpuDeviceTest, OnePixelQuadsCoverExactlyTheirPixel) {
  // Corners on whole coordinates, at the edge and inside.
  const struct { int x, y; } cases[] = {{0, 0}, {5, 7}, {W - 1, H - 1}};
  for (const auto& c : cases) {
    // The clear to opaque black comes before every case, so pixels lit by the previous case cannot
    // be mistaken for spill from this one.
    gpu().clear(0, nullptr, GPU_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    Quad(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.x + 1),
         static_cast<float>(c.y + 1), RGB(0xFFFFFF));
    std::vector<uint32_t> px = ReadBack();
    // The size is checked first so that the px[y * W + x] indexing below cannot run past the
    // read-back.
    ASSERT_EQ(px.size(), static_cast<size_t>(W * H));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        EXPECT_EQ(px[y * W + x] & 0xFFFFFF, (x == c.x && y == c.y) ? 0xFFFFFFu : 0u)
            << "quad at " << c.x << "," << c.y << " pixel " << x << "," << y;
  }
}

TEST_F(GpuDeviceTest, AdjacentQuadsNeitherOverlapNorLeaveGaps) {
  // With ONE as both factors the blend adds source to destination, so any pixel drawn by both
  // quads would hold the sum.
  gpu().setRenderState(GPU_RS_ALPHABLENDENABLE, 1);
  gpu().setRenderState(GPU_RS_SRCBLEND, GPU_BLEND_ONE);
  gpu().setRenderState(GPU_RS_DESTBLEND, GPU_BLEND_ONE);
  // Two 8-wide halves adding 0x40 each: an overlap would show 0x80, a gap 0.
  Quad(0, 0, 8, H, RGB(0x000040));
  // The second quad starts on the first one's right edge at x = 8, so that shared edge decides
  // whether column 7 or column 8 is drawn twice or skipped.
  Quad(8, 0, W, H, RGB(0x000040));
  std::vector<uint32_t> px = ReadBack();
  // The assertion stops at the first bad pixel instead of reporting every one.
  for (uint32_t p : px) ASSERT_EQ(p & 0xFFFFFF, 0x40u);
}

// No shade mode is set before the first draw, so the test relies on the device's default shading:
// every covered pixel must carry only the first vertex's red.
TEST_F(GpuDeviceTest, FlatShadingTakesTheFirstVertexColour) {
  // The fields are x, y, z, rhw and colour. The triangle spans the upper-left half of the target,
  // corners (0,0), (W,0) and (0,H).
  GpuVertex2D tri[3] = {{0, 0, 0, 1, RGB(0xFF0000)},
                        {W, 0, 0, 1, RGB(0x00FF00)},
                        {0, H, 0, 1, RGB(0x0000FF)}};
  // A primitive count of 1 with a triangle list consumes all three vertices. The stride is the
  // vertex struct size, and 0 means success.
  ASSERT_EQ(gpu().drawPrimitiveUP(GPU_PT_TRIANGLELIST, 1, tri, sizeof(GpuVertex2D)), 0);
  std::vector<uint32_t> px = ReadBack();
  int covered = 0;
  for (uint32_t p : px) {
    // Black pixels are counted as outside the triangle.
    if ((p & 0xFFFFFF) == 0) continue;
    ++covered;
    ASSERT_EQ(p & 0xFFFFFF, 0xFF0000u);
  }
  // More than a third of the pixels must be covered, so a draw that lit nothing cannot pass the
  // colour check vacuously.
  EXPECT_GT(covered, W * H / 3);

  // Gouraud blends the three instead.
  gpu().setRenderState(GPU_RS_SHADEMODE, GPU_SHADE_GOURAUD);
  gpu().clear(0, nullptr, GPU_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(gpu().drawPrimitiveUP(GPU_PT_TRIANGLELIST, 1, tri, sizeof(GpuVertex2D)), 0);
  px = ReadBack();
  // Pixel (2,2) sits near the red corner, yet under Gouraud it takes in some green and blue, so it
  // must differ from pure red.
  EXPECT_NE(px[2 * W + 2] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(GpuDeviceTest, TexelsMapOneToOneWithTheHalfPixelOffset) {
  // A 4x4 texture with one mip level in 32-bit ARGB.
  GpuTexture* tex = gpu().createTexture(4, 4, 1, GPU_USAGE_TEXTURE, GPU_FMT_A8R8G8B8);
  ASSERT_NE(tex, nullptr);
  GpuLockedRect lr{};
  // A null rectangle locks the whole level. Rows are addressed by lr.pitch because the pitch may
  // exceed 4 * 4 bytes.
  ASSERT_EQ(gpu().lockTexture(tex, 0, &lr, nullptr, 0), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
          RGB(static_cast<uint32_t>((x * 60) << 16 | (y * 60) << 8 | 0x11));
  ASSERT_EQ(gpu().unlockTexture(tex, 0), 0);

  gpu().setTexture(0, tex);
  // SELECTARG1 with the texture as argument 1 outputs the texel colour alone, so the white diffuse
  // does not change it.
  gpu().setTextureStageState(0, GPU_TSS_COLOROP, GPU_TOP_SELECTARG1);
  gpu().setTextureStageState(0, GPU_TSS_COLORARG1, GPU_TA_TEXTURE);
  // The vertex format is pretransformed positions with a diffuse colour and one texture coordinate
  // pair, matching the GpuVertex2DTex layout.
  gpu().setFVF(GPU_FVF_XYZRHW_DIFFUSE_TEX1);
  // The quad spans 2.5 to 6.5 horizontally, so pixel x = 3 gets u = (3 - 2.5) / 4 = 0.125, the
  // centre of texel 0, and likewise down the column. Without the -0.5 shift, samples would fall on
  // texel edges.
  const float x = 3 - 0.5f, y = 2 - 0.5f;
  const uint32_t c = RGB(0xFFFFFF);
  GpuVertex2DTex v[4] = {{x, y, 0, 1, c, 0, 0}, {x + 4, y, 0, 1, c, 1, 0},
                         {x, y + 4, 0, 1, c, 0, 1}, {x + 4, y + 4, 0, 1, c, 1, 1}};
  ASSERT_EQ(gpu().drawPrimitiveUP(GPU_PT_TRIANGLESTRIP, 2, v, sizeof(GpuVertex2DTex)), 0);
  std::vector<uint32_t> px = ReadBack();
  for (int ty = 0; ty < 4; ++ty)
    for (int tx = 0; tx < 4; ++tx)
      EXPECT_EQ(px[(2 + ty) * W + 3 + tx] & 0xFFFFFF,
                static_cast<uint32_t>((tx * 60) << 16 | (ty * 60) << 8 | 0x11))
          << tx << "," << ty;
  // The pixel just above the block at (3,1) and the one just right of it at (7,2) stay black, so
  // the quad covers 4x4 pixels and no more.
  EXPECT_EQ(px[1 * W + 3] & 0xFFFFFF, 0u);
  EXPECT_EQ(px[2 * W + 7] & 0xFFFFFF, 0u);
  // The texture is unbound from stage 0 before it is released, so the stage no longer refers to
  // it.
  gpu().setTexture(0, nullptr);
  gpu().releaseTexture(tex);
}

TEST_F(GpuDeviceTest, LockedFormatsRoundTripThroughARenderTarget) {
  // 16-bit and 32-bit layouts: what a lock writes, a stretch-copy carries
  // and a read-back returns unchanged.
  const struct { GpuFormat format; uint32_t value; } cases[] = {
      {GPU_FMT_A8R8G8B8, 0x80C04020u}, {GPU_FMT_R5G6B5, 0xF81Fu}, {GPU_FMT_A4R4G4B4, 0x8C42u}};
  for (const auto& c : cases) {
    // Formats the device cannot render to alongside an X8R8G8B8 display are skipped rather than
    // failed.
    if (!gpu().checkFormat(GPU_FMT_X8R8G8B8, GPU_USAGE_RENDERTARGET, c.format)) continue;
    GpuTexture* tex = gpu().createTexture(4, 4, 1, GPU_USAGE_RENDERTARGET, c.format);
    ASSERT_NE(tex, nullptr) << GpuFormatName(c.format);
    // The same byte count drives the write offset and the copy size. For the 16-bit cases only the
    // first two bytes of value are copied, which on a little-endian host are its low 16 bits.
    const int bpp = GpuFormatBytes(c.format);
    GpuLockedRect lr{};
    // DISCARD is used because every texel is overwritten, so the old contents are not needed.
    ASSERT_EQ(gpu().lockTexture(tex, 0, &lr, nullptr, GPU_LOCK_DISCARD), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * bpp, &c.value, bpp);
    ASSERT_EQ(gpu().unlockTexture(tex, 0), 0);
    GpuSurface* rt = gpu().createRenderTarget(4, 4, c.format);
    ASSERT_NE(rt, nullptr);
    // A point-filtered copy at equal size carries each texel over unchanged; a filtering copy
    // could mix neighbours.
    ASSERT_EQ(gpu().stretchRect(gpu().getSurfaceLevel(tex, 0), nullptr, rt, nullptr,
                                GPU_STRETCH_POINT), 0);
    GpuSurface* sys = gpu().createOffscreenPlainSurface(4, 4, c.format);
    // The render target's contents are copied into a lockable plain surface, and the CPU reads
    // them from there.
    ASSERT_EQ(gpu().getRenderTargetData(rt, sys), 0);
    ASSERT_EQ(gpu().lockSurface(sys, &lr, nullptr, GPU_LOCK_READONLY), 0);
    // got starts at zero, so for 2-byte formats its upper bytes stay zero and compare equal to the
    // 16-bit value.
    uint32_t got = 0;
    // Pixel (3,3), the last one written, is read, so a wrong pitch or byte width would show up
    // here.
    std::memcpy(&got, static_cast<uint8_t*>(lr.bits) + 3 * lr.pitch + 3 * bpp, bpp);
    EXPECT_EQ(got, c.value) << GpuFormatName(c.format);
    gpu().unlockSurface(sys);
    gpu().releaseSurface(sys);
    gpu().releaseSurface(rt);
    gpu().releaseTexture(tex);
  }
}

// Textures and render targets the engine lets go of after their device
// went (a mode change, a lost device) name GL objects of a context that is
// gone; the next device's own objects carry the same numbers and must
// survive the late release.
TEST_F(GpuDeviceTest, ObjectsReleasedAfterTheirDeviceLeaveTheNextDevicesAlone) {
  // The helper makes a 4x4 render-target texture and fills level 0 through whichever device gpu()
  // names at the time of the call.
  auto filled = [](uint32_t colour) {
    GpuTexture* tex = gpu().createTexture(4, 4, 1, GPU_USAGE_RENDERTARGET, GPU_FMT_X8R8G8B8);
    GpuSurface* level = gpu().getSurfaceLevel(tex, 0);
    EXPECT_EQ(gpu().colorFill(level, nullptr, colour), 0);
    return tex;
  };
  GpuTexture* oldTexture = filled(0xFF0000FFu);
  GpuSurface* oldTarget = gpu().createRenderTarget(4, 4, GPU_FMT_X8R8G8B8);
  ASSERT_EQ(gpu().colorFill(oldTarget, nullptr, 0xFF00FF00u), 0);
  // The device is released while oldTexture and oldTarget are still held, leaving them to be freed
  // later.
  gpu().releaseDevice();
  open_ = false;
  OpenDevice();
  // New objects are made before the old ones are released, so the late releases below run while
  // the new device's objects exist.
  GpuTexture* texture = filled(0xFFFF0000u);
  GpuSurface* target = gpu().createRenderTarget(4, 4, GPU_FMT_X8R8G8B8);
  ASSERT_EQ(gpu().colorFill(target, nullptr, 0xFFFFFF00u), 0);
  // These are the late releases of objects whose device is gone; they must not free anything
  // belonging to texture or target.
  gpu().releaseTexture(oldTexture);
  gpu().releaseSurface(oldTarget);
  // Both still read back what they were filled with.
  const struct { GpuSurface* surface; uint32_t colour; } kept[] = {
      {gpu().getSurfaceLevel(texture, 0), 0xFF0000u}, {target, 0xFFFF00u}};
  for (const auto& k : kept) {
    GpuSurface* sys = gpu().createOffscreenPlainSurface(4, 4, GPU_FMT_X8R8G8B8);
    ASSERT_EQ(gpu().getRenderTargetData(k.surface, sys), 0);
    GpuLockedRect lr{};
    ASSERT_EQ(gpu().lockSurface(sys, &lr, nullptr, GPU_LOCK_READONLY), 0);
    uint32_t got = 0;
    // This reads pixel (2,2) at 4 bytes per pixel, inside the filled 4x4 area.
    std::memcpy(&got, static_cast<uint8_t*>(lr.bits) + 2 * lr.pitch + 2 * 4, 4);
    // The mask leaves out the X8 byte, which carries no defined value.
    EXPECT_EQ(got & 0xFFFFFFu, k.colour);
    gpu().unlockSurface(sys);
    gpu().releaseSurface(sys);
  }
  gpu().releaseSurface(target);
  gpu().releaseTexture(texture);
}

// One pixel of a drawable channel format as raw bytes (little endian).
struct ChannelCase {
  GpuFormat format;
  // These are the raw bytes of one pixel; their count must equal GpuFormatBytes for the format,
  // which is checked before use.
  std::vector<uint8_t> texel;
  uint32_t sampled;          // what a texture stage reads from it, as 0xRRGGBB
};

// Each value is split low byte first, so 0x3800 becomes {0x00, 0x38}; the result holds two bytes
// per value.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> w) {
  std::vector<uint8_t> b;
  for (uint16_t v : w) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  return b;
}

// Each float's four bytes are copied as stored in memory, so the result follows the little-endian
// layout only on a little-endian host.
std::vector<uint8_t> Floats(std::initializer_list<float> f) {
  std::vector<uint8_t> b;
  for (float v : f) {
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
  }
  return b;
}

// Only the three low bytes are compared, and each may differ by at most 2; the alpha byte is
// ignored. For example, 0x8040BF against 0x8040C0 passes with a difference of 1 in the low byte.
bool Within2(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

TEST_F(GpuDeviceTest, DrawableChannelFormatsRoundTripAndSampleTheirChannels) {
  // The formats the drawable channel kinds choose among. Single-channel
  // luminance spreads over red, green and blue; red-only and red-green
  // formats read 1 in the channels they lack, as the device's formats do.
  const uint16_t h50 = 0x3800, h25 = 0x3400, h75 = 0x3A00, h100 = 0x3C00;   // half floats
  // Taking the first row as an example, the first word is 0x8000 of 0xFFFF, about half, and shows
  // as 0x80 in the top byte of sampled.
  const ChannelCase cases[] = {
      {GPU_FMT_A16B16G16R16, Words({0x8000, 0x4000, 0xC000, 0xFFFF}), 0x8040C0},
      {GPU_FMT_A16B16G16R16F, Words({h50, h25, h75, h100}), 0x8040BF},
      {GPU_FMT_A32B32G32R32F, Floats({0.5f, 0.25f, 0.75f, 1.0f}), 0x8040BF},
      {GPU_FMT_L8, {0x80}, 0x808080},
      {GPU_FMT_A8L8, {0x80, 0xFF}, 0x808080},
      {GPU_FMT_L16, Words({0x8000}), 0x808080},
      {GPU_FMT_G16R16, Words({0x8000, 0x4000}), 0x8040FF},
      {GPU_FMT_R16F, Words({h50}), 0x80FFFF},
      {GPU_FMT_G16R16F, Words({h50, h25}), 0x8040FF},
      {GPU_FMT_R32F, Floats({0.5f}), 0x80FFFF},
      {GPU_FMT_G32R32F, Floats({0.5f, 0.25f}), 0x8040FF},
      {GPU_FMT_V8U8, {0x40, 0x20}, 0x8040FF},
  };
  // The stage is set up once for every case: stage 0 outputs the texel colour alone.
  gpu().setTextureStageState(0, GPU_TSS_COLOROP, GPU_TOP_SELECTARG1);
  gpu().setTextureStageState(0, GPU_TSS_COLORARG1, GPU_TA_TEXTURE);
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(GpuFormatName(c.format));
    // Formats the device cannot render to with an X8R8G8B8 display are skipped.
    if (!gpu().checkFormat(GPU_FMT_X8R8G8B8, GPU_USAGE_RENDERTARGET, c.format)) continue;
    const int bpp = GpuFormatBytes(c.format);
    // The table's texel must be exactly one pixel wide in this format; otherwise the copies below
    // would read past it or leave bytes unwritten.
    ASSERT_EQ(static_cast<size_t>(bpp), c.texel.size());
    GpuTexture* tex = gpu().createTexture(4, 4, 1, GPU_USAGE_RENDERTARGET, c.format);
    ASSERT_NE(tex, nullptr);
    GpuLockedRect lr{};
    ASSERT_EQ(gpu().lockTexture(tex, 0, &lr, nullptr, GPU_LOCK_DISCARD), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * bpp, c.texel.data(), bpp);
    ASSERT_EQ(gpu().unlockTexture(tex, 0), 0);

    // The bytes come back as they went in.
    GpuSurface* sys = gpu().createOffscreenPlainSurface(4, 4, c.format);
    ASSERT_NE(sys, nullptr);
    ASSERT_EQ(gpu().getRenderTargetData(gpu().getSurfaceLevel(tex, 0), sys), 0);
    ASSERT_EQ(gpu().lockSurface(sys, &lr, nullptr, GPU_LOCK_READONLY), 0);
    // Only the bytes of pixel (2,2) are copied, a span of bpp bytes starting at its offset.
    std::vector<uint8_t> got(static_cast<uint8_t*>(lr.bits) + 2 * lr.pitch + 2 * bpp,
                             static_cast<uint8_t*>(lr.bits) + 2 * lr.pitch + 3 * bpp);
    EXPECT_EQ(got, c.texel);
    gpu().unlockSurface(sys);
    gpu().releaseSurface(sys);

    // Drawn onto the back buffer, the texture shows its channels.
    gpu().setTexture(0, tex);
    gpu().setFVF(GPU_FVF_XYZRHW_DIFFUSE_TEX1);
    // With the -0.5 offset, the 4x4 texels land on pixels 0..3 one to one, as in the half-pixel
    // test above.
    const float x = -0.5f, y = -0.5f;
    const uint32_t white = RGB(0xFFFFFF);
    GpuVertex2DTex v[4] = {{x, y, 0, 1, white, 0, 0}, {x + 4, y, 0, 1, white, 1, 0},
                           {x, y + 4, 0, 1, white, 0, 1}, {x + 4, y + 4, 0, 1, white, 1, 1}};
    ASSERT_EQ(gpu().drawPrimitiveUP(GPU_PT_TRIANGLESTRIP, 2, v, sizeof(GpuVertex2DTex)), 0);
    // Pixel (1,1) lies inside the drawn block, away from its edges.
    const uint32_t shown = ReadBack()[1 * W + 1] & 0xFFFFFF;
    EXPECT_TRUE(Within2(shown, c.sampled)) << std::hex << shown << " for " << c.sampled;
    gpu().setTexture(0, nullptr);
    gpu().releaseTexture(tex);
  }
}

TEST_F(GpuDeviceTest, ColorFillAndScissorStayInsideTheirRectangles) {
  // The rectangle is read as left, top, right, bottom with right and bottom exclusive, so it fills
  // x 2..4 on row 3 only.
  GpuRect r{2, 3, 5, 4};
  ASSERT_EQ(gpu().colorFill(gpu().getBackBuffer(), &r, RGB(0x123456)), 0);
  gpu().setRenderState(GPU_RS_SCISSORTESTENABLE, 1);
  GpuRect s{10, 10, 12, 11};
  gpu().setScissorRect(&s);
  // A full-screen quad with the scissor on may change only the 2x1 scissor area, x 10..11 on row
  // 10.
  Quad(0, 0, W, H, RGB(0xABCDEF));
  std::vector<uint32_t> px = ReadBack();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint32_t want = 0;
      if (x >= 2 && x < 5 && y == 3) want = 0x123456;
      if (x >= 10 && x < 12 && y == 10) want = 0xABCDEF;
      EXPECT_EQ(px[y * W + x] & 0xFFFFFF, want) << x << "," << y;
    }
  // Out-of-surface rectangles are refused, not clipped into memory past the end.
  GpuRect bad{-1, 0, 4, 4};
  // A rectangle starting at x = -1 must return -1 and write nothing.
  EXPECT_EQ(gpu().colorFill(gpu().getBackBuffer(), &bad, 0), -1);
  GpuRect big{0, 0, W + 1, H};
  GpuLockedRect lr{};
  // A lock rectangle one pixel wider than the surface is refused with -1.
  EXPECT_EQ(gpu().lockSurface(gpu().getBackBuffer(), &lr, &big, 0), -1);
}

TEST_F(GpuDeviceTest, ReverseSubtractBlendingFloorsAtZero) {
  Quad(0, 0, W, H, RGB(0x808080));
  gpu().setRenderState(GPU_RS_ALPHABLENDENABLE, 1);
  gpu().setRenderState(GPU_RS_SRCBLEND, GPU_BLEND_SRCALPHA);
  gpu().setRenderState(GPU_RS_DESTBLEND, GPU_BLEND_ONE);
  gpu().setRenderState(GPU_RS_BLENDOP, GPU_BLENDOP_REVSUBTRACT);
  // Reverse subtract computes destination minus source times source alpha. With alpha 0xFF, red is
  // 0x80 - 0x90, which floors to 0; green is 0x80 - 0 = 0x80; blue is 0x80 - 0xF0, which floors to
  // 0. The result is 0x008000.
  Quad(0, 0, W, H, 0xFF9000F0u);   // subtract 0x90, 0x00, 0xF0
  std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x008000u);
}

TEST_F(GpuDeviceTest, AlphaTestDiscardsAtOrBelowTheReference) {
  gpu().setRenderState(GPU_RS_ALPHATESTENABLE, 1);
  gpu().setRenderState(GPU_RS_ALPHAREF, 16);
  // GREATER with reference 16 passes only alpha of 17 and above, so an alpha equal to the
  // reference is discarded.
  gpu().setRenderState(GPU_RS_ALPHAFUNC, GPU_CMP_GREATER);
  Quad(0, 0, 8, H, 0x10FFFFFFu);    // alpha 16: rejected
  Quad(8, 0, W, H, 0x11FFFFFFu);    // alpha 17: drawn
  std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(px[0] & 0xFFFFFF, 0u);
  // px[8] is the first pixel of the right-hand quad on row 0.
  EXPECT_EQ(px[8] & 0xFFFFFF, 0xFFFFFFu);
}

// The depth surface sits on the target only while the depth test is on, and
// a whole clear waits there until the test next runs: draws must still see
// every clear, including one limited by the viewport at the time.
TEST_F(GpuDeviceTest, DepthTestSeesClearsMadeWhileItWasOff) {
  GpuSurface* depth = gpu().createDepthStencilSurface(W, H, GPU_FMT_D24X8);
  ASSERT_NE(depth, nullptr);
  ASSERT_EQ(gpu().setDepthStencilSurface(depth), 0);
  // Each call draws two triangles covering columns x1..x2 over the full height at a single depth
  // z.
  auto quadAt = [](float x1, float x2, float z, uint32_t color) {
    GpuVertex2D v[6] = {{x1, 0, z, 1, color}, {x2, 0, z, 1, color}, {x1, H, z, 1, color},
                        {x2, 0, z, 1, color}, {x2, H, z, 1, color}, {x1, H, z, 1, color}};
    ASSERT_EQ(gpu().drawPrimitiveUP(GPU_PT_TRIANGLELIST, 2, v, sizeof(GpuVertex2D)), 0);
  };
  // Each read-back is taken at row 5, column x.
  const auto column = [&](int x) { return ReadBack()[5 * W + x] & 0xFFFFFF; };

  // Depth 1 everywhere, then 0.25 over the left half only (the viewport's).
  gpu().clear(0, nullptr, GPU_CLEAR_ZBUFFER, 0, 1.0f, 0);
  GpuViewport left{0, 0, W / 2, H, 0.0f, 1.0f}, whole{0, 0, W, H, 0.0f, 1.0f};
  gpu().setViewport(&left);
  gpu().clear(0, nullptr, GPU_CLEAR_ZBUFFER, 0, 0.25f, 0);
  gpu().setViewport(&whole);
  // With the test off depth neither stops nor takes a draw.
  quadAt(0, W, 0.9f, RGB(0x0000FF));
  EXPECT_EQ(column(2), 0x0000FFu);

  gpu().setRenderState(GPU_RS_ZENABLE, 1);
  gpu().setRenderState(GPU_RS_ZWRITEENABLE, 1);
  gpu().setRenderState(GPU_RS_ZFUNC, GPU_CMP_LESSEQUAL);
  quadAt(0, W, 0.5f, RGB(0x00FF00));   // fails on the left (0.25), passes on the right (1)
  EXPECT_EQ(column(2), 0x0000FFu);
  EXPECT_EQ(column(W - 2), 0x00FF00u);
  quadAt(0, W, 0.4f, RGB(0xFF0000));   // the right half now holds 0.5 written above
  EXPECT_EQ(column(2), 0x0000FFu);
  EXPECT_EQ(column(W - 2), 0xFF0000u);

  // A clear with the test on, then the test off and on again.
  gpu().clear(0, nullptr, GPU_CLEAR_ZBUFFER, 0, 0.0f, 0);
  gpu().setRenderState(GPU_RS_ZENABLE, 0);
  // Turning the test off and straight back on must not drop the pending clear.
  gpu().setRenderState(GPU_RS_ZENABLE, 1);
  quadAt(0, W, 0.1f, RGB(0xFFFFFF));
  EXPECT_EQ(column(2), 0x0000FFu);
  EXPECT_EQ(column(W - 2), 0xFF0000u);

  gpu().setRenderState(GPU_RS_ZENABLE, 0);
  gpu().releaseSurface(depth);
  // With the test off again and the depth surface released, cyan reaches every column.
  quadAt(0, W, 0.1f, RGB(0x00FFFF));
  EXPECT_EQ(column(2), 0x00FFFFu);
}

TEST_F(GpuDeviceTest, LostDeviceReportsLostThenReadyAndDrawsNothing) {
  EXPECT_EQ(gpu().testCooperativeLevel(), GPU_OK);
  // After the forced loss, the first query reports LOST, the next reports NOTRESET, and both
  // present and texture creation are refused.
  GpuForceDeviceLost();
  EXPECT_EQ(gpu().testCooperativeLevel(), GPU_DEVICELOST);
  EXPECT_EQ(gpu().testCooperativeLevel(), GPU_DEVICENOTRESET);
  EXPECT_EQ(gpu().present(nullptr, nullptr, W, H), GPU_DEVICELOST);
  EXPECT_EQ(gpu().createTexture(4, 4, 1, GPU_USAGE_TEXTURE, GPU_FMT_A8R8G8B8), nullptr);
  // Re-creating the device clears the loss.
  GpuPresentParams pp{};
  pp.backBufferWidth = W;
  pp.backBufferHeight = H;
  pp.backBufferFormat = GPU_FMT_X8R8G8B8;
  pp.windowed = 1;
  // The shader source hook is passed along with the other parameters when the device is created
  // again.
  pp.readShaderSource = ReadBuiltinShaderSource;
  // The null second argument means no failure reason is requested.
  ASSERT_EQ(gpu().createDevice(&pp, nullptr), 0);
  EXPECT_EQ(gpu().testCooperativeLevel(), GPU_OK);
}

TEST_F(GpuDeviceTest, MaxTextureSizeHookLowersTheCaps) {
  GpuCaps caps{};
  ASSERT_EQ(gpu().getCaps(&caps), 0);
  EXPECT_GE(caps.maxTextureWidth, 2048);
  // The hook caps the reported size at 64, and passing 0 removes the cap again.
  GpuTestSetMaxTextureSize(64);
  ASSERT_EQ(gpu().getCaps(&caps), 0);
  EXPECT_EQ(caps.maxTextureWidth, 64);
  EXPECT_EQ(caps.maxTextureHeight, 64);
  GpuTestSetMaxTextureSize(0);
  ASSERT_EQ(gpu().getCaps(&caps), 0);
  EXPECT_GT(caps.maxTextureWidth, 64);
}

TEST_F(GpuDeviceTest, BuiltinShadersComeFromTheArchive) {
  const char* names[] = {"ps_nonetex_type0.pso", "ps_nonetex_type3.pso",
                         "ps_blend3_type2_igcolor1_igtalpha0.pso", "ps_mask_blend.pso"};
  for (const char* n : names) {
    GpuShader* s = gpu().createPixelShader(n);
    EXPECT_NE(s, nullptr) << n;
    gpu().releasePixelShader(s);
  }
  const char* bad[] = {"ps_nonetex_type4.pso", "ps_blend0_type0_igcolor2_igtalpha0.pso",
                       "ps_nonetex_type0.psox", "../vs_screen.glsl", ""};
  for (const char* n : bad) EXPECT_EQ(gpu().createPixelShader(n), nullptr) << n;

  // The x4 untextured shader saturates.
  GpuShader* x4 = gpu().createPixelShader("ps_nonetex_type3.pso");
  ASSERT_NE(x4, nullptr);
  gpu().setPixelShader(x4);
  Quad(0, 0, W, H, RGB(0x204080));
  std::vector<uint32_t> px = ReadBack();
  // Multiplying by four saturates each channel: 0x20 * 4 = 0x80, while 0x40 * 4 and 0x80 * 4
  // exceed 0xFF and clamp to it, giving 0x80FFFF.
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x80FFFFu);
  gpu().setPixelShader(nullptr);
  gpu().releasePixelShader(x4);
}

TEST(GpuSelect, SoftwareOverrideAndForcedFailure) {
  PlatSetBackend(PLATFORM_HEADLESS);
  UseSoftwareGl();
  // The last argument of setenv overwrites any value already set.
  setenv("QV_RENDERER", "software", 1);
  const char* reason = nullptr;
  EXPECT_EQ(PlatGpuSelect(&reason), 0);
  EXPECT_STREQ(PlatGpu().name, "none");
  EXPECT_STREQ(reason, "QV_RENDERER=software");

  setenv("QV_RENDERER", "gl", 1);
  ASSERT_EQ(PlatGpuSelect(&reason), 1);
  // The next createDevice call fails and reports this exact text through its second argument.
  GpuTestFailNextCreate("forced by the test");
  GpuPresentParams pp{};
  pp.backBufferWidth = 8;
  pp.backBufferHeight = 8;
  pp.backBufferFormat = GPU_FMT_X8R8G8B8;
  const char* failed = nullptr;
  EXPECT_EQ(PlatGpu().createDevice(&pp, &failed), -1);
  EXPECT_STREQ(failed, "forced by the test");
  // The variable is removed so that later tests do not inherit it.
  unsetenv("QV_RENDERER");
}

}  // namespace
