// Draw state to device state: the blend-mode table, transparency (alpha
// blending or alpha testing), the texture stages or the built-in pixel
// shaders, filters, and the scene bracket.
#include "engine/graphics/device.h"
#include "engine/graphics/drawstate.h"

namespace {

// A source factor of 0 makes ApplyDrawState skip SRCBLEND and DESTBLEND, leaving whatever the
// device last had.
constexpr uint32_t DASH = 0;   // factor left as it was

// SRCBLEND / DESTBLEND / BLENDOP / blending on, per blend mode 0-15; row 16
// is mode 3 on a device that subtracts natively. Row 3 itself holds the
// inverting factors the subtractive emulation draws its white fills with.
struct BlendRow { uint32_t src, dest, op; int enable; };
// Indexed by the blend mode after it is clamped to 0-15, or by 16 for mode 3 when
// DeviceCaps.HwSubtract is set.
constexpr BlendRow kBlendTable[17] = {
    {DASH, DASH, GPU_BLENDOP_ADD, 0},                                   // 0 none
    {GPU_BLEND_SRCALPHA, GPU_BLEND_INVSRCALPHA, GPU_BLENDOP_ADD, 1},    // 1 alpha
    {GPU_BLEND_SRCALPHA, GPU_BLEND_ONE, GPU_BLENDOP_ADD, 1},            // 2 add
    {GPU_BLEND_INVDESTCOLOR, GPU_BLEND_ZERO, GPU_BLENDOP_ADD, 1},       // 3 sub (emulated)
    {GPU_BLEND_ZERO, GPU_BLEND_SRCCOLOR, GPU_BLENDOP_ADD, 1},           // 4 mul
    {GPU_BLEND_SRCALPHA, GPU_BLEND_ONE, GPU_BLENDOP_ADD, 1},            // 5 add (hw)
    {DASH, DASH, GPU_BLENDOP_ADD, 0},                                   // 6
    {DASH, DASH, GPU_BLENDOP_ADD, 1},                                   // 7
    {GPU_BLEND_ZERO, GPU_BLEND_ONE, GPU_BLENDOP_ADD, 1},                // 8 dest only
    {GPU_BLEND_INVDESTCOLOR, GPU_BLEND_ZERO, GPU_BLENDOP_ADD, 1},       // 9 inverse dest
    {GPU_BLEND_SRCALPHA, GPU_BLEND_INVSRCALPHA, GPU_BLENDOP_ADD, 1},    // 10 invert
    {GPU_BLEND_ZERO, GPU_BLEND_SRCCOLOR, GPU_BLENDOP_ADD, 1},           // 11 mul alpha
    {GPU_BLEND_SRCALPHA, GPU_BLEND_INVSRCALPHA, GPU_BLENDOP_ADD, 1},    // 12 alpha x4
    {GPU_BLEND_SRCALPHA, GPU_BLEND_ONE, GPU_BLENDOP_ADD, 1},            // 13 add x4
    {GPU_BLEND_ONE, GPU_BLEND_ZERO, GPU_BLENDOP_ADD, 1},                // 14 source copy
    {GPU_BLEND_ONE, GPU_BLEND_INVSRCALPHA, GPU_BLENDOP_ADD, 1},         // 15 premultiplied
    {GPU_BLEND_SRCALPHA, GPU_BLEND_ONE, GPU_BLENDOP_REVSUBTRACT, 1},    // 3 on native hardware
};

// The arguments of the last full ApplyDrawState. valid is cleared at each scene start and dirty is
// set by MarkDeviceStateDirty. dirty starts at 1, so the first call always applies.
struct ApplyMemory {
  GpuTexture* texture;
  int flags;
  int valid;
  int dirty = 1;
};
ApplyMemory Last;

GpuTexture* WhiteTexture = nullptr;           // the x4 variant's untextured source
// Untextured shaders by variant; all null until SetDeviceBuiltinObjects fills them.
GpuShader* NoneTexShaders[4] = {};
GpuShader* BlendShaders[4][4][2][2] = {};     // blend, type, igcolor, igtalpha

// Sets one fixed-function stage. A disabled colour op also disables alpha and leaves the arguments
// untouched.
void SetStage(int stage, uint32_t colorOp, uint32_t colorArg1, uint32_t colorArg2,
              uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2) {
  DeviceSetTextureStageState(stage, GPU_TSS_COLOROP, colorOp);
  if (colorOp == GPU_TOP_DISABLE) {
    DeviceSetTextureStageState(stage, GPU_TSS_ALPHAOP, GPU_TOP_DISABLE);
    return;
  }
  DeviceSetTextureStageState(stage, GPU_TSS_COLORARG1, colorArg1);
  DeviceSetTextureStageState(stage, GPU_TSS_COLORARG2, colorArg2);
  DeviceSetTextureStageState(stage, GPU_TSS_ALPHAOP, alphaOp);
  DeviceSetTextureStageState(stage, GPU_TSS_ALPHAARG1, alphaArg1);
  DeviceSetTextureStageState(stage, GPU_TSS_ALPHAARG2, alphaArg2);
}

// Disables the given stage and every later one, which ends the stage chain there.
void DisableStagesFrom(int stage) {
  for (int s = stage; s < GPU_MAX_STAGES; ++s) SetStage(s, GPU_TOP_DISABLE, 0, 0, 0, 0, 0);
}

// Untextured stage 0 by variant. Variant 1 mixes diffuse with the texture factor (set to white) by
// diffuse alpha. Variant 2 takes the complement of diffuse. Variant 3 multiplies the bound white
// texture by diffuse, times four. Any other variant passes diffuse through. Alpha always comes
// from diffuse.
void ApplyUntexturedStages(int variant) {
  switch (variant) {
    case 1:
      SetStage(0, GPU_TOP_BLENDDIFFUSEALPHA, GPU_TA_DIFFUSE, GPU_TA_TFACTOR, GPU_TOP_SELECTARG2,
               GPU_TA_DIFFUSE, GPU_TA_DIFFUSE);
      break;
    case 2:
      SetStage(0, GPU_TOP_SELECTARG1, GPU_TA_DIFFUSE | GPU_TA_COMPLEMENT, GPU_TA_DIFFUSE,
               GPU_TOP_SELECTARG2, GPU_TA_DIFFUSE, GPU_TA_DIFFUSE);
      break;
    case 3:
      SetStage(0, GPU_TOP_MODULATE4X, GPU_TA_TEXTURE, GPU_TA_DIFFUSE, GPU_TOP_SELECTARG2,
               GPU_TA_DIFFUSE, GPU_TA_DIFFUSE);
      break;
    default:
      SetStage(0, GPU_TOP_SELECTARG2, GPU_TA_DIFFUSE, GPU_TA_DIFFUSE, GPU_TOP_SELECTARG2,
               GPU_TA_DIFFUSE, GPU_TA_DIFFUSE);
      break;
  }
  DisableStagesFrom(1);
}

// Colour is texture times diffuse when vertexColor is set, otherwise the texture alone; variant 3
// makes it four times the product, and variant 2 complements the texture. Alpha is diffuse when
// the draw is opaque, texture times diffuse with vertexAlpha, otherwise the texture alone. Variant
// 1 adds stage 1, which mixes toward the texture factor by the current alpha.
void ApplyTexturedStages(int variant, int vertexColor, int vertexAlpha, int trans) {
  uint32_t texArg = GPU_TA_TEXTURE | (variant == 2 ? GPU_TA_COMPLEMENT : 0);
  uint32_t colorOp = vertexColor ? GPU_TOP_MODULATE : GPU_TOP_SELECTARG1;
  if (variant == 3) colorOp = GPU_TOP_MODULATE4X;
  uint32_t alphaOp = !trans ? GPU_TOP_SELECTARG2
                            : (vertexAlpha ? GPU_TOP_MODULATE : GPU_TOP_SELECTARG1);
  SetStage(0, colorOp, texArg, GPU_TA_DIFFUSE, alphaOp, GPU_TA_TEXTURE, GPU_TA_DIFFUSE);
  if (variant == 1) {
    SetStage(1, GPU_TOP_BLENDCURRENTALPHA, GPU_TA_CURRENT, GPU_TA_TFACTOR, GPU_TOP_SELECTARG1,
             GPU_TA_CURRENT, GPU_TA_CURRENT);
    DisableStagesFrom(2);
  } else {
    DisableStagesFrom(1);
  }
}

}  // namespace

// Modes 11, 10, and 12 or 13 map to variants 1, 2 and 3. Every other mode, including out-of-range
// ones, maps to 0.
int BlendModeVariant(int blendMode) {
  switch (blendMode) {
    case 11: return 1;
    case 10: return 2;
    case 12: case 13: return 3;
    default: return 0;
  }
}

void MarkDeviceStateDirty() { Last.dirty = 1; }

void SetDeviceBuiltinObjects(GpuTexture* white, GpuShader* const noneTex[4],
                             GpuShader* const blend[4][4][2][2]) {
  WhiteTexture = white;
  // A null array clears every entry, which is what ReleaseDeviceObjects relies on.
  for (int i = 0; i < 4; ++i) NoneTexShaders[i] = noneTex ? noneTex[i] : nullptr;
  for (int b = 0; b < 4; ++b)
    for (int t = 0; t < 4; ++t)
      for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 2; ++a) BlendShaders[b][t][c][a] = blend ? blend[b][t][c][a] : nullptr;
}

// Sets stages 0-3 only. For example, drawMode 2 with maxAnisotropy 0 sets an anisotropy of 1.
void DeviceSetDrawModeFilters(int drawMode, int maxAnisotropy) {
  uint32_t mag, min, mip;
  switch (drawMode) {
    case 0: mag = GPU_TEXF_POINT; min = GPU_TEXF_POINT; mip = GPU_TEXF_NONE; break;
    case 1: mag = GPU_TEXF_LINEAR; min = GPU_TEXF_LINEAR; mip = GPU_TEXF_NONE; break;
    case 2: mag = GPU_TEXF_LINEAR; min = GPU_TEXF_ANISOTROPIC; mip = GPU_TEXF_LINEAR; break;
    default: return;
  }
  for (int s = 0; s < 4; ++s) {
    DeviceSetSamplerState(s, GPU_SAMP_MAGFILTER, mag);
    DeviceSetSamplerState(s, GPU_SAMP_MINFILTER, min);
    DeviceSetSamplerState(s, GPU_SAMP_MIPFILTER, mip);
    if (drawMode == 2)
      DeviceSetSamplerState(s, GPU_SAMP_MAXANISOTROPY,
                            static_cast<uint32_t>(maxAnisotropy < 1 ? 1 : maxAnisotropy));
  }
}

void ApplyDrawState(GpuTexture* texture, int flags) {
  // Skipped only when nothing was marked dirty, no scene start has cleared valid, and both
  // arguments match the last call.
  if (!Last.dirty && Last.valid && Last.texture == texture && Last.flags == flags) return;
  Last.dirty = 0;
  Last.valid = 1;
  Last.texture = texture;
  Last.flags = flags;

  int mode = DrawState.BlendMode;
  if (mode < 0 || mode > 15) mode = 0;   // the table has rows for 0-15 only
  const int variant = BlendModeVariant(mode);
  const int textured = texture != nullptr;
  const int trans = flags & DSF_TRANS;
  // Any brightness other than white, such as 0x808080, needs the vertex colours to modulate.
  const int vertexColor = (flags & DSF_VERTEX_COLOR) || (DrawState.Bright & 0xFFFFFF) != 0xFFFFFF;
  // Every blend mode except 0 uses the vertex alpha.
  const int vertexAlpha = (flags & DSF_VERTEX_ALPHA) || mode != 0;

  // The pixel shader is dropped unless the caller keeps its own; a built-in shader may be set
  // again below.
  if (!(flags & DSF_KEEP_SHADERS)) DeviceSetPixelShader(nullptr);
  DeviceSetRenderState(GPU_RS_LIGHTING, (flags & DSF_LIGHTING) ? 1 : 0);
  DeviceSetRenderState(GPU_RS_SPECULARENABLE, (flags & DSF_SPECULAR) ? 1 : 0);
  // 2D drawing neither tests nor writes depth; the 3D settings are not kept here.
  DeviceSetRenderState(GPU_RS_ZENABLE, 0);
  DeviceSetRenderState(GPU_RS_ZWRITEENABLE, 0);
  DeviceSetRenderState(GPU_RS_FOGENABLE, 0);
  DeviceSetRenderState(GPU_RS_CULLMODE, GPU_CULL_NONE);
  DeviceSetRenderState(GPU_RS_SHADEMODE, (flags & DSF_GOURAUD) ? GPU_SHADE_GOURAUD : GPU_SHADE_FLAT);

  const int blendImage = textured && (flags & DSF_BLEND_IMAGE);
  // A blend image always blends. A transparent texture in mode 0 or 8, not drawn as a bilinear
  // primitive, blends when it has an alpha channel and alpha-tests against 16 when it is only
  // tested. Every other transparent textured case blends.
  int alphaBlendImage = 0, alphaTestImage = 0;
  if (blendImage) {
    alphaBlendImage = 1;   // the blend image's weight rides in the alpha
  } else if (textured && trans && (flags & (DSF_ALPHA_CHANNEL | DSF_ALPHA_TEST))) {
    const int bilinearPrimitive = !(flags & DSF_IMAGE) && DrawState.DrawMode == 1;
    if ((mode == 0 || mode == 8) && !bilinearPrimitive) {
      if (flags & DSF_ALPHA_CHANNEL) alphaBlendImage = 1;
      else alphaTestImage = 1;
    } else {
      alphaBlendImage = 1;
    }
  }

  if (!(flags & DSF_KEEP_BLEND)) {
    const BlendRow& row = kBlendTable[(mode == 3 && DeviceCaps.HwSubtract) ? 16 : mode];
    const BlendRow& alphaRow = kBlendTable[1];
    // Modes 0 and 6 never enable blending through this flag.
    const int blendingMode = mode != 0 && mode != 6;
    // Mode 0 drawing an alpha-blended image borrows row 1's alpha factors.
    const BlendRow& used = (alphaBlendImage && mode == 0) ? alphaRow : row;
    if (used.src != DASH) {
      DeviceSetRenderState(GPU_RS_SRCBLEND, used.src);
      DeviceSetRenderState(GPU_RS_DESTBLEND, used.dest);
    }
    DeviceSetRenderState(GPU_RS_BLENDOP, used.op);
    if (textured && alphaTestImage) {
      DeviceSetRenderState(GPU_RS_ALPHATESTENABLE, 1);
      DeviceSetRenderState(GPU_RS_ALPHAREF, 16);
      DeviceSetRenderState(GPU_RS_ALPHAFUNC, GPU_CMP_GREATER);
      DeviceSetRenderState(GPU_RS_ALPHABLENDENABLE, blendingMode ? 1 : 0);
    } else if (textured && (alphaBlendImage || blendingMode)) {
      DeviceSetRenderState(GPU_RS_ALPHATESTENABLE, 1);
      DeviceSetRenderState(GPU_RS_ALPHAREF, 0);
      DeviceSetRenderState(GPU_RS_ALPHAFUNC, GPU_CMP_GREATER);
      DeviceSetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
    } else {
      DeviceSetRenderState(GPU_RS_ALPHATESTENABLE, 0);
      DeviceSetRenderState(GPU_RS_ALPHABLENDENABLE, blendingMode ? (row.enable ? 1 : 0) : 0);
    }
    // The white factor is what variant 1's stages mix toward.
    if (variant == 1) DeviceSetRenderState(GPU_RS_TEXTUREFACTOR, 0xFFFFFFFFu);

    GpuShader* shader = nullptr;
    if (DeviceCaps.UseShaders) {
      // The multiply mode ignores alpha: its blend-image weight goes on the colour.
      const int blendKind = blendImage ? (mode == 4 ? 2 : 1) : 0;
      // The igcolor index is always 0. The igtalpha index is 1 for opaque draws.
      shader = textured ? BlendShaders[blendKind][variant][0][trans ? 0 : 1]
                        : NoneTexShaders[variant];
    }
    // When there is no shader (shaders off, or a null entry), the fixed stages are used instead.
    if (shader) {
      DeviceSetPixelShader(shader);
    } else if (textured) {
      ApplyTexturedStages(variant, vertexColor, vertexAlpha, trans);
    } else {
      ApplyUntexturedStages(variant);
    }
    // Untextured variant 3 binds the white texture so its times-four modulate reads white. Stage 1
    // is left alone for a blend image's second texture.
    DeviceSetTexture(0, textured ? texture : (variant == 3 ? WhiteTexture : nullptr));
    if (!blendImage) DeviceSetTexture(1, nullptr);
  } else if (textured) {
    DeviceSetTexture(0, texture);
  }
  DeviceSetDrawModeFilters(DrawState.DrawMode, DrawState.MaxAnisotropy);
  // Vertex layout: specular plus two texture coordinates for a blend image, one coordinate for a
  // texture, and none when untextured.
  DeviceSetFVF(blendImage ? GPU_FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2
                          : textured ? GPU_FVF_XYZRHW_DIFFUSE_TEX1 : GPU_FVF_XYZRHW_DIFFUSE);
}

void BeginSceneIfNeeded() {
  if (DeviceObjects.SceneBegun) return;
  PlatGpu().beginScene();
  DeviceObjects.SceneBegun = 1;
  // Clearing valid makes the first draw of each scene resend its state.
  Last.valid = 0;
}

void EndSceneIfBegun() {
  if (!DeviceObjects.SceneBegun) return;
  // The batch is flushed while the scene is still open, so queued vertices draw inside it.
  FlushDeviceBatch();
  PlatGpu().endScene();
  DeviceObjects.SceneBegun = 0;
}
