// The null device: nothing can be created, so the engine keeps the
// software renderer. In use until a device is chosen, when
// QV_RENDERER=software, and when the backend offers no device or none is tried.
#include "platform/gpu.h"

namespace {

// Every query and operation fails: a status slot returns -1 and an object slot returns null, so
// nothing the engine asks for ever exists.
int NoAdapter(GpuAdapterInfo*) { return -1; }
// failedStep is optional. When given, it receives the text that explains why no device was
// created.
int NoCreate(const GpuPresentParams*, const char** failedStep) {
  if (failedStep) *failedStep = "no 3D device on this backend";
  return -1;
}
void NoRelease() {}
int NoCaps(GpuCaps*) { return -1; }
// 0 answers that the format is not supported for the asked usage.
int NoFormat(GpuFormat, GpuUsage, GpuFormat) { return 0; }
// Answers GPU_DEVICELOST, so the device's state never reads as ready.
int NoLevel() { return GPU_DEVICELOST; }
GpuTexture* NoTexture(int, int, int, GpuUsage, GpuFormat) { return nullptr; }
// Releases do nothing, since no object was ever handed out.
void NoReleaseTexture(GpuTexture*) {}
// A texture has no levels and no surfaces.
int NoLevelCount(GpuTexture*) { return 0; }
GpuSurface* NoSurfaceLevel(GpuTexture*, int) { return nullptr; }
int NoLockTexture(GpuTexture*, int, GpuLockedRect*, const GpuRect*, int) { return -1; }
int NoUnlockTexture(GpuTexture*, int) { return -1; }
GpuSurface* NoSurface(int, int, GpuFormat) { return nullptr; }
GpuSurface* NoBackBuffer() { return nullptr; }
void NoReleaseSurface(GpuSurface*) {}
int NoDesc(GpuSurface*, int*, int*, GpuFormat*) { return -1; }
int NoLockSurface(GpuSurface*, GpuLockedRect*, const GpuRect*, int) { return -1; }
int NoUnlockSurface(GpuSurface*) { return -1; }
int NoStretch(GpuSurface*, const GpuRect*, GpuSurface*, const GpuRect*, int) { return -1; }
int NoReadBack(GpuSurface*, GpuSurface*) { return -1; }
int NoFill(GpuSurface*, const GpuRect*, uint32_t) { return -1; }
int NoTarget(int, GpuSurface*) { return -1; }
int NoDepth(GpuSurface*) { return -1; }
int NoViewport(const GpuViewport*) { return -1; }
int NoScissor(const GpuRect*) { return -1; }
int NoClear(int, const GpuRect*, int, uint32_t, float, uint32_t) { return -1; }
// State setters have no result and are ignored.
void NoRenderState(GpuRenderState, uint32_t) {}
void NoStageState(int, GpuTextureStageState, uint32_t) {}
void NoSamplerState(int, GpuSamplerState, uint32_t) {}
void NoSetTexture(int, GpuTexture*) {}
void NoFvf(uint32_t) {}
GpuShader* NoShader(const char*) { return nullptr; }
void NoReleaseShader(GpuShader*) {}
void NoSetShader(GpuShader*) {}
int NoScene() { return -1; }
int NoDraw(GpuPrimitiveType, int, const void*, int) { return -1; }
// A present reports the device lost, the same answer as the state query.
int NoPresent(const GpuRect*, const GpuRect*, int, int) { return GPU_DEVICELOST; }
void NoInterval(int) {}
// The stats come back zeroed, so a reader sees no activity.
void NoStats(GpuStats* stats) { *stats = GpuStats{}; }
void NoResetStats() {}

// A positional initialiser, so its order must follow GpuDeviceService's fields. NoSurface fills
// three consecutive slots and NoScene two, because those operations share a signature.
const GpuDeviceService kNullDevice = {
    "none",          NoAdapter,       NoCreate,        NoRelease,      NoCaps,
    NoFormat,        NoLevel,         NoTexture,       NoReleaseTexture, NoLevelCount,
    NoSurfaceLevel,  NoLockTexture,   NoUnlockTexture, NoSurface,      NoSurface,
    NoSurface,       NoBackBuffer,    NoReleaseSurface, NoDesc,        NoLockSurface,
    NoUnlockSurface, NoStretch,       NoReadBack,      NoFill,         NoTarget,
    NoDepth,         NoViewport,      NoScissor,       NoClear,        NoRenderState,
    NoStageState,    NoSamplerState,  NoSetTexture,    NoFvf,          NoShader,
    NoReleaseShader, NoSetShader,     NoScene,         NoScene,        NoDraw,
    NoPresent,       NoInterval,      NoStats,         NoResetStats,    nullptr,
};

}  // namespace

// Returns the same static table on every call, so the pointer stays valid for the whole program.
const GpuDeviceService* GpuNullDevice() { return &kNullDevice; }
