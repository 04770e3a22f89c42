// What any implementation of the device table (platform/gpu.h) needs
// besides its own API: the built-in shader names, Direct3D 9's default
// states, mip and rectangle arithmetic, lock addressing and the checks of a
// present. The GL device uses all of it; a Direct3D 9 device would use the
// shader names, the lock and present checks, and the states for its cache.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gpu.h"

// ---- built-in shaders ---------------------------------------------------------------
// A pixel shader name of the built-in set (createPixelShader) taken apart:
// the family source it is built from and the numbers that pick the
// variant, as preprocessor lines ("#define BLEND 1\n#define TYPE 2\n...",
// understood alike by GLSL and HLSL).
struct GpuShaderName {
  const char* family;     // "ps_nonetex", "ps_blend", "ps_mask_blend", "ps_filter_invert"
  std::string defines;
};
// 0 and *out for a name of the set, -1 for anything else.
int GpuParseShaderName(const char* name, GpuShaderName* out);

// ---- states -----------------------------------------------------------------------------
// The state a device starts with, as Direct3D 9 documents it for the states
// the engine reads or relies on.
struct GpuStateBlock {
  uint32_t rs[GPU_RS_COUNT];
  uint32_t tss[GPU_MAX_STAGES][GPU_TSS_COUNT];
  uint32_t samp[GPU_MAX_STAGES][GPU_SAMP_COUNT];
};
void GpuDefaultStates(GpuStateBlock* states);

// ---- sizes and rectangles --------------------------------------------------------------
// Levels of a full mip chain down to 1 x 1, and what `levels` asks for
// (0 or more than that: the full chain).
int GpuFullMipCount(int width, int height);
int GpuMipCountFor(int width, int height, int levels);
// One side of mip level `level` (never below 1).
int GpuLevelSize(int size, int level);
// rect (null: the whole surface) when it lies inside width x height and is
// not empty: 0 and *out; else -1.
int GpuCheckRect(int width, int height, const GpuRect* rect, GpuRect* out);
// Vertices a draw of `count` primitives of `type` reads; 0 for an unknown type.
int GpuPrimitiveVertexCount(GpuPrimitiveType type, int count);

// ---- locks -------------------------------------------------------------------------------
// Bytes of one row of a surface of the given width (of blocks for DXTn)
// and its number of rows.
int GpuRowBytes(GpuFormat format, int width);
int GpuRowCount(GpuFormat format, int height);
// Where a lock of `rect` begins in a surface of `format` whose rows are
// `pitch` bytes apart: 0 and *offset, or -1 when a DXTn rectangle does not
// start on a block.
int GpuLockOffset(GpuFormat format, int pitch, const GpuRect& rect, size_t* offset);

// ---- present -------------------------------------------------------------------------------
// The source and destination of a present of a back buffer of
// backWidth x backHeight: srcRect null is the whole back buffer, dstRect
// null the source's size at (0, 0). -1 when the source leaves the back
// buffer or is empty (an empty destination is the caller's to judge).
int GpuPresentRects(int backWidth, int backHeight, const GpuRect* srcRect,
                    const GpuRect* dstRect, GpuRect* src, GpuRect* dst);
// The present shows the whole back buffer at (0, 0) without scaling.
int GpuPresentIsUnscaledWhole(int backWidth, int backHeight, const GpuRect& src,
                              const GpuRect& dst);
