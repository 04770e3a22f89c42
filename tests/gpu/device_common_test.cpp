// The device-neutral pieces every device implementation shares: built-in
// shader names, Direct3D's default states, mip and rectangle arithmetic,
// lock addressing and the rectangles of a present.
#include <gtest/gtest.h>

#include "platform/gpu/device_common.h"

namespace {

// GpuParseShaderName returns 0 only for a name of the built-in set and fills the family plus one
// #define line per number, in name order; numbers past their range, text after or without ".pso",
// other prefixes, the empty string and null all give -1.
TEST(GpuDeviceCommon, ShaderNamesOfTheBuiltInSetAndNothingElse) {
  const struct {
    const char* name;
    int ok;
    const char* family;
    const char* defines;
  } cases[] = {
      {"ps_nonetex_type0.pso", 0, "ps_nonetex", "#define TYPE 0\n"},
      {"ps_nonetex_type3.pso", 0, "ps_nonetex", "#define TYPE 3\n"},
      {"ps_blend1_type2_igcolor0_igtalpha1.pso", 0, "ps_blend",
       "#define BLEND 1\n#define TYPE 2\n#define IGCOLOR 0\n#define IGTALPHA 1\n"},
      {"ps_mask_blend.pso", 0, "ps_mask_blend", ""},
      {"ps_filter_invert.pso", 0, "ps_filter_invert", ""},
      {"ps_nonetex_type4.pso", -1, nullptr, nullptr},            // out of range
      {"ps_blend4_type0_igcolor0_igtalpha0.pso", -1, nullptr, nullptr},
      {"ps_blend0_type0_igcolor2_igtalpha0.pso", -1, nullptr, nullptr},
      {"ps_nonetex_type0.psox", -1, nullptr, nullptr},           // trailing text
      {"ps_mask_blend.pso.bak", -1, nullptr, nullptr},
      {"ps_mask_blend", -1, nullptr, nullptr},
      {"vs_screen.glsl", -1, nullptr, nullptr},
      {"", -1, nullptr, nullptr},
      {nullptr, -1, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    GpuShaderName parsed{};
    ASSERT_EQ(GpuParseShaderName(c.name, &parsed), c.ok);
    // A rejected name's output fields are not checked.
    if (c.ok != 0) continue;
    EXPECT_STREQ(parsed.family, c.family);
    EXPECT_EQ(parsed.defines, c.defines);
  }
}

// GpuDefaultStates fills render, texture-stage and sampler states; blending ONE/ZERO leaves the
// source colour as drawn, and the depth test is off though depth writes are on.
TEST(GpuDeviceCommon, DefaultStatesAreDirect3DsOwn) {
  GpuStateBlock st;
  GpuDefaultStates(&st);
  EXPECT_EQ(st.rs[GPU_RS_ZENABLE], 0u);
  EXPECT_EQ(st.rs[GPU_RS_ZWRITEENABLE], 1u);
  EXPECT_EQ(st.rs[GPU_RS_SRCBLEND], static_cast<uint32_t>(GPU_BLEND_ONE));
  EXPECT_EQ(st.rs[GPU_RS_DESTBLEND], static_cast<uint32_t>(GPU_BLEND_ZERO));
  EXPECT_EQ(st.rs[GPU_RS_CULLMODE], static_cast<uint32_t>(GPU_CULL_CCW));
  EXPECT_EQ(st.rs[GPU_RS_SHADEMODE], static_cast<uint32_t>(GPU_SHADE_GOURAUD));
  EXPECT_EQ(st.rs[GPU_RS_TEXTUREFACTOR], 0xFFFFFFFFu);
  EXPECT_EQ(st.rs[GPU_RS_ALPHABLENDENABLE], 0u);
  // Stage 0 modulates the texture with the diffuse colour; the rest are off.
  EXPECT_EQ(st.tss[0][GPU_TSS_COLOROP], static_cast<uint32_t>(GPU_TOP_MODULATE));
  EXPECT_EQ(st.tss[0][GPU_TSS_ALPHAOP], static_cast<uint32_t>(GPU_TOP_SELECTARG1));
  // Stages from 1 up are disabled, so only stage 0 shapes the colour until a caller changes them.
  for (int s = 1; s < GPU_MAX_STAGES; ++s) {
    EXPECT_EQ(st.tss[s][GPU_TSS_COLOROP], static_cast<uint32_t>(GPU_TOP_DISABLE)) << s;
    EXPECT_EQ(st.tss[s][GPU_TSS_ALPHAOP], static_cast<uint32_t>(GPU_TOP_DISABLE)) << s;
  }
  // Every sampler wraps, samples the nearest texel and has no mip filtering.
  for (int s = 0; s < GPU_MAX_STAGES; ++s) {
    EXPECT_EQ(st.samp[s][GPU_SAMP_ADDRESSU], static_cast<uint32_t>(GPU_TADDRESS_WRAP)) << s;
    EXPECT_EQ(st.samp[s][GPU_SAMP_MINFILTER], static_cast<uint32_t>(GPU_TEXF_POINT)) << s;
    EXPECT_EQ(st.samp[s][GPU_SAMP_MIPFILTER], static_cast<uint32_t>(GPU_TEXF_NONE)) << s;
    EXPECT_EQ(st.samp[s][GPU_SAMP_MAXANISOTROPY], 1u) << s;
  }
}

// A count of 0 or below, or one past the full chain, gives the chain down to 1 pixel on the larger
// side: 640 x 480 halves as 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, so 10 levels; 3 x 5 gives 5,
// 2, 1, so 3.
TEST(GpuDeviceCommon, MipCountsAndLevelSizes) {
  const struct {
    int w, h, asked, levels;
  } cases[] = {
      {1, 1, 0, 1},     {256, 256, 0, 9}, {256, 1, 0, 9},  {640, 480, 0, 10},
      {256, 256, 1, 1}, {256, 256, 4, 4}, {256, 256, 20, 9}, {3, 5, 0, 3},
      {256, 256, -1, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GpuMipCountFor(c.w, c.h, c.asked), c.levels) << c.w << "x" << c.h << " " << c.asked;
  // Each level halves the size: 640 at level 3 is 640 / 8 = 80.
  EXPECT_EQ(GpuLevelSize(640, 0), 640);
  EXPECT_EQ(GpuLevelSize(640, 3), 80);
  EXPECT_EQ(GpuLevelSize(640, 12), 1);   // never below one pixel
}

// A rectangle passes only with 0 <= x1 < x2 <= width and 0 <= y1 < y2 <= height: x2 may equal the
// width of 16, but zero-wide, zero-high, reversed or negative ones fail.
TEST(GpuDeviceCommon, RectanglesInsideTheSurfaceOnly) {
  const struct {
    GpuRect in;
    int ok;
  } cases[] = {
      {{0, 0, 16, 8}, 0},  {{3, 2, 4, 3}, 0},  {{0, 0, 17, 8}, -1}, {{0, 0, 16, 9}, -1},
      {{-1, 0, 4, 4}, -1}, {{4, 4, 4, 5}, -1}, {{4, 5, 5, 5}, -1},  {{5, 5, 4, 6}, -1},
  };
  for (const auto& c : cases) {
    GpuRect out{};
    EXPECT_EQ(GpuCheckRect(16, 8, &c.in, &out), c.ok)
        << c.in.x1 << "," << c.in.y1 << "," << c.in.x2 << "," << c.in.y2;
  }
  GpuRect whole{};
  // A null rectangle stands for the whole surface.
  ASSERT_EQ(GpuCheckRect(16, 8, nullptr, &whole), 0);
  EXPECT_EQ(whole.x2, 16);
  EXPECT_EQ(whole.y2, 8);
}

// Compressed formats are addressed in 4 x 4 blocks: a 10-pixel DXT1 row holds 3 blocks of 8 bytes,
// a pitch of 24, and {4, 8} lies 2 block rows down and 1 block across, 2 * 24 + 8 = 56 bytes in; a
// start off a block edge fails.
TEST(GpuDeviceCommon, LockAddressesRowsAndBlocks) {
  const struct {
    GpuFormat format;
    int width;
    GpuRect rect;
    int pitch;
    int ok;
    size_t offset;
  } cases[] = {
      {GPU_FMT_A8R8G8B8, 10, {3, 2, 5, 4}, 40, 0, 2 * 40 + 3 * 4},
      {GPU_FMT_R5G6B5, 10, {3, 2, 5, 4}, 20, 0, 2 * 20 + 3 * 2},
      {GPU_FMT_DXT1, 10, {4, 8, 8, 10}, 24, 0, 2 * 24 + 1 * 8},   // 3 blocks of 8 bytes a row
      {GPU_FMT_DXT5, 10, {8, 4, 10, 8}, 48, 0, 1 * 48 + 2 * 16},
      {GPU_FMT_DXT1, 10, {2, 0, 4, 4}, 24, -1, 0},                 // not on a block
      {GPU_FMT_DXT5, 10, {0, 1, 4, 4}, 48, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GpuFormatName(c.format));
    EXPECT_EQ(GpuRowBytes(c.format, c.width), c.pitch);
    size_t offset = 0;
    ASSERT_EQ(GpuLockOffset(c.format, c.pitch, c.rect, &offset), c.ok);
    if (c.ok == 0) {
      EXPECT_EQ(offset, c.offset);
    }
  }
  // GpuRowCount counts block rows for compressed formats, 10 rows making 3, and plain rows
  // otherwise.
  EXPECT_EQ(GpuRowCount(GPU_FMT_DXT1, 10), 3);
  EXPECT_EQ(GpuRowCount(GPU_FMT_A8R8G8B8, 10), 10);
}

// Null rectangles mean the whole 64 x 32 picture; a source part with no destination lands at the
// origin in its own size, 16 x 8, and a destination may be moved or larger than the picture.
TEST(GpuDeviceCommon, PresentRectanglesAndTheUnscaledWholePicture) {
  const GpuRect whole{0, 0, 64, 32}, part{8, 8, 24, 16}, outside{0, 0, 65, 32},
      empty{8, 8, 8, 16}, moved{4, 0, 68, 32}, big{0, 0, 128, 64};
  const struct {
    const GpuRect* src;
    const GpuRect* dst;
    int ok;
    GpuRect wantDst;
    int unscaledWhole;
  } cases[] = {
      {nullptr, nullptr, 0, whole, 1}, {&whole, &whole, 0, whole, 1},
      {nullptr, &moved, 0, moved, 0},  {nullptr, &big, 0, big, 0},
      {&part, nullptr, 0, {0, 0, 16, 8}, 0},
      {&outside, nullptr, -1, {}, 0},  {&empty, nullptr, -1, {}, 0},
  };
  // Indexed so the trace names the failing case by its number.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    GpuRect src{}, dst{};
    ASSERT_EQ(GpuPresentRects(64, 32, c.src, c.dst, &src, &dst), c.ok);
    if (c.ok != 0) continue;
    EXPECT_EQ(dst.x1, c.wantDst.x1);
    EXPECT_EQ(dst.y1, c.wantDst.y1);
    EXPECT_EQ(dst.x2, c.wantDst.x2);
    EXPECT_EQ(dst.y2, c.wantDst.y2);
    // Only a whole source on the same whole destination counts: moved or scaled ones give 0.
    EXPECT_EQ(GpuPresentIsUnscaledWhole(64, 32, src, dst), c.unscaledWhole);
  }
}

}  // namespace
