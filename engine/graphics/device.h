// The engine's side of the 3D device: the objects the graphics code draws
// into, the capabilities it branches on, the format chosen for every
// texture kind, and the cached state setters. Every state change goes
// through the cache: a value equal to the last one sent is skipped, and a
// real change first flushes the vertex batch (through the flush hook) so
// that vertices already collected draw with the state they were made under.
//
// The device itself is platform/gpu.h (PlatGpu()); textures, surfaces,
// locks, stretch-copies and draws are called on it directly. States go
// through the Device* setters below.
#pragma once
#include <cstdint>

#include "platform/gpu.h"

// Texture kinds 0-24 (the image loader's kinds), and the three derived rows.
constexpr int TEXKIND_SCREEN_DRAWABLE = 25;    // kind 11 or 12 by the screen depth
constexpr int TEXKIND_SCREEN_ALPHATEST = 26;   // kind 4 or 5 by the screen depth
constexpr int TEXKIND_DEPTH = 27;
constexpr int TEXKIND_COUNT = 28;

struct DeviceObjectsRecord {
  int Open;                    // the device exists (UseHardware mirrors it)
  GpuSurface* BackBuffer;      // owned by the device
  GpuSurface* SubBackBuffer;   // the persistent render target, or null (graphics code owns it)
  GpuSurface* DepthBuffer;
  int DepthWidth, DepthHeight;
  int SceneBegun;
  int Lost;                    // a lost device was seen; recovery pending
};
extern DeviceObjectsRecord DeviceObjects;

struct DeviceCapsRecord {
  int MaxTextureSize;          // min(width, height); 256 when the device says 0
  int NeedPow2;
  int Pow2Conditional;
  int SquareOnly;
  int HwSubtract;              // REVSUBTRACT blending available
  int TssTemp;
  int MaxRenderTargets;        // at most 16
  int VsAtLeast2, PsAtLeast2;
  int HwVertexProcessing;
  int BackBufferLockUsable;    // reading the back buffer directly beats a copy
  int UseShaders;              // the built-in pixel shaders were created
};
extern DeviceCapsRecord DeviceCaps;

// One format per texture kind; GPU_FMT_UNKNOWN = no usable format.
extern GpuFormat FormatTable[TEXKIND_COUNT];

// ---- start and end -----------------------------------------------------------------
// OpenGraphicsDevice / CloseGraphicsDevice are declared in graphics.h.
int SelectFormats();           // creates the device, reads caps, fills FormatTable
int CreateDepthBuffer();
int CreateBasicShaders();
int InitDeviceStates();        // fixed states; begins a scene
int ReapplyDeviceStates();     // after re-creation: resend the whole cache

// Polls the device for loss: 0 fine; 1 lost (draws do nothing until it comes
// back); 2 lost and ready to be created again (ReleaseGraphicsDevice, then
// RecoverGraphicsDevice). Sets DeviceObjects.Lost. 0 with no device open.
int PollDeviceLost();

// ---- draw state ----------------------------------------------------------------------
// Flag bits of ApplyDrawState.
enum DrawStateFlags {
  DSF_TRANS = 0x1, DSF_IMAGE = 0x2, DSF_GOURAUD = 0x8, DSF_VERTEX_COLOR = 0x20,
  DSF_VERTEX_ALPHA = 0x40, DSF_FOG = 0x80, DSF_KEEP_BLEND = 0x100, DSF_LIGHTING = 0x200,
  DSF_SPECULAR = 0x400, DSF_DEPTH_3D = 0x800, DSF_ADDRESS_FROM_SETTINGS = 0x1000,
  DSF_KEEP_SHADERS = 0x2000, DSF_CULL_FROM_SETTINGS = 0x4000, DSF_ALPHA_CHANNEL = 0x8000,
  DSF_ALPHA_TEST = 0x10000, DSF_BLEND_3D = 0x20000,
  DSF_BLEND_IMAGE = 0x40000,   // weighed by the blend image on stage 1 (second texture coordinates)
};
// Turns DrawState (blend mode and parameter, brightness, filter mode) plus
// the texture (null = untextured) and flags into device states, binds the
// texture to stage 0 and sets the FVF (0x44 untextured, 0x144 textured).
// Skips everything when neither the texture, the flags nor the draw state
// changed since the last call.
void ApplyDrawState(GpuTexture* texture, int flags);
// The draw state changed (SetBlendMode, SetDrawBright, SetDrawMode, ...):
// the next ApplyDrawState applies it again.
void MarkDeviceStateDirty();
// The batch's source alpha and the blend variant of a mode (0 plain,
// 1 multiply-alpha, 2 complement, 3 colour x4), for callers that build vertices.
int BlendModeVariant(int blendMode);

// Begin/end scene guarded by DeviceObjects.SceneBegun. Beginning forgets the
// last ApplyDrawState arguments so the next draw applies its state again.
void BeginSceneIfNeeded();
void EndSceneIfBegun();

// Called before any state change that really changes something, and before
// a scene ends: the graphics code's vertex-batch flush. Null: none.
void SetDeviceFlushHook(void (*flush)());
// Runs the flush hook now.
void FlushDeviceBatch();
// The device-owned objects ApplyDrawState binds: the white 8x8 texture of the
// x4 variant and the built-in pixel shaders (null entries: none).
void SetDeviceBuiltinObjects(GpuTexture* white, GpuShader* const noneTex[4],
                             GpuShader* const blend[4][4][2][2]);

// ---- cached setters ----------------------------------------------------------------------
void DeviceSetRenderState(GpuRenderState state, uint32_t value);
void DeviceSetTextureStageState(int stage, GpuTextureStageState type, uint32_t value);
void DeviceSetSamplerState(int stage, GpuSamplerState type, uint32_t value);
void DeviceSetTexture(int stage, GpuTexture* texture);
void DeviceSetPixelShader(GpuShader* shader);
void DeviceSetFVF(uint32_t fvf);
void DeviceSetViewport(const GpuViewport& viewport);
void DeviceSetScissorRect(const GpuRect& rect);
void DeviceSetRenderTarget(GpuSurface* surface);   // index 0
// Filters of the first max(4, stages in use) sampler stages for a draw mode
// (0 nearest, 1 bilinear, 2 anisotropic); other values change nothing.
void DeviceSetDrawModeFilters(int drawMode, int maxAnisotropy);
// Forgets every cached value (device released): nothing is skipped until set again.
void ResetDeviceStateCache();
// Release a device object. The device unbinds what it releases (a released
// render target leaves the back buffer bound) and a later object may get the
// same address, so the cache first forgets every entry naming it. Null: nothing.
void DeviceReleaseTexture(GpuTexture* texture);
void DeviceReleaseSurface(GpuSurface* surface);
void DeviceReleasePixelShader(GpuShader* shader);
