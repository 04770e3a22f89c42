// Format and vertex-layout facts every device shares.
#include "platform/gpu.h"

// Spells each format as its Direct3D 9 D3DFMT constant. Any value outside the list gives
// "D3DFMT_UNKNOWN", so the result is never null.
const char* GpuFormatName(GpuFormat format) {
  switch (format) {
    case GPU_FMT_A8R8G8B8: return "D3DFMT_A8R8G8B8";
    case GPU_FMT_X8R8G8B8: return "D3DFMT_X8R8G8B8";
    case GPU_FMT_R5G6B5: return "D3DFMT_R5G6B5";
    case GPU_FMT_X1R5G5B5: return "D3DFMT_X1R5G5B5";
    case GPU_FMT_A1R5G5B5: return "D3DFMT_A1R5G5B5";
    case GPU_FMT_A4R4G4B4: return "D3DFMT_A4R4G4B4";
    case GPU_FMT_A8B8G8R8: return "D3DFMT_A8B8G8R8";
    case GPU_FMT_G16R16: return "D3DFMT_G16R16";
    case GPU_FMT_A16B16G16R16: return "D3DFMT_A16B16G16R16";
    case GPU_FMT_L8: return "D3DFMT_L8";
    case GPU_FMT_A8L8: return "D3DFMT_A8L8";
    case GPU_FMT_V8U8: return "D3DFMT_V8U8";
    case GPU_FMT_D32: return "D3DFMT_D32";
    case GPU_FMT_D24X8: return "D3DFMT_D24X8";
    case GPU_FMT_D16: return "D3DFMT_D16";
    case GPU_FMT_L16: return "D3DFMT_L16";
    case GPU_FMT_R16F: return "D3DFMT_R16F";
    case GPU_FMT_G16R16F: return "D3DFMT_G16R16F";
    case GPU_FMT_A16B16G16R16F: return "D3DFMT_A16B16G16R16F";
    case GPU_FMT_R32F: return "D3DFMT_R32F";
    case GPU_FMT_G32R32F: return "D3DFMT_G32R32F";
    case GPU_FMT_A32B32G32R32F: return "D3DFMT_A32B32G32R32F";
    case GPU_FMT_DXT1: return "D3DFMT_DXT1";
    case GPU_FMT_DXT2: return "D3DFMT_DXT2";
    case GPU_FMT_DXT3: return "D3DFMT_DXT3";
    case GPU_FMT_DXT4: return "D3DFMT_DXT4";
    case GPU_FMT_DXT5: return "D3DFMT_DXT5";
    default: return "D3DFMT_UNKNOWN";
  }
}

// Only the five DXTn formats count as compressed. A caller that gets 1 addresses the surface in 4
// x 4 blocks, not pixels.
int GpuFormatIsCompressed(GpuFormat format) {
  return format == GPU_FMT_DXT1 || format == GPU_FMT_DXT2 || format == GPU_FMT_DXT3 ||
         format == GPU_FMT_DXT4 || format == GPU_FMT_DXT5;
}

// Bytes per pixel, except for DXTn, where it is bytes per 4 x 4 block: 8 for DXT1 and 16 for DXT2
// to DXT5. So a 256-wide DXT5 row of blocks takes 64 x 16 = 1024 bytes. An unlisted format gives
// 0.
int GpuFormatBytes(GpuFormat format) {
  switch (format) {
    case GPU_FMT_L8: return 1;
    case GPU_FMT_R5G6B5: case GPU_FMT_X1R5G5B5: case GPU_FMT_A1R5G5B5: case GPU_FMT_A4R4G4B4:
    case GPU_FMT_A8L8: case GPU_FMT_V8U8: case GPU_FMT_L16: case GPU_FMT_R16F:
    case GPU_FMT_D16:
      return 2;
    case GPU_FMT_A8R8G8B8: case GPU_FMT_X8R8G8B8: case GPU_FMT_A8B8G8R8: case GPU_FMT_G16R16:
    case GPU_FMT_G16R16F: case GPU_FMT_R32F: case GPU_FMT_D24X8: case GPU_FMT_D32:
      return 4;
    case GPU_FMT_A16B16G16R16: case GPU_FMT_A16B16G16R16F: case GPU_FMT_G32R32F:
      return 8;
    case GPU_FMT_A32B32G32R32F: return 16;
    case GPU_FMT_DXT1: return 8;
    case GPU_FMT_DXT2: case GPU_FMT_DXT3: case GPU_FMT_DXT4: case GPU_FMT_DXT5: return 16;
    default: return 0;
  }
}

// A transformed position is four floats (16 bytes) and a diffuse colour 4 bytes, so 16 + 4 = 20.
// One 2D texture coordinate set adds 8, giving 28. Diffuse, specular and two coordinate sets give
// 16 + 4 + 4 + 16 = 40. Any other FVF gives 0.
int GpuFvfStride(uint32_t fvf) {
  switch (fvf) {
    case GPU_FVF_XYZRHW_DIFFUSE: return 20;
    case GPU_FVF_XYZRHW_DIFFUSE_TEX1: return 28;
    case GPU_FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2: return 40;
    default: return 0;
  }
}
