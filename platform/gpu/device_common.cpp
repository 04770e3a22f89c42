// Device-neutral pieces of a device implementation (device_common.h).
#include "platform/gpu/device_common.h"

#include <cstdio>
#include <cstring>

// The trailing %c only fills when something follows ".pso", raising the count past 1 so such names
// are refused. Example: "ps_nonetex_type2.pso" gives family "ps_nonetex" and defines "#define TYPE
// 2\n". A rejected name leaves *out untouched.
int GpuParseShaderName(const char* name, GpuShaderName* out) {
  if (!name) return -1;
  int b, t, c, a;
  char tail;
  if (std::sscanf(name, "ps_nonetex_type%1d.pso%c", &t, &tail) == 1 && t >= 0 && t <= 3) {
    out->family = "ps_nonetex";
    out->defines = "#define TYPE " + std::to_string(t) + "\n";
    return 0;
  }
  // Each %1d reads one digit, e.g. "ps_blend1_type3_igcolor0_igtalpha1.pso" yields BLEND 1, TYPE
  // 3, IGCOLOR 0, IGTALPHA 1, one line each.
  if (std::sscanf(name, "ps_blend%1d_type%1d_igcolor%1d_igtalpha%1d.pso%c", &b, &t, &c, &a,
                  &tail) == 4 &&
      b >= 0 && b <= 3 && t >= 0 && t <= 3 && c >= 0 && c <= 1 && a >= 0 && a <= 1) {
    out->family = "ps_blend";
    out->defines = "#define BLEND " + std::to_string(b) + "\n#define TYPE " + std::to_string(t) +
                   "\n#define IGCOLOR " + std::to_string(c) + "\n#define IGTALPHA " +
                   std::to_string(a) + "\n";
    return 0;
  }
  static const char* const kSingles[] = {"ps_mask_blend", "ps_filter_invert"};
  for (const char* single : kSingles) {
    const size_t n = std::strlen(single);
    // The name must be the family followed by exactly ".pso"; defines are cleared so a reused out
    // drops an earlier preamble.
    if (std::strncmp(name, single, n) == 0 && std::strcmp(name + n, ".pso") == 0) {
      out->family = single;
      out->defines.clear();
      return 0;
    }
  }
  return -1;
}

// Value-initialising zeroes every slot (so MIPFILTER stays 0), then the nonzero defaults are set.
// Stage 0 multiplies texture by current colour and takes alpha from the texture; later stages are
// disabled. Blend ONE/ZERO means source replaces destination.
void GpuDefaultStates(GpuStateBlock* st) {
  *st = GpuStateBlock{};
  for (int s = 0; s < GPU_MAX_STAGES; ++s) {
    uint32_t* samp = st->samp[s];
    samp[GPU_SAMP_ADDRESSU] = samp[GPU_SAMP_ADDRESSV] = samp[GPU_SAMP_ADDRESSW] =
        GPU_TADDRESS_WRAP;
    samp[GPU_SAMP_MAGFILTER] = samp[GPU_SAMP_MINFILTER] = GPU_TEXF_POINT;
    samp[GPU_SAMP_MAXANISOTROPY] = 1;
    uint32_t* tss = st->tss[s];
    tss[GPU_TSS_COLOROP] = s == 0 ? GPU_TOP_MODULATE : GPU_TOP_DISABLE;
    tss[GPU_TSS_COLORARG1] = GPU_TA_TEXTURE;
    tss[GPU_TSS_COLORARG2] = GPU_TA_CURRENT;
    tss[GPU_TSS_ALPHAOP] = s == 0 ? GPU_TOP_SELECTARG1 : GPU_TOP_DISABLE;
    tss[GPU_TSS_ALPHAARG1] = GPU_TA_TEXTURE;
    tss[GPU_TSS_ALPHAARG2] = GPU_TA_CURRENT;
  }
  uint32_t* rs = st->rs;
  rs[GPU_RS_ZENABLE] = 0;
  rs[GPU_RS_ZWRITEENABLE] = 1;
  rs[GPU_RS_ZFUNC] = GPU_CMP_LESSEQUAL;
  rs[GPU_RS_SRCBLEND] = GPU_BLEND_ONE;
  rs[GPU_RS_DESTBLEND] = GPU_BLEND_ZERO;
  rs[GPU_RS_BLENDOP] = GPU_BLENDOP_ADD;
  rs[GPU_RS_CULLMODE] = GPU_CULL_CCW;
  rs[GPU_RS_FILLMODE] = GPU_FILL_SOLID;
  rs[GPU_RS_SHADEMODE] = GPU_SHADE_GOURAUD;
  rs[GPU_RS_ALPHAFUNC] = GPU_CMP_ALWAYS;
  // Opaque white.
  rs[GPU_RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
}

// Counts halvings until both sides reach 1, e.g. 256x64 goes 256x64, 128x32, ... 4x1, 2x1, 1x1: 9
// levels. Sizes of 1 or less give 1.
int GpuFullMipCount(int width, int height) {
  int full = 1;
  for (int w = width, h = height; w > 1 || h > 1; w /= 2, h /= 2) ++full;
  return full;
}

// levels 0 or negative means the full chain; too many is clamped, e.g. 256x64 asking 12 gets 9.
int GpuMipCountFor(int width, int height, int levels) {
  const int full = GpuFullMipCount(width, height);
  return levels <= 0 || levels > full ? full : levels;
}

// Never below 1, e.g. size 64 at level 8 shifts to 0 and returns 1.
int GpuLevelSize(int size, int level) { return size >> level > 0 ? size >> level : 1; }

// Null means the whole surface; an empty, inverted or out-of-bounds rect gives -1 with *out
// untouched.
int GpuCheckRect(int width, int height, const GpuRect* rect, GpuRect* out) {
  GpuRect r = rect ? *rect : GpuRect{0, 0, width, height};
  if (r.x1 < 0 || r.y1 < 0 || r.x2 > width || r.y2 > height || r.x1 >= r.x2 || r.y1 >= r.y2)
    return -1;
  *out = r;
  return 0;
}

// Strips and fans share vertices, e.g. 4 triangles need 12 vertices as a list but 6 as a strip;
// unknown types give 0.
int GpuPrimitiveVertexCount(GpuPrimitiveType type, int count) {
  switch (type) {
    case GPU_PT_POINTLIST: return count;
    case GPU_PT_LINELIST: return count * 2;
    case GPU_PT_LINESTRIP: return count + 1;
    case GPU_PT_TRIANGLELIST: return count * 3;
    case GPU_PT_TRIANGLESTRIP: case GPU_PT_TRIANGLEFAN: return count + 2;
    default: return 0;
  }
}

// DXT1 width 10 rounds up to 3 blocks of 8 bytes: 24.
int GpuRowBytes(GpuFormat format, int width) {
  if (GpuFormatIsCompressed(format)) return ((width + 3) / 4) * GpuFormatBytes(format);
  return width * GpuFormatBytes(format);
}

// Height 10 in a DXTn format is 3 rows of blocks.
int GpuRowCount(GpuFormat format, int height) {
  return GpuFormatIsCompressed(format) ? (height + 3) / 4 : height;
}

// Compressed origins must sit on block corners. DXT5, pitch 64, origin (8,4): 1*64 + 2*16 = 96.
// A8R8G8B8, pitch 1024, origin (3,2): 2048 + 12 = 2060.
int GpuLockOffset(GpuFormat format, int pitch, const GpuRect& r, size_t* offset) {
  const size_t bpp = static_cast<size_t>(GpuFormatBytes(format));
  if (GpuFormatIsCompressed(format)) {
    if (r.x1 % 4 || r.y1 % 4) return -1;
    *offset = static_cast<size_t>(r.y1 / 4) * pitch + static_cast<size_t>(r.x1 / 4) * bpp;
  } else {
    *offset = static_cast<size_t>(r.y1) * pitch + static_cast<size_t>(r.x1) * bpp;
  }
  return 0;
}

// Only the source is bounds-checked; a null dstRect becomes a rect of the source's size at (0,0),
// i.e. unscaled.
int GpuPresentRects(int backWidth, int backHeight, const GpuRect* srcRect,
                    const GpuRect* dstRect, GpuRect* src, GpuRect* dst) {
  const GpuRect s = srcRect ? *srcRect : GpuRect{0, 0, backWidth, backHeight};
  if (s.x1 < 0 || s.y1 < 0 || s.x2 > backWidth || s.y2 > backHeight || s.x2 <= s.x1 ||
      s.y2 <= s.y1)
    return -1;
  *src = s;
  *dst = dstRect ? *dstRect : GpuRect{0, 0, s.x2 - s.x1, s.y2 - s.y1};
  return 0;
}

// True only when the whole back buffer goes to an equal-sized rect at the origin, a present that
// needs no scaling.
int GpuPresentIsUnscaledWhole(int backWidth, int backHeight, const GpuRect& src,
                              const GpuRect& dst) {
  return src.x1 == 0 && src.y1 == 0 && src.x2 == backWidth && src.y2 == backHeight &&
         dst.x1 == 0 && dst.y1 == 0 && dst.x2 - dst.x1 == backWidth &&
         dst.y2 - dst.y1 == backHeight;
}
