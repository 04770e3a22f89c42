// The GL device's creation and release, its capabilities and formats,
// and its table. The device runs on the context of the backend whose entry
// chose it (GlDeviceOn) and speaks that context's dialect.
#include <cstdio>
#include <cstring>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_internal.h"

// The one device record the whole GL device reads and writes; CreateDevice and ReleaseDevice
// rebuild it from scratch but carry its generation over.
GlDeviceRecord GlDev;

namespace {

// Set by GlDeviceOn and read only at CreateDevice, so the last GlDeviceOn before a create decides
// which context the device gets.
const PlatGlContextService* NextContext = nullptr;   // the context the next create uses
// Test hook: when above zero, GetCaps reports no texture side larger than this.
int ForcedMaxTextureSize = 0;
// Test hook read at the next CreateDevice, so changing it affects only devices created afterwards.
int HideCompressedFormats = 0;
// Test hook: one CreateDevice fails with this text as its failed step, then it is cleared so the
// following create runs normally.
const char* FailNextCreate = nullptr;

void ReleaseDevice();

// Makes a 4 x 4 single-level texture of the format; for a render target it also attaches it to a
// throwaway framebuffer and checks completeness. Framebuffer 0 is bound afterwards, whatever was
// bound before.
int ProbeTexture(GpuFormat format, int renderTarget) {
  GLuint id = GlNewTexture(4, 4, 1, format);
  if (!id) return 0;
  int ok = 1;
  if (renderTarget) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
  }
  glDeleteTextures(1, &id);
  return ok;
}

int GetAdapterInfo(GpuAdapterInfo* info) {
  if (!GlDev.open) return -1;
  *info = GlDev.adapter;
  return 0;
}

// The order matters: the context is created first, then every failure before the record is filled
// destroys it directly, and every failure after goes through ReleaseDevice, which deletes the GL
// objects made so far and then destroys the context.
int CreateDevice(const GpuPresentParams* params, const char** failedStep) {
  const char* ignored;
  // Lets callers pass a null failedStep; messages then land in a local and are dropped.
  if (!failedStep) failedStep = &ignored;
  if (GlDev.open) ReleaseDevice();
  if (FailNextCreate) {
    *failedStep = FailNextCreate;
    FailNextCreate = nullptr;
    return -1;
  }
  if (!params || params->backBufferWidth <= 0 || params->backBufferHeight <= 0) {
    *failedStep = "bad present parameters";
    return -1;
  }
  const PlatGlContextService* context = NextContext;
  if (!context) {
    *failedStep = "no OpenGL context on this backend";
    return -1;
  }
  if (context->create(params->window, failedStep) != 0) return -1;
  const GlDialect* dialect = context->dialect;
  if (GlContextVersion() < dialect->minVersion) {
    *failedStep = dialect->tooOld;
    context->destroy();
    return -1;
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // A CPU rasteriser is refused unless PlatGpuUserChoice reports a non-negative choice.
  if (PlatGpuUserChoice() < 0 && GlIsSoftwareRasterizer(renderer)) {
    *failedStep = "OpenGL draws on the CPU here (no GPU driver); QV_RENDERER=gl forces it";
    context->destroy();
    return -1;
  }
  // The generation is read before the record is cleared, e.g. 3 becomes 4 on the new record.
  const unsigned generation = GlDev.generation + 1;
  GlDev = GlDeviceRecord{};
  GlDev.generation = generation;
  GlDev.params = *params;
  GlDev.open = 1;
  GlDev.context = context;
  GlDev.dialect = dialect;
  GlDev.swapInterval = -1;
  GlDev.anisotropic = GlHasExtension("GL_ARB_texture_filter_anisotropic") ||
                    GlHasExtension("GL_EXT_texture_filter_anisotropic");
  GlDev.s3tc = !HideCompressedFormats && GlHasExtension("GL_EXT_texture_compression_s3tc");
  std::snprintf(GlDev.adapter.driver, sizeof GlDev.adapter.driver, "OpenGL %s",
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  std::snprintf(GlDev.adapter.description, sizeof GlDev.adapter.description, "%s",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  GlDev.adapter.desktopFormat = GPU_FMT_X8R8G8B8;

  if (GlBuildProgram("fs_stages.glsl", "", &GlDev.stages) != 0) {
    *failedStep = "the texture-stage program does not build";
    ReleaseDevice();
    return -1;
  }
  GLuint backTex = GlNewTexture(params->backBufferWidth, params->backBufferHeight, 1,
                              params->backBufferFormat);
  if (!backTex) {
    *failedStep = "no back buffer of that format";
    ReleaseDevice();
    return -1;
  }
  GlDev.back = GlNewSurface(GpuSurface::BACK, params->backBufferWidth, params->backBufferHeight,
                        params->backBufferFormat);
  GlDev.back->texture = backTex;
  if (!GlSurfaceFbo(GlDev.back)) {
    *failedStep = "the back buffer cannot be drawn into";
    ReleaseDevice();
    return -1;
  }
  GlSetUpVertexArrays();
  // Direct3D's own defaults for the states the engine reads back.
  GpuStateBlock defaults;
  GpuDefaultStates(&defaults);
  std::memcpy(GlDev.rs, defaults.rs, sizeof GlDev.rs);
  std::memcpy(GlDev.tss, defaults.tss, sizeof GlDev.tss);
  std::memcpy(GlDev.samp, defaults.samp, sizeof GlDev.samp);
  // One sampler object per stage, bound to the texture unit of the same number after its states
  // are applied.
  glGenSamplers(GPU_MAX_STAGES, GlDev.samplers);
  for (int s = 0; s < GPU_MAX_STAGES; ++s) {
    GlApplySampler(s);
    glBindSampler(s, GlDev.samplers[s]);
  }
  dialect->firstVertexProvokes();
  // A 16-bit target takes colours by rounding, as the software renderer
  // stores them; dithering would scatter them by a step.
  glDisable(GL_DITHER);
  // Rows are copied tightly packed both ways, so widths that are not multiples of 4 bytes need no
  // padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GlDev.target = GlDev.back;
  GlDev.viewport = {0, 0, params->backBufferWidth, params->backBufferHeight, 0.0f, 1.0f};
  GlApplyDrawTarget();
  GlApplyClip();
  GlApplyBlend();
  GlApplyDepth();
  GlApplyRaster();

  // Texture size and draw-buffer count come from the driver; the remaining caps are fixed by the
  // device.
  GLint maxTex = 0, maxRt = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxRt);
  GpuCaps& c = GlDev.caps;
  c.maxTextureWidth = c.maxTextureHeight = maxTex;
  c.textureCaps = 0;
  c.primitiveMiscCaps = GPU_PMISCCAPS_BLENDOP | GPU_PMISCCAPS_TSSARGTEMP;
  c.maxPrimitiveCount = 0xFFFFF;
  c.maxVertexIndex = 0xFFFFFF;
  c.numSimultaneousRTs = maxRt;
  c.vertexShaderVersion = 0xFFFE0300u;
  c.pixelShaderVersion = 0xFFFF0300u;
  GLfloat aniso = 1.0f;
  // Without the anisotropic extension the maximum stays 1.
  if (GlDev.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
  c.maxAnisotropy = static_cast<int>(aniso);
  return 0;
}

// Does nothing when no device is open, so it is safe to call from failed creates and from
// CreateDevice before a new device.
void ReleaseDevice() {
  if (!GlDev.open) return;
  GlDeleteProgram(&GlDev.stages);
  for (auto& v : GlDev.variants) GlDeleteProgram(&v.second);
  GlDev.variants.clear();
  GlDeleteSurface(GlDev.back);
  if (GlDev.vbo) glDeleteBuffers(1, &GlDev.vbo);
  if (GlDev.vao[0]) glDeleteVertexArrays(3, GlDev.vao);
  if (GlDev.samplers[0]) glDeleteSamplers(GPU_MAX_STAGES, GlDev.samplers);
  const PlatGlContextService* context = GlDev.context;
  const unsigned generation = GlDev.generation;
  GlDev = GlDeviceRecord{};
  GlDev.generation = generation;   // still counting for the next device
  context->destroy();   // after every GL object: deleting one needs the context
}

// Clamps only downwards: with the forced size at 2048 a reported 8192 becomes 2048, while 1024
// stays 1024.
int GetCaps(GpuCaps* caps) {
  if (!GlDev.open) return -1;
  *caps = GlDev.caps;
  if (ForcedMaxTextureSize > 0) {
    if (caps->maxTextureWidth > ForcedMaxTextureSize) caps->maxTextureWidth = ForcedMaxTextureSize;
    if (caps->maxTextureHeight > ForcedMaxTextureSize)
      caps->maxTextureHeight = ForcedMaxTextureSize;
  }
  return 0;
}

// Depth formats pass only for depth-stencil use and fail every other use; compressed formats fail
// as render targets; everything else is settled by actually making a texture.
int CheckFormat(GpuFormat, GpuUsage usage, GpuFormat format) {
  if (!GlDev.open) return 0;
  GlFormat f;
  if (!GlLookupFormat(format, &f)) return 0;
  if (usage == GPU_USAGE_DEPTHSTENCIL) return f.depth;
  if (f.depth) return 0;
  if (usage == GPU_USAGE_RENDERTARGET && f.compressed) return 0;
  return ProbeTexture(format, usage == GPU_USAGE_RENDERTARGET);
}

// A loss is reported once as lost, after which the same state reports not-reset until CreateDevice
// clears the record; e.g. MarkLost, then GPU_DEVICELOST, then GPU_DEVICENOTRESET on every later
// call.
int TestCooperativeLevel() {
  if (!GlDev.open) return GPU_DEVICELOST;
  if (GlDev.lost == 1) {
    GlDev.lost = 2;
    return GPU_DEVICELOST;
  }
  return GlDev.lost == 2 ? GPU_DEVICENOTRESET : GPU_OK;
}

// Statistics are kept on the record, so they are zeroed whenever a device is created or released.
void GetStats(GpuStats* stats) { *stats = GlDev.stats; }
void ResetStats() { GlDev.stats = GpuStats{}; }

// Marking a closed device does nothing, since TestCooperativeLevel already reports it as lost.
void MarkLost() {
  if (GlDev.open) GlDev.lost = 1;
}
void SetForcedMaxTextureSize(int size) { ForcedMaxTextureSize = size > 0 ? size : 0; }
void SetHideCompressedFormats(int hide) { HideCompressedFormats = hide ? 1 : 0; }
void SetFailNextCreate(const char* reason) { FailNextCreate = reason; }

const GpuTestHooks kTestHooks = {MarkLost, SetForcedMaxTextureSize, SetHideCompressedFormats,
                                 SetFailNextCreate};

// Positional initialisation: the entries must stay in the order of the GpuDeviceService fields.
const GpuDeviceService kGlDevice = {
    "gl",
    GetAdapterInfo,
    CreateDevice,
    ReleaseDevice,
    GetCaps,
    CheckFormat,
    TestCooperativeLevel,
    GlCreateTexture,
    GlReleaseTexture,
    GlGetLevelCount,
    GlGetSurfaceLevel,
    GlLockTexture,
    GlUnlockTexture,
    GlCreateRenderTarget,
    GlCreateDepthStencilSurface,
    GlCreateOffscreenPlainSurface,
    GlGetBackBuffer,
    GlReleaseSurface,
    GlGetSurfaceDesc,
    GlLockSurface,
    GlUnlockSurface,
    GlStretchRect,
    GlGetRenderTargetData,
    GlColorFill,
    GlSetRenderTarget,
    GlSetDepthStencilSurface,
    GlSetViewport,
    GlSetScissorRect,
    GlClear,
    GlSetRenderState,
    GlSetTextureStageState,
    GlSetSamplerState,
    GlSetTexture,
    GlSetFvf,
    GlCreatePixelShader,
    GlReleasePixelShader,
    GlSetPixelShader,
    GlBeginScene,
    GlEndScene,
    GlDrawPrimitiveUP,
    GlPresent,
    GlSetPresentInterval,
    GetStats,
    ResetStats,
    &kTestHooks,
};

}  // namespace

// Returns the same table for every context; only the context remembered for the next create
// changes.
const GpuDeviceService* GlDeviceOn(const PlatGlContextService* context) {
  NextContext = context;
  return &kGlDevice;
}

// Matches by substring anywhere in the renderer string, case sensitive; a null string counts as a
// GPU.
int GlIsSoftwareRasterizer(const char* renderer) {
  static const char* const kCpuRenderers[] = {"llvmpipe", "softpipe", "Software Rasterizer",
                                              "SWR", "swrast"};
  if (!renderer) return 0;
  for (const char* name : kCpuRenderers)
    if (std::strstr(renderer, name)) return 1;
  return 0;
}
