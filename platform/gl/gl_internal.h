// What the GL device's files share: the objects behind the device table's
// handles, the device record, and each file's entries. Nothing outside
// platform/gl/ includes this header.
//
// The files follow the device's seams: gl_enums.cpp turns Direct3D's state
// values into GL's, gl_surfaces.cpp holds textures and surfaces with their
// locks, gl_pipeline.cpp applies states and draws (the fixed-function
// stages become programs, gl_programs.cpp builds them), gl_present.cpp
// shows the back buffer, and gl_device.cpp creates and releases the device
// and holds its table. The calls that differ between GL forms go through
// the context's dialect (gl_dialect.h).
#pragma once
#include "platform/gl/gl_api.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl/gl_context.h"
#include "platform/gpu.h"
#include "platform/gpu/device_common.h"

// ---- programs ----------------------------------------------------------------------
struct GlProgram {
  GLuint id;
  GLint targetSize, flat, alphaTest, alphaFunc, alphaRef, tfactor;
  GLint colorStage, alphaStage, stageTexture;   // the texture-stage program only
};
// Builds a program from the built-in shader sources: the screen vertex
// program, and fs_common followed by `fragmentFile` with `defines` lines in
// front, each after the dialect's header. 0 / -1.
int GlBuildProgram(const char* fragmentFile, const std::string& defines, GlProgram* out);
void GlDeleteProgram(GlProgram* program);

// ---- objects ------------------------------------------------------------------------
struct GpuSurface {
  enum Kind { LEVEL, TARGET, DEPTH, BACK, SYSMEM } kind;
  GpuFormat format;
  int width, height;
  GLuint texture;            // LEVEL, TARGET, BACK
  int level;
  GLuint renderbuffer;       // DEPTH
  int clearPending;          // DEPTH: a clear to clearZ over clearRect waits for first use
  float clearZ;
  GpuRect clearRect;
  GLuint fbo;                // drawable surfaces, made on first use
  GpuTexture* owner;
  std::vector<uint8_t> shadow;   // lock memory in the device layout, whole surface
  int locked, lockFlags;
  GpuRect lockRect;
  unsigned device;           // the GlDev.generation its GL objects belong to
};

struct GpuTexture {
  GLuint id;
  GpuFormat format;
  GpuUsage usage;
  int width, height, levels;
  std::vector<GpuSurface*> surfaces;
  unsigned device;           // the GlDev.generation its GL objects belong to
};

struct GpuShader {
  GlProgram program;
  std::string file, defines;   // what its fixed-state variants are built from
};

// ---- the device record ------------------------------------------------------------------
struct GlDeviceRecord {
  int open;
  int lost;                  // 0 fine, 1 lost (first query), 2 ready to re-create
  GpuPresentParams params;
  GpuCaps caps;
  GpuAdapterInfo adapter;
  GpuSurface* back;
  GpuSurface* target;
  GpuSurface* depth;
  GLuint vao[3], vbo;
  GLuint samplers[GPU_MAX_STAGES];
  GlProgram stages;
  GpuShader* shader;
  // Programs built for one fixed state (shading, alpha test, texture
  // stages), by file and defines; a program id of 0 remembers a failed build.
  std::unordered_map<std::string, GlProgram> variants;
  uint32_t fvf;
  uint32_t rs[GPU_RS_COUNT];
  uint32_t tss[GPU_MAX_STAGES][GPU_TSS_COUNT];
  uint32_t samp[GPU_MAX_STAGES][GPU_SAMP_COUNT];
  GpuTexture* textures[GPU_MAX_STAGES];
  GpuViewport viewport;
  GpuRect scissor;
  int anisotropic;           // GL has anisotropic filtering
  int s3tc;
  GpuStats stats;
  std::vector<uint8_t> presentPixels;
  const PlatGlContextService* context;
  const GlDialect* dialect;  // the context's
  int swapInterval;          // as last handed to the context; -1 before the first present
  GLuint attachedDepth;      // depth renderbuffer on the target's framebuffer, ~0 unknown
  // Counts the devices made in the process. An object kept past the release
  // of its device names GL objects of a context that is gone, whose numbers
  // the next device's own objects may carry: only the device that made an
  // object deletes its GL objects.
  unsigned generation;
};
extern GlDeviceRecord GlDev;

inline int GlLost() { return GlDev.lost != 0; }
// Whether the GL objects of something made by device `generation` are the
// open device's own.
inline bool GlOwnsObjectsOf(unsigned generation) { return GlDev.open && generation == GlDev.generation; }
// 1 and *out when the format maps onto the open device's GL at all.
inline int GlLookupFormat(GpuFormat format, GlFormat* out) {
  return GlDev.dialect->lookupFormat(format, out);
}

// ---- state values (gl_enums.cpp) -----------------------------------------------------------
GLenum GlBlendFactor(uint32_t blend);
GLenum GlBlendEquation(uint32_t blendOp);
GLenum GlCompareFunc(uint32_t cmp);
GLint GlAddressMode(uint32_t address);   // BORDER as the dialect has it
GLenum GlPrimitive(GpuPrimitiveType type);

// ---- surfaces (gl_surfaces.cpp) -------------------------------------------------------------
// The surface's framebuffer, made on first use; 0 when it cannot be drawn into.
GLuint GlSurfaceFbo(GpuSurface* surface);
GpuSurface* GlNewSurface(GpuSurface::Kind kind, int width, int height, GpuFormat format);
void GlDeleteSurface(GpuSurface* surface);
// A GL texture of `levels` levels, or 0; leaves stage 0's own texture bound.
GLuint GlNewTexture(int width, int height, int levels, GpuFormat format);
GpuTexture* GlCreateTexture(int width, int height, int levels, GpuUsage usage, GpuFormat format);
void GlReleaseTexture(GpuTexture* texture);
int GlGetLevelCount(GpuTexture* texture);
GpuSurface* GlGetSurfaceLevel(GpuTexture* texture, int level);
int GlLockTexture(GpuTexture* texture, int level, GpuLockedRect* out, const GpuRect* rect,
                  int flags);
int GlUnlockTexture(GpuTexture* texture, int level);
GpuSurface* GlCreateRenderTarget(int width, int height, GpuFormat format);
GpuSurface* GlCreateDepthStencilSurface(int width, int height, GpuFormat format);
GpuSurface* GlCreateOffscreenPlainSurface(int width, int height, GpuFormat format);
GpuSurface* GlGetBackBuffer();
void GlReleaseSurface(GpuSurface* surface);
int GlGetSurfaceDesc(GpuSurface* surface, int* width, int* height, GpuFormat* format);
int GlLockSurface(GpuSurface* surface, GpuLockedRect* out, const GpuRect* rect, int flags);
int GlUnlockSurface(GpuSurface* surface);
int GlStretchRect(GpuSurface* src, const GpuRect* srcRect, GpuSurface* dst,
                  const GpuRect* dstRect, int filter);
int GlGetRenderTargetData(GpuSurface* renderTarget, GpuSurface* systemMemory);
int GlColorFill(GpuSurface* surface, const GpuRect* rect, uint32_t color);

// ---- states and drawing (gl_pipeline.cpp) --------------------------------------------------
// GL's state follows the device record: the draw target with its depth
// surface and viewport, the clip rectangle, blending, depth, rasterising
// and one stage's sampler.
void GlApplyDrawTarget();
void GlApplyClip();
void GlScissorTo(const GpuRect& rect);
void GlApplyBlend();
void GlApplyDepth();
void GlApplyRaster();
void GlApplySampler(int stage);
void GlColorOf(uint32_t argb, float out[4]);
void GlSetUpVertexArrays();
int GlSetRenderTarget(int index, GpuSurface* surface);
int GlSetDepthStencilSurface(GpuSurface* surface);
int GlSetViewport(const GpuViewport* viewport);
int GlSetScissorRect(const GpuRect* rect);
int GlClear(int count, const GpuRect* rects, int flags, uint32_t color, float z,
            uint32_t stencil);
void GlSetRenderState(GpuRenderState state, uint32_t value);
void GlSetTextureStageState(int stage, GpuTextureStageState type, uint32_t value);
void GlSetSamplerState(int stage, GpuSamplerState type, uint32_t value);
void GlSetTexture(int stage, GpuTexture* texture);
void GlSetFvf(uint32_t fvf);
GpuShader* GlCreatePixelShader(const char* name);
void GlReleasePixelShader(GpuShader* shader);
void GlSetPixelShader(GpuShader* shader);
int GlBeginScene();
int GlEndScene();
int GlDrawPrimitiveUP(GpuPrimitiveType type, int count, const void* vertices, int stride);

// ---- presentation (gl_present.cpp) ---------------------------------------------------------
int GlPresent(const GpuRect* srcRect, const GpuRect* dstRect, int clientWidth, int clientHeight);
void GlSetPresentInterval(int one);
