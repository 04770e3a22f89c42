// The device state cache: the last value sent for every state the engine
// uses. A setter whose value equals the cached one does nothing; a real
// change flushes the vertex batch first, then reaches the device.
#include <cstring>

#include "engine/graphics/device.h"

DeviceObjectsRecord DeviceObjects;
DeviceCapsRecord DeviceCaps;
GpuFormat FormatTable[TEXKIND_COUNT];

namespace {

struct StateCacheRecord {
  uint32_t renderState[GPU_RS_COUNT];
  uint8_t renderStateKnown[GPU_RS_COUNT];
  uint32_t stageState[GPU_MAX_STAGES][GPU_TSS_COUNT];
  uint8_t stageStateKnown[GPU_MAX_STAGES][GPU_TSS_COUNT];
  uint32_t samplerState[GPU_MAX_STAGES][GPU_SAMP_COUNT];
  uint8_t samplerStateKnown[GPU_MAX_STAGES][GPU_SAMP_COUNT];
  GpuTexture* texture[GPU_MAX_STAGES];
  int textureKnown[GPU_MAX_STAGES];
  GpuShader* shader;
  int shaderKnown;
  uint32_t fvf;
  int fvfKnown;
  GpuViewport viewport;
  int viewportKnown;
  GpuRect scissor;
  int scissorKnown;
  GpuSurface* target;
  int targetKnown;
  int force;                 // resend even equal values (re-applying after a reset)
};
StateCacheRecord Cache;
void (*FlushHook)() = nullptr;

}  // namespace

void FlushDeviceBatch() {
  if (FlushHook) FlushHook();
}

void SetDeviceFlushHook(void (*flush)()) { FlushHook = flush; }

void ResetDeviceStateCache() { std::memset(&Cache, 0, sizeof Cache); }

namespace {

// The device resets the viewport (and the scissor rectangle) to the whole
// target whenever the render target changes: the cached ones no longer
// describe it, so the next setter must reach the device even with the same
// rectangle.
void ForgetViewport() {
  Cache.viewportKnown = 0;
  Cache.scissorKnown = 0;
}

// A released render target leaves the back buffer bound.
void ForgetTarget() {
  Cache.targetKnown = 0;
  ForgetViewport();
}

}  // namespace

void DeviceSetRenderState(GpuRenderState state, uint32_t value) {
  if (state < 0 || state >= GPU_RS_COUNT) return;
  if (!Cache.force && Cache.renderStateKnown[state] && Cache.renderState[state] == value) return;
  FlushDeviceBatch();
  Cache.renderState[state] = value;
  Cache.renderStateKnown[state] = 1;
  PlatGpu().setRenderState(state, value);
}

void DeviceSetTextureStageState(int stage, GpuTextureStageState type, uint32_t value) {
  if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPU_TSS_COUNT) return;
  if (!Cache.force && Cache.stageStateKnown[stage][type] && Cache.stageState[stage][type] == value)
    return;
  FlushDeviceBatch();
  Cache.stageState[stage][type] = value;
  Cache.stageStateKnown[stage][type] = 1;
  PlatGpu().setTextureStageState(stage, type, value);
}

void DeviceSetSamplerState(int stage, GpuSamplerState type, uint32_t value) {
  if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPU_SAMP_COUNT) return;
  if (!Cache.force && Cache.samplerStateKnown[stage][type] &&
      Cache.samplerState[stage][type] == value)
    return;
  FlushDeviceBatch();
  Cache.samplerState[stage][type] = value;
  Cache.samplerStateKnown[stage][type] = 1;
  PlatGpu().setSamplerState(stage, type, value);
}

void DeviceSetTexture(int stage, GpuTexture* texture) {
  if (stage < 0 || stage >= GPU_MAX_STAGES) return;
  if (!Cache.force && Cache.textureKnown[stage] && Cache.texture[stage] == texture) return;
  FlushDeviceBatch();
  Cache.texture[stage] = texture;
  Cache.textureKnown[stage] = 1;
  PlatGpu().setTexture(stage, texture);
}

void DeviceSetPixelShader(GpuShader* shader) {
  if (!Cache.force && Cache.shaderKnown && Cache.shader == shader) return;
  FlushDeviceBatch();
  Cache.shader = shader;
  Cache.shaderKnown = 1;
  PlatGpu().setPixelShader(shader);
}

void DeviceSetFVF(uint32_t fvf) {
  if (!Cache.force && Cache.fvfKnown && Cache.fvf == fvf) return;
  FlushDeviceBatch();
  Cache.fvf = fvf;
  Cache.fvfKnown = 1;
  PlatGpu().setFVF(fvf);
}

void DeviceSetViewport(const GpuViewport& viewport) {
  if (!Cache.force && Cache.viewportKnown &&
      std::memcmp(&Cache.viewport, &viewport, sizeof viewport) == 0)
    return;
  FlushDeviceBatch();
  Cache.viewport = viewport;
  Cache.viewportKnown = 1;
  PlatGpu().setViewport(&viewport);
}

void DeviceSetScissorRect(const GpuRect& rect) {
  if (!Cache.force && Cache.scissorKnown && std::memcmp(&Cache.scissor, &rect, sizeof rect) == 0)
    return;
  FlushDeviceBatch();
  Cache.scissor = rect;
  Cache.scissorKnown = 1;
  PlatGpu().setScissorRect(&rect);
}

void DeviceSetRenderTarget(GpuSurface* surface) {
  if (!Cache.force && Cache.targetKnown && Cache.target == surface) return;
  FlushDeviceBatch();
  Cache.target = surface;
  Cache.targetKnown = 1;
  PlatGpu().setRenderTarget(0, surface);
  ForgetViewport();
}

void DeviceReleaseTexture(GpuTexture* texture) {
  if (!texture) return;
  for (int s = 0; s < GPU_MAX_STAGES; ++s)
    if (Cache.texture[s] == texture) Cache.textureKnown[s] = 0;
  // One of its level surfaces may be the render target.
  ForgetTarget();
  PlatGpu().releaseTexture(texture);
}

void DeviceReleaseSurface(GpuSurface* surface) {
  if (!surface) return;
  if (Cache.targetKnown && Cache.target == surface) ForgetTarget();
  PlatGpu().releaseSurface(surface);
}

void DeviceReleasePixelShader(GpuShader* shader) {
  if (!shader) return;
  if (Cache.shaderKnown && Cache.shader == shader) Cache.shaderKnown = 0;
  PlatGpu().releasePixelShader(shader);
}

// Sends every known cached value again, as it stands.
int ReapplyDeviceStates() {
  Cache.force = 1;
  for (int s = 0; s < GPU_RS_COUNT; ++s)
    if (Cache.renderStateKnown[s])
      DeviceSetRenderState(static_cast<GpuRenderState>(s), Cache.renderState[s]);
  for (int st = 0; st < GPU_MAX_STAGES; ++st) {
    for (int t = 0; t < GPU_TSS_COUNT; ++t)
      if (Cache.stageStateKnown[st][t])
        DeviceSetTextureStageState(st, static_cast<GpuTextureStageState>(t),
                                   Cache.stageState[st][t]);
    for (int t = 0; t < GPU_SAMP_COUNT; ++t)
      if (Cache.samplerStateKnown[st][t])
        DeviceSetSamplerState(st, static_cast<GpuSamplerState>(t), Cache.samplerState[st][t]);
    if (Cache.textureKnown[st]) DeviceSetTexture(st, Cache.texture[st]);
  }
  if (Cache.shaderKnown) DeviceSetPixelShader(Cache.shader);
  if (Cache.fvfKnown) DeviceSetFVF(Cache.fvf);
  // Setting the target forgets the viewport and scissor: send them after it.
  const int viewportKnown = Cache.viewportKnown, scissorKnown = Cache.scissorKnown;
  if (Cache.targetKnown) DeviceSetRenderTarget(Cache.target);
  if (viewportKnown) DeviceSetViewport(Cache.viewport);
  if (scissorKnown) DeviceSetScissorRect(Cache.scissor);
  Cache.force = 0;
  return 0;
}
