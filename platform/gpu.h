// The 3D device the graphics code draws through, in the shape of a
// Direct3D 9 device: create it with present parameters, read its caps,
// check formats per use, make textures and surfaces, lock and unlock them,
// set render / texture-stage / sampler states, draw pre-transformed
// vertices, present. A backend offers its devices as entries of its
// service tables (PlatGpuDeviceEntry, platform/services.h): the GL device
// (platform/gl/) runs over OpenGL 3.3 core on the backend's context; the
// null device (platform/gpu/none_device.cpp) fails every create so the
// engine stays on the software renderer. platform/gpu/device_common.h holds
// what any device implementation needs beyond the table (shader names,
// default states, rectangle and lock arithmetic).
//
// Conventions every caller may rely on:
// - Every entry is called on the main thread.
// - Enum values are Direct3D 9's own numbers, so tables written in its
//   terms (blend factors, texture ops, render-state ids) carry over as is.
// - Pixels handed out by lock() are in the format's Direct3D memory layout,
//   top row first: A8R8G8B8 is one little-endian uint32 0xAARRGGBB per
//   pixel, R5G6B5 one uint16 (red in the top 5 bits), A4R4G4B4 / A1R5G5B5 /
//   X1R5G5B5 likewise, DXTn 4x4 blocks (pitch = bytes per row of blocks).
//   The X formats' top bits are ignored on reading (alpha 1).
// - Positions of screen-space vertices (FVF with XYZRHW) are pixels with
//   pixel centres on integer coordinates: a quad from (0,0) to (1,1) covers
//   exactly pixel (0,0), a quad from (-0.5,-0.5) to (0.5,0.5) maps texel
//   centres onto pixel centres. Edges follow the top-left fill rule.
// - Render targets, the back buffer and textures are all top row first:
//   a render target bound as a texture reads with v = 0 at its top row.
// - A call that fails returns -1 (or null) and changes nothing; a lost
//   device makes draws and locks of render targets no-ops until the device
//   is released and created again.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"

// ---- formats (D3DFORMAT values) ---------------------------------------------
enum GpuFormat : uint32_t {
  GPU_FMT_UNKNOWN = 0,
  GPU_FMT_A8R8G8B8 = 21,
  GPU_FMT_X8R8G8B8 = 22,
  GPU_FMT_R5G6B5 = 23,
  GPU_FMT_X1R5G5B5 = 24,
  GPU_FMT_A1R5G5B5 = 25,
  GPU_FMT_A4R4G4B4 = 26,
  GPU_FMT_A8B8G8R8 = 32,
  GPU_FMT_G16R16 = 34,
  GPU_FMT_A16B16G16R16 = 36,
  GPU_FMT_L8 = 50,
  GPU_FMT_A8L8 = 51,
  GPU_FMT_V8U8 = 60,
  GPU_FMT_D32 = 71,
  GPU_FMT_D24X8 = 77,
  GPU_FMT_D16 = 80,
  GPU_FMT_L16 = 81,
  GPU_FMT_R16F = 111,
  GPU_FMT_G16R16F = 112,
  GPU_FMT_A16B16G16R16F = 113,
  GPU_FMT_R32F = 114,
  GPU_FMT_G32R32F = 115,
  GPU_FMT_A32B32G32R32F = 116,
  GPU_FMT_DXT1 = 0x31545844,   // MAKEFOURCC('D','X','T','1')
  GPU_FMT_DXT2 = 0x32545844,
  GPU_FMT_DXT3 = 0x33545844,
  GPU_FMT_DXT4 = 0x34545844,
  GPU_FMT_DXT5 = 0x35545844,
};

// "D3DFMT_A8R8G8B8" and so on (the names the start log prints);
// "D3DFMT_UNKNOWN" for anything else.
const char* GpuFormatName(GpuFormat format);
// Bytes per pixel of an uncompressed format; for DXTn the bytes of one
// 4x4 block (8 or 16). 0 for unknown formats.
int GpuFormatBytes(GpuFormat format);
int GpuFormatIsCompressed(GpuFormat format);

// What a format is checked for (checkFormat).
enum GpuUsage {
  GPU_USAGE_TEXTURE = 0,          // sampled texture
  GPU_USAGE_RENDERTARGET = 1,     // texture that is also drawn into
  GPU_USAGE_DEPTHSTENCIL = 2,     // depth surface
};

// ---- present parameters and caps ---------------------------------------------
struct GpuPresentParams {
  PlatWindow window;           // the main window (headless: any; an offscreen
                               // surface of the back buffer's size is used)
  int backBufferWidth, backBufferHeight;
  GpuFormat backBufferFormat;  // X8R8G8B8, R5G6B5 or X1R5G5B5
  int windowed;                // 1 window mode, 0 full screen
  int refreshRate;             // full screen only; 0 default
  int presentIntervalOne;      // 1: present waits for the vertical blank; 0: immediately
  int softwareVertexProcessing;// the retry's flag; makes no difference to drawing
  // Where the device reads its built-in shaders, by file name in the
  // engine's shader archive ("vs_screen.glsl", "ps_blend.glsl", ...): 0 with
  // *text filled, or -1. Null: the device has no shaders to build.
  int (*readShaderSource)(const char* file, std::string* text);
};

struct GpuAdapterInfo {
  char driver[128];            // e.g. "OpenGL 4.5 (Core Profile) Mesa 22.3.6"
  char description[128];       // e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
  GpuFormat desktopFormat;     // the display's format (X8R8G8B8 here)
};

// Shader versions use Direct3D's codes: vs 3.0 = 0xFFFE0300, ps 3.0 = 0xFFFF0300.
enum GpuTextureCaps {
  GPU_PTEXTURECAPS_POW2 = 0x2,
  GPU_PTEXTURECAPS_SQUAREONLY = 0x20,
  GPU_PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
};
enum GpuPrimitiveMiscCaps {
  GPU_PMISCCAPS_BLENDOP = 0x800,
  GPU_PMISCCAPS_TSSARGTEMP = 0x400,
};
struct GpuCaps {
  int maxTextureWidth, maxTextureHeight;   // lowered by GpuTestSetMaxTextureSize
  uint32_t textureCaps;                    // GpuTextureCaps bits
  uint32_t primitiveMiscCaps;              // GpuPrimitiveMiscCaps bits
  int maxPrimitiveCount;
  int maxVertexIndex;
  int numSimultaneousRTs;
  uint32_t vertexShaderVersion, pixelShaderVersion;
  int maxAnisotropy;
};

// ---- objects ---------------------------------------------------------------------
struct GpuTexture;    // a texture with mip levels; level surfaces come from getSurfaceLevel
struct GpuSurface;    // texture level, render target, depth surface, back buffer or
                      // system-memory surface
struct GpuShader;     // a pixel shader from the built-in archive

// lock() flags
enum GpuLockFlags { GPU_LOCK_READONLY = 0x10, GPU_LOCK_DISCARD = 0x2000 };

struct GpuRect { int x1, y1, x2, y2; };   // x2, y2 exclusive
struct GpuLockedRect { int pitch; void* bits; };

// ---- states (D3DRENDERSTATETYPE, D3DTEXTURESTAGESTATETYPE, D3DSAMPLERSTATETYPE) -----
enum GpuRenderState {
  GPU_RS_ZENABLE = 7, GPU_RS_FILLMODE = 8, GPU_RS_SHADEMODE = 9, GPU_RS_ZWRITEENABLE = 14,
  GPU_RS_ALPHATESTENABLE = 15, GPU_RS_SRCBLEND = 19, GPU_RS_DESTBLEND = 20,
  GPU_RS_CULLMODE = 22, GPU_RS_ZFUNC = 23, GPU_RS_ALPHAREF = 24, GPU_RS_ALPHAFUNC = 25,
  GPU_RS_DITHERENABLE = 26, GPU_RS_ALPHABLENDENABLE = 27, GPU_RS_FOGENABLE = 28,
  GPU_RS_SPECULARENABLE = 29, GPU_RS_FOGCOLOR = 34, GPU_RS_FOGSTART = 36, GPU_RS_FOGEND = 37,
  GPU_RS_TEXTUREFACTOR = 60, GPU_RS_LIGHTING = 137, GPU_RS_FOGVERTEXMODE = 140,
  GPU_RS_NORMALIZENORMALS = 143, GPU_RS_AMBIENTMATERIALSOURCE = 147, GPU_RS_BLENDOP = 171,
  GPU_RS_SCISSORTESTENABLE = 174, GPU_RS_DEPTHBIAS = 195,
  GPU_RS_COUNT = 256,           // render-state ids are below this
};
// Values: D3DBLEND_*, D3DBLENDOP_*, D3DCMP_*, D3DSHADE_*, D3DCULL_*, D3DFILL_*.
enum GpuBlend {
  GPU_BLEND_ZERO = 1, GPU_BLEND_ONE = 2, GPU_BLEND_SRCCOLOR = 3, GPU_BLEND_INVSRCCOLOR = 4,
  GPU_BLEND_SRCALPHA = 5, GPU_BLEND_INVSRCALPHA = 6, GPU_BLEND_DESTALPHA = 7,
  GPU_BLEND_INVDESTALPHA = 8, GPU_BLEND_DESTCOLOR = 9, GPU_BLEND_INVDESTCOLOR = 10,
};
enum GpuBlendOp {
  GPU_BLENDOP_ADD = 1, GPU_BLENDOP_SUBTRACT = 2, GPU_BLENDOP_REVSUBTRACT = 3,
  GPU_BLENDOP_MIN = 4, GPU_BLENDOP_MAX = 5,
};
enum GpuCmp {
  GPU_CMP_NEVER = 1, GPU_CMP_LESS = 2, GPU_CMP_EQUAL = 3, GPU_CMP_LESSEQUAL = 4,
  GPU_CMP_GREATER = 5, GPU_CMP_NOTEQUAL = 6, GPU_CMP_GREATEREQUAL = 7, GPU_CMP_ALWAYS = 8,
};
enum { GPU_SHADE_FLAT = 1, GPU_SHADE_GOURAUD = 2 };
enum { GPU_CULL_NONE = 1, GPU_CULL_CW = 2, GPU_CULL_CCW = 3 };
enum { GPU_FILL_POINT = 1, GPU_FILL_WIREFRAME = 2, GPU_FILL_SOLID = 3 };

enum GpuTextureStageState {
  GPU_TSS_COLOROP = 1, GPU_TSS_COLORARG1 = 2, GPU_TSS_COLORARG2 = 3,
  GPU_TSS_ALPHAOP = 4, GPU_TSS_ALPHAARG1 = 5, GPU_TSS_ALPHAARG2 = 6,
  GPU_TSS_RESULTARG = 28,
  GPU_TSS_COUNT = 33,
};
enum GpuTextureOp {
  GPU_TOP_DISABLE = 1, GPU_TOP_SELECTARG1 = 2, GPU_TOP_SELECTARG2 = 3, GPU_TOP_MODULATE = 4,
  GPU_TOP_MODULATE2X = 5, GPU_TOP_MODULATE4X = 6, GPU_TOP_ADD = 7,
  GPU_TOP_BLENDDIFFUSEALPHA = 12, GPU_TOP_BLENDTEXTUREALPHA = 13,
  GPU_TOP_BLENDFACTORALPHA = 14, GPU_TOP_BLENDCURRENTALPHA = 16,
};
enum GpuTextureArg {
  GPU_TA_DIFFUSE = 0, GPU_TA_CURRENT = 1, GPU_TA_TEXTURE = 2, GPU_TA_TFACTOR = 3,
  GPU_TA_SPECULAR = 4, GPU_TA_TEMP = 5,
  GPU_TA_COMPLEMENT = 0x10, GPU_TA_ALPHAREPLICATE = 0x20,   // modifiers, or'ed in
};

enum GpuSamplerState {
  GPU_SAMP_ADDRESSU = 1, GPU_SAMP_ADDRESSV = 2, GPU_SAMP_ADDRESSW = 3,
  GPU_SAMP_MAGFILTER = 5, GPU_SAMP_MINFILTER = 6, GPU_SAMP_MIPFILTER = 7,
  GPU_SAMP_MAXANISOTROPY = 10,
  GPU_SAMP_COUNT = 14,
};
enum { GPU_TEXF_NONE = 0, GPU_TEXF_POINT = 1, GPU_TEXF_LINEAR = 2, GPU_TEXF_ANISOTROPIC = 3 };
enum { GPU_TADDRESS_WRAP = 1, GPU_TADDRESS_MIRROR = 2, GPU_TADDRESS_CLAMP = 3,
       GPU_TADDRESS_BORDER = 4 };

constexpr int GPU_MAX_STAGES = 8;

// ---- vertices and drawing ---------------------------------------------------------
// The FVF codes the 2D drawing uses. Colours are uint32 0xAARRGGBB.
enum GpuFvf : uint32_t {
  GPU_FVF_XYZRHW_DIFFUSE = 0x44,             // x y z rhw diffuse            (20 bytes)
  GPU_FVF_XYZRHW_DIFFUSE_TEX1 = 0x144,       // x y z rhw diffuse u v        (28 bytes)
  GPU_FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2 = 0x2C4,  // x y z rhw diffuse specular u0 v0 u1 v1 (40)
};
// Stride in bytes of an FVF above; 0 for others.
int GpuFvfStride(uint32_t fvf);
struct GpuVertex2D { float x, y, z, rhw; uint32_t diffuse; };
struct GpuVertex2DTex { float x, y, z, rhw; uint32_t diffuse; float u, v; };
struct GpuVertex2DTex2 { float x, y, z, rhw; uint32_t diffuse, specular; float u0, v0, u1, v1; };

enum GpuPrimitiveType {
  GPU_PT_POINTLIST = 1, GPU_PT_LINELIST = 2, GPU_PT_LINESTRIP = 3,
  GPU_PT_TRIANGLELIST = 4, GPU_PT_TRIANGLESTRIP = 5, GPU_PT_TRIANGLEFAN = 6,
};

// clear() flags
enum { GPU_CLEAR_TARGET = 1, GPU_CLEAR_ZBUFFER = 2, GPU_CLEAR_STENCIL = 4 };

struct GpuViewport { int x, y, width, height; float minZ, maxZ; };

// stretchRect() filters
enum { GPU_STRETCH_POINT = GPU_TEXF_POINT, GPU_STRETCH_LINEAR = GPU_TEXF_LINEAR };

// Device status (testCooperativeLevel, present)
enum GpuStatus {
  GPU_OK = 0,
  GPU_DEVICELOST = 1,          // lost; nothing can be done yet
  GPU_DEVICENOTRESET = 2,      // lost and ready: release every object and create anew
  GPU_FAILED = -1,
};

// Calls the device really made (tests count them; a skipped duplicate state
// never reaches the device).
struct GpuStats {
  int64_t drawCalls;
  int64_t renderStateCalls, textureStageStateCalls, samplerStateCalls;
  int64_t textureBinds;
  int64_t presents;
};

// ---- the device table ---------------------------------------------------------------
// What a device lets tests do to it (platform/gpu/gpu_select.cpp forwards
// the GpuTest* calls below to every device of the backend).
struct GpuTestHooks {
  void (*markLost)();                    // the open device becomes lost
  void (*setMaxTextureSize)(int size);   // 0: the device's own
  void (*hideCompressedFormats)(int hide);
  void (*failNextCreate)(const char* reason);
};

struct GpuDeviceService {
  const char* name;            // "gl", "none"

  // Device lifetime. createDevice makes the context and the back buffer;
  // a failure logs nothing itself and leaves *failedStep pointing at a
  // short English description of the step that failed ("no EGL display",
  // "OpenGL 3.3 core context refused", ...). 0 / -1.
  int (*getAdapterInfo)(GpuAdapterInfo* info);     // 0 / -1 (no device possible)
  int (*createDevice)(const GpuPresentParams* params, const char** failedStep);
  void (*releaseDevice)();                         // every object must be released first
  int (*getCaps)(GpuCaps* caps);
  // 1 when `format` can serve `usage` with a back buffer of backBufferFormat.
  int (*checkFormat)(GpuFormat backBufferFormat, GpuUsage usage, GpuFormat format);
  // GPU_OK, GPU_DEVICELOST or GPU_DEVICENOTRESET.
  int (*testCooperativeLevel)();

  // Textures: levels 0 = a full mip chain; usage GPU_USAGE_RENDERTARGET makes
  // level 0 a render target. Null on failure.
  GpuTexture* (*createTexture)(int width, int height, int levels, GpuUsage usage,
                               GpuFormat format);
  void (*releaseTexture)(GpuTexture* texture);
  int (*getLevelCount)(GpuTexture* texture);
  // The level's surface (owned by the texture; valid until it is released).
  GpuSurface* (*getSurfaceLevel)(GpuTexture* texture, int level);
  // Locks a rectangle (null = whole level). 0 / -1. Unlock uploads what a
  // writable lock changed.
  int (*lockTexture)(GpuTexture* texture, int level, GpuLockedRect* out, const GpuRect* rect,
                     int flags);
  int (*unlockTexture)(GpuTexture* texture, int level);

  // Surfaces. Render targets are drawable and readable; system-memory
  // surfaces are only lockable (getRenderTargetData fills them).
  GpuSurface* (*createRenderTarget)(int width, int height, GpuFormat format);
  GpuSurface* (*createDepthStencilSurface)(int width, int height, GpuFormat format);
  GpuSurface* (*createOffscreenPlainSurface)(int width, int height, GpuFormat format);
  GpuSurface* (*getBackBuffer)();                  // owned by the device
  void (*releaseSurface)(GpuSurface* surface);     // no-op for level surfaces and the back buffer
  int (*getSurfaceDesc)(GpuSurface* surface, int* width, int* height, GpuFormat* format);
  int (*lockSurface)(GpuSurface* surface, GpuLockedRect* out, const GpuRect* rect, int flags);
  int (*unlockSurface)(GpuSurface* surface);
  // Copies srcRect of src onto dstRect of dst, stretching with the filter.
  // Null rects mean whole surfaces. Both must be render targets, level-0
  // surfaces of render-target textures or the back buffer. 0 / -1.
  int (*stretchRect)(GpuSurface* src, const GpuRect* srcRect, GpuSurface* dst,
                     const GpuRect* dstRect, int filter);
  // Render target (or back buffer) into a system-memory surface of its size and format.
  int (*getRenderTargetData)(GpuSurface* renderTarget, GpuSurface* systemMemory);
  // Fills rect (null = all) of a drawable surface with 0xAARRGGBB. 0 / -1.
  int (*colorFill)(GpuSurface* surface, const GpuRect* rect, uint32_t color);

  // Output and states.
  int (*setRenderTarget)(int index, GpuSurface* surface);   // index 0 must not be null
  // Null: no depth. A depth surface smaller than the render target is not used.
  int (*setDepthStencilSurface)(GpuSurface* surface);
  int (*setViewport)(const GpuViewport* viewport);
  int (*setScissorRect)(const GpuRect* rect);
  int (*clear)(int rectCount, const GpuRect* rects, int flags, uint32_t color, float z,
               uint32_t stencil);
  void (*setRenderState)(GpuRenderState state, uint32_t value);   // floats as their bits
  void (*setTextureStageState)(int stage, GpuTextureStageState type, uint32_t value);
  void (*setSamplerState)(int stage, GpuSamplerState type, uint32_t value);
  void (*setTexture)(int stage, GpuTexture* texture);             // null unbinds
  void (*setFVF)(uint32_t fvf);
  // Pixel shaders replace the texture stages while set. Names are the
  // built-in archive's: "ps_nonetex_type0.pso" .. "ps_nonetex_type3.pso",
  // "ps_blend<b>_type<t>_igcolor<c>_igtalpha<a>.pso" (b, t 0-3; c, a 0-1),
  // "ps_mask_blend.pso", and the image filters' "ps_filter_invert.pso".
  // Null when missing or not compiling.
  GpuShader* (*createPixelShader)(const char* name);
  void (*releasePixelShader)(GpuShader* shader);
  void (*setPixelShader)(GpuShader* shader);       // null: the texture stages draw
  int (*beginScene)();
  int (*endScene)();
  // Draws primitiveCount primitives from vertices in the current FVF's layout. 0 / -1.
  int (*drawPrimitiveUP)(GpuPrimitiveType type, int primitiveCount, const void* vertices,
                         int stride);
  // Shows srcRect of the back buffer (null = whole) on dstRect of the
  // window's client area of clientWidth x clientHeight (null = at (0, 0),
  // unscaled), stretching when the sizes differ, and swaps. GPU_OK,
  // GPU_DEVICELOST or GPU_FAILED.
  int (*present)(const GpuRect* srcRect, const GpuRect* dstRect, int clientWidth,
                 int clientHeight);
  // Present waits for the vertical blank (1) or not (0).
  void (*setPresentInterval)(int one);

  void (*getStats)(GpuStats* stats);
  void (*resetStats)();

  const GpuTestHooks* test;    // null: the device has none
};

// The device in use: the null device until PlatGpuSelect chose another.
const GpuDeviceService& PlatGpu();
// Chooses the device for the next start among the backend's device entries
// (first in the backend's order): the one the user names (QV_RENDERER=<its
// name>, or QV_GL=1 for "gl"), else, unless QV_RENDERER=software, the first
// the backend tries by default; else the null device, with *reason saying
// why. Call before createDevice, with no device open. Returns 1 for a real
// device, 0 for the null one.
int PlatGpuSelect(const char** reason);
// How the start log names the device chosen by the last PlatGpuSelect (or,
// when none was, the backend's first device): "OpenGL" for the GL device.
const char* PlatGpuLogName();
// The user's choice: 1 when QV_RENDERER names one of the backend's devices
// (or QV_GL=1 and the backend has "gl"), 0 for QV_RENDERER=software, -1
// otherwise.
int PlatGpuUserChoice();
// The program's own wish (SetUseHardwareRenderer; 1 until told otherwise).
void PlatGpuSetProgramWish(int wanted);
// Whether a device will be tried: the user's choice when set, else the
// program's wish when one of the backend's devices is tried by default. A
// window made while this is 1 is made ready for the device (an OpenGL
// context, for the GL device).
int PlatGpuWanted();
// The null device (every create fails).
const GpuDeviceService* GpuNullDevice();

// ---- test hooks (GpuTestHooks of every device the backend offers) -----------------------
// Marks the device lost: testCooperativeLevel says GPU_DEVICELOST once, then
// GPU_DEVICENOTRESET, until the device is created again. The headless input
// script's "<frame> lose-device" line calls it.
void GpuForceDeviceLost();
// Lowers the maximum texture size the caps report (0 restores the device's own).
void GpuTestSetMaxTextureSize(int size);
// With 1, devices created from now on offer no DXTn formats, as a driver
// without S3TC would (0 gives them back).
void GpuTestHideCompressedFormats(int hide);
// Makes the next createDevice fail at its first step with this reason (null clears).
void GpuTestFailNextCreate(const char* reason);
