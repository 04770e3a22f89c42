// The device layer's start and end: the vertical-blank object, the 3D
// device when one can be made (formats, caps, depth buffer, built-in
// shaders, fixed states), and the software renderer when not. Every step
// that fails is logged and the start goes on with the software renderer.
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/graphics/device.h"
#include "engine/graphics/hwfilter.h"
#include "engine/graphics/hwscreen.h"
#include "engine/graphics/shader_archive.h"
#include "engine/graphics/graphics.h"
#include "engine/soft/memimg.h"
#include "platform/clock.h"
#include "platform/present.h"
#include "platform/system.h"

namespace {

// Start-up state kept across OpenGraphicsDevice, CloseGraphicsDevice and the release and recover
// pair. The shader and texture pointers here are owned by this file and are released in
// ReleaseDeviceObjects.
struct DeviceStartRecord {
  // Set in OpenGraphicsDevice only after ChangeDisplayMode succeeds, and cleared when
  // CloseGraphicsDevice restores the desktop mode.
  int DisplayModeChanged;    // the software renderer changed the display mode
  // Set by ReleaseGraphicsDevice, then read and cleared by RecoverGraphicsDevice, which falls back
  // to software only when this was 1.
  int ReleasedHardware;      // the released device was the renderer
  GpuTexture* WhiteTexture;
  // Untextured shaders, indexed by blend variant 0-3.
  GpuShader* NoneTex[4];
  // 64 shaders indexed [blend kind][variant][igcolor][igtalpha], matching the file names built in
  // CreateBasicShaders.
  GpuShader* Blend[4][4][2][2];
  GpuShader* MaskBlend;
};
DeviceStartRecord Start;

// One row of the format table: candidates in order, the line logged for
// the winner, the line logged when none fits, and whether that ends the start.
struct FormatRow {
  // Index into FormatTable that the winning format is written to.
  int kind;
  // Tried in order. N entries are skipped, so shorter lists are padded with N.
  GpuFormat candidates[4];
  const char* found;
  const char* missing;
  // Nonzero means a row with no fitting format makes FillFormatTable return -1, and the hardware
  // start fails.
  int fatal;
};

constexpr GpuFormat N = GPU_FMT_UNKNOWN;
const FormatRow kFormatRows[] = {
    {0, {GPU_FMT_R5G6B5, GPU_FMT_X1R5G5B5, N, N}, "16bit カラーフォーマットは %s です",
     "使用できる 16bit カラーフォーマットが見つかりませんでした\n", 1},
    {1, {GPU_FMT_X8R8G8B8, N, N, N}, "32bit カラーフォーマットは %s です", nullptr, 0},
    {2, {GPU_FMT_A4R4G4B4, GPU_FMT_A8R8G8B8, N, N}, "アルファ付き 16bit カラーフォーマットは %s です",
     "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n", 1},
    {3, {GPU_FMT_A8R8G8B8, GPU_FMT_A4R4G4B4, N, N}, "アルファ付き 32bit カラーフォーマットは %s です",
     "使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n", 1},
    {4, {GPU_FMT_A1R5G5B5, GPU_FMT_A8R8G8B8, GPU_FMT_A4R4G4B4, N},
     "アルファテスト用 16bit カラーフォーマットは %s です",
     "使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n", 1},
    {5, {GPU_FMT_A8R8G8B8, GPU_FMT_A1R5G5B5, GPU_FMT_A4R4G4B4, N},
     "アルファテスト用 32bit カラーフォーマットは %s です",
     "使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n", 1},
    // 11 is filled separately (its first candidates follow the back buffer).
    {12, {GPU_FMT_X8R8G8B8, GPU_FMT_R5G6B5, GPU_FMT_X1R5G5B5, N},
     "描画用 32bit カラーフォーマットは %s です",
     "使用できる描画用 32bit カラーフォーマットがありませんでした\n", 0},
    {13, {GPU_FMT_A8R8G8B8, GPU_FMT_A4R4G4B4, N, N},
     "描画用アルファ付き 32bit カラーフォーマットは %s です",
     "使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n", 0},
    {14, {GPU_FMT_A16B16G16R16, N, N, N}, "描画用ABGR整数16ビット型カラーフォーマットは %s です",
     "使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n", 0},
    {15, {GPU_FMT_A16B16G16R16F, N, N, N},
     "描画用ABGR浮動小数点16ビット型カラーフォーマットは %s です",
     "使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", 0},
    {16, {GPU_FMT_A32B32G32R32F, GPU_FMT_A16B16G16R16F, N, N},
     "描画用ABGR浮動小数点32ビット型カラーフォーマットは %s です",
     "使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", 0},
    {17, {GPU_FMT_L8, GPU_FMT_A8L8, GPU_FMT_A8R8G8B8, N},
     "描画用１チャンネル整数8ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", 0},
    {18, {GPU_FMT_L16, GPU_FMT_G16R16, GPU_FMT_A16B16G16R16, N},
     "描画用１チャンネル整数16ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", 0},
    {19, {GPU_FMT_R16F, GPU_FMT_G16R16F, GPU_FMT_A16B16G16R16F, GPU_FMT_A32B32G32R32F},
     "描画用１チャンネル浮動小数点16ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", 0},
    {20, {GPU_FMT_R32F, GPU_FMT_G32R32F, GPU_FMT_A32B32G32R32F, GPU_FMT_A16B16G16R16F},
     "描画用１チャンネル浮動小数点32ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", 0},
    {21, {GPU_FMT_V8U8, GPU_FMT_A8B8G8R8, N, N},
     "描画用２チャンネル整数8ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", 0},
    {22, {GPU_FMT_G16R16, GPU_FMT_A16B16G16R16, N, N},
     "描画用２チャンネル整数16ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", 0},
    {23, {GPU_FMT_G16R16F, GPU_FMT_A16B16G16R16F, GPU_FMT_A32B32G32R32F, N},
     "描画用２チャンネル浮動小数点16ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", 0},
    {24, {GPU_FMT_G32R32F, GPU_FMT_A32B32G32R32F, GPU_FMT_A16B16G16R16F, N},
     "描画用２チャンネル浮動小数点32ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", 0},
};

// Each compressed format is tested on its own. When it is refused, the kind copies the format
// already chosen for fallbackKind (4 or 3), so those kinds must be filled before these rows run.
struct DxtRow { int kind; GpuFormat format; const char* line; const char* name; int fallbackKind; };
const DxtRow kDxtRows[] = {
    {6, GPU_FMT_DXT1, "ＤＸＴ１テクスチャフォーマットは%s", "D3DFMT_DXT1 です", 4},
    {7, GPU_FMT_DXT2, "ＤＸＴ２テクスチャフォーマットは%s", "D3DFMT_DXT2 です", 3},
    {8, GPU_FMT_DXT3, "ＤＸＴ３テクスチャフォーマットは%s", "D3DFMT_DXT3 です", 3},
    {9, GPU_FMT_DXT4, "ＤＸＴ４テクスチャフォーマットは%s", "D3DFMT_DXT4 です", 3},
    {10, GPU_FMT_DXT5, "ＤＸＴ５テクスチャフォーマットは%s", "D3DFMT_DXT5 です", 3},
};

// The format the back buffer was created with. SelectFormats sets it before any format check,
// because FirstAccepted tests every candidate against it.
GpuFormat BackBufferFormat = GPU_FMT_X8R8G8B8;

// Returns the first non-N candidate the device accepts for the usage, or N when none is accepted.
// For example, {A4R4G4B4, A8R8G8B8} with only A8R8G8B8 accepted gives A8R8G8B8.
GpuFormat FirstAccepted(GpuUsage usage, const GpuFormat* candidates, int count) {
  for (int i = 0; i < count; ++i)
    if (candidates[i] != N && PlatGpu().checkFormat(BackBufferFormat, usage, candidates[i]))
      return candidates[i];
  return N;
}

// Returns -1 when the depth format or a row marked fatal has no candidate, and 0 otherwise. Rows
// run in table order, so kinds 3 and 4 exist before the DXT fallbacks read them, and kind 11 is
// filled just before kind 12.
int FillFormatTable() {
  static const GpuFormat depth[] = {GPU_FMT_D16, GPU_FMT_D24X8, GPU_FMT_D32};
  // Depth comes first: without a depth format no depth buffer can be created, so the start ends
  // here.
  FormatTable[TEXKIND_DEPTH] = FirstAccepted(GPU_USAGE_DEPTHSTENCIL, depth, 3);
  if (FormatTable[TEXKIND_DEPTH] == N) {
    LogWrite("使用できる Zバッファフォーマットが見つかりませんでした\n");
    return -1;
  }
  LogFormat("Ｚバッファのフォーマットは %s です", GpuFormatName(FormatTable[TEXKIND_DEPTH]));
  for (const FormatRow& row : kFormatRows) {
    // Kind 11 is slotted in as the loop reaches kind 12, which keeps the render-target kinds
    // filled in ascending order.
    if (row.kind == 12) {
      // Kind 11: the back buffer's own 16-bit format first.
      const GpuFormat other =
          BackBufferFormat == GPU_FMT_X1R5G5B5 ? GPU_FMT_R5G6B5 : GPU_FMT_X1R5G5B5;
      const GpuFormat own =
          BackBufferFormat == GPU_FMT_X1R5G5B5 ? GPU_FMT_X1R5G5B5 : GPU_FMT_R5G6B5;
      // A back buffer of X1R5G5B5 tries X1R5G5B5, then R5G6B5, then X8R8G8B8. Any other back
      // buffer tries R5G6B5 first.
      const GpuFormat c11[] = {own, other, GPU_FMT_X8R8G8B8};
      FormatTable[11] = FirstAccepted(GPU_USAGE_RENDERTARGET, c11, 3);
      if (FormatTable[11] != N)
        LogFormat("描画用 16bit カラーフォーマットは %s です", GpuFormatName(FormatTable[11]));
      else
        LogWrite("使用できる描画用 16bit カラーフォーマットがありませんでした\n");
    }
    // Kinds 11 and up are render targets; the lower kinds are textures that are sampled from.
    const GpuUsage usage = row.kind >= 11 ? GPU_USAGE_RENDERTARGET : GPU_USAGE_TEXTURE;
    GpuFormat f = FirstAccepted(usage, row.candidates, 4);
    // Kind 1 has no missing line and is not fatal. Without X8R8G8B8 it takes kind 0's 16-bit
    // format instead.
    if (f == N && row.kind == 1) f = FormatTable[0];
    FormatTable[row.kind] = f;
    // The found line is logged only for a real winner. Kind 1 borrowing kind 0's format logs
    // nothing.
    if (f != N && (row.kind != 1 || f == GPU_FMT_X8R8G8B8)) {
      LogFormat(row.found, GpuFormatName(f));
    } else if (f == N) {
      if (row.missing) LogWrite(row.missing);
      if (row.fatal) return -1;
    }
    // The DXT kinds are filled right after kind 5, because their fallbacks read kinds 3 and 4.
    if (row.kind == 5) {
      for (const DxtRow& d : kDxtRows) {
        const GpuFormat c[] = {d.format};
        if (FirstAccepted(GPU_USAGE_TEXTURE, c, 1) != N) {
          FormatTable[d.kind] = d.format;
          LogFormat(d.line, d.name);
        } else {
          FormatTable[d.kind] = FormatTable[d.fallbackKind];
          LogFormat(d.line, "使えません");
        }
      }
    }
  }
  // The two screen kinds copy the drawable and alpha-test formats that match the colour depth. For
  // example, ColorBits 16 gives kinds 11 and 4. A windowed device may already have moved ColorBits
  // to 32 by this point.
  const int bits32 = ScreenSettings.ColorBits == 32;
  FormatTable[TEXKIND_SCREEN_DRAWABLE] = FormatTable[bits32 ? 12 : 11];
  FormatTable[TEXKIND_SCREEN_ALPHATEST] = FormatTable[bits32 ? 5 : 4];
  return 0;
}

// Copies the device caps the engine branches on into DeviceCaps, then logs them.
void ReadCaps() {
  GpuCaps caps{};
  PlatGpu().getCaps(&caps);
  // A reported width or height of 0 counts as 256.
  int w = caps.maxTextureWidth ? caps.maxTextureWidth : 256;
  int h = caps.maxTextureHeight ? caps.maxTextureHeight : 256;
  // The smaller side limits both, so 4096 x 2048 gives 2048.
  DeviceCaps.MaxTextureSize = w < h ? w : h;
  DeviceCaps.NeedPow2 = (caps.textureCaps & GPU_PTEXTURECAPS_POW2) != 0;
  DeviceCaps.Pow2Conditional = (caps.textureCaps & GPU_PTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
  DeviceCaps.SquareOnly = (caps.textureCaps & GPU_PTEXTURECAPS_SQUAREONLY) != 0;
  DeviceCaps.HwSubtract = (caps.primitiveMiscCaps & GPU_PMISCCAPS_BLENDOP) != 0;
  DeviceCaps.TssTemp = (caps.primitiveMiscCaps & GPU_PMISCCAPS_TSSARGTEMP) != 0;
  DeviceCaps.MaxRenderTargets = caps.numSimultaneousRTs > 16 ? 16 : caps.numSimultaneousRTs;
  // Only the low 16 bits are compared. A low half of 0x0300 passes and 0x0101 does not.
  DeviceCaps.VsAtLeast2 = (caps.vertexShaderVersion & 0xFFFF) >= 0x200;
  DeviceCaps.PsAtLeast2 = (caps.pixelShaderVersion & 0xFFFF) >= 0x200;
  // Hardware vertex processing is flagged only when both shader versions reach 0x200.
  DeviceCaps.HwVertexProcessing = DeviceCaps.VsAtLeast2 && DeviceCaps.PsAtLeast2;
  LogFormat("一度に描画できるプリミティブの最大数:%d", caps.maxPrimitiveCount);
  LogFormat("対応している最大頂点インデックス:%d", caps.maxVertexIndex);
  LogFormat("同時にレンダリングできるバッファの数:%d", caps.numSimultaneousRTs);
  LogFormat("最大テクスチャサイズ　幅:%d 高さ:%d", w, h);
  LogFormat("テクスチャステージテンポラリレジスタ：%s", DeviceCaps.TssTemp ? "使用可" : "使用不可");
  LogFormat("減算合成のハードウェア対応：%s", DeviceCaps.HwSubtract ? "ネイティブ" : "エミュレート");
  LogFormat("ハードウェア頂点シェーダーバージョンコード：%x", caps.vertexShaderVersion);
  LogWrite("エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\n");
  LogFormat("ピクセルシェーダーバージョンコード：%x", caps.pixelShaderVersion);
}

// Reading the back buffer directly against copying through a temporary
// render target; three rounds, the last counts.
void MeasureBackBufferLock() {
  // The test square starts at 256 and is halved until it fits the screen. For example, 640 x 480
  // keeps 256, and 200 x 150 gives 128.
  int n = 256;
  while (n > ScreenSettings.Width || n > ScreenSettings.Height) n /= 2;
  const GpuDeviceService& gpu = PlatGpu();
  int64_t a = -1, b = -1;
  const GpuFormat fmt = BackBufferFormat;
  for (int round = 0; round < 3; ++round) {
    // Both times are reset each round, so a failure in the last round leaves -1 even if earlier
    // rounds succeeded.
    a = b = -1;
    GpuSurface* sys = gpu.createOffscreenPlainSurface(n, n, fmt);
    GpuRect r{0, 0, n, n};
    GpuLockedRect src{}, dst{};
    int64_t t0 = PlatMicroseconds();
    // Direct path: lock the back buffer region read-only and copy it row by row into a
    // system-memory surface. Each side's pitch is used separately, because either may exceed n
    // times the pixel size.
    if (sys && gpu.lockSurface(DeviceObjects.BackBuffer, &src, &r, GPU_LOCK_READONLY) == 0) {
      if (gpu.lockSurface(sys, &dst, nullptr, 0) == 0) {
        for (int y = 0; y < n; ++y)
          std::memcpy(static_cast<uint8_t*>(dst.bits) + y * dst.pitch,
                      static_cast<uint8_t*>(src.bits) + y * src.pitch,
                      static_cast<size_t>(n) * GpuFormatBytes(fmt));
        gpu.unlockSurface(sys);
        a = PlatMicroseconds() - t0;
      }
      gpu.unlockSurface(DeviceObjects.BackBuffer);
    }
    // Copy path: stretch into a render target, read it back into the system surface, and lock it.
    t0 = PlatMicroseconds();
    GpuSurface* rt = gpu.createRenderTarget(n, n, fmt);
    if (rt && sys && gpu.stretchRect(DeviceObjects.BackBuffer, &r, rt, nullptr, GPU_STRETCH_POINT) == 0 &&
        gpu.getRenderTargetData(rt, sys) == 0 && gpu.lockSurface(sys, &dst, nullptr, GPU_LOCK_READONLY) == 0) {
      gpu.unlockSurface(sys);
      b = PlatMicroseconds() - t0;
    }
    // Both surfaces are released every round, so nothing outlives the measurement.
    if (rt) gpu.releaseSurface(rt);
    if (sys) gpu.releaseSurface(sys);
  }
  // If either path failed in the last round, back-buffer reads are marked unusable.
  if (a < 0 || b < 0) {
    LogWrite("バックバッファロックはロックできません\n");
    DeviceCaps.BackBufferLockUsable = 0;
    return;
  }
  LogFormat("バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
            static_cast<int>(a), static_cast<int>(b));
  // Direct reads are used only when strictly faster; a tie goes to the copy path.
  DeviceCaps.BackBufferLockUsable = a < b;
  LogWrite(a < b ? "バックバッファロックを使用します\n" : "バックバッファロックを使用しません\n");
}

// The screen's colour depth, and the memory images' default format with it.
void UseScreenDepth(int bits) {
  // When the depth is unchanged, the memory image format is left alone.
  if (bits == ScreenSettings.ColorBits) return;
  ScreenSettings.ColorBits = bits;
  // 1 selects the 32-bit default and 0 selects the 16-bit one.
  SetMemImgDefaultFormat(bits == 32 ? 1 : 0);
}

// Any desktop format other than X8R8G8B8 and these three 16-bit ones leaves the depth as it was.
void FollowDesktopDepth(GpuFormat desktop) {
  if (desktop == GPU_FMT_X8R8G8B8)
    UseScreenDepth(32);
  else if (desktop == GPU_FMT_R5G6B5 || desktop == GPU_FMT_X1R5G5B5 || desktop == GPU_FMT_A1R5G5B5)
    UseScreenDepth(16);
}

// Builds an opaque ARGB colour from the low 8 bits of each channel. For example, red 255, green
// 128, blue 0 gives 0xFFFF8000, and a red of 300 contributes 44.
uint32_t BackgroundColor() {
  return 0xFF000000u | (static_cast<uint32_t>(RendererState.BackgroundRed & 255) << 16) |
         (static_cast<uint32_t>(RendererState.BackgroundGreen & 255) << 8) |
         static_cast<uint32_t>(RendererState.BackgroundBlue & 255);
}

// Tears down what the hardware start made, with the device last. Order: filter shaders, then the
// built-in pointers device_apply binds (so no draw picks a released shader), then built-in shaders
// and the white texture, then the depth and sub back buffers. The device itself is released only
// when Open is set, and every pointer is nulled.
void ReleaseDeviceObjects() {
  const GpuDeviceService& gpu = PlatGpu();
  ReleaseFilterShaders();
  SetDeviceBuiltinObjects(nullptr, nullptr, nullptr);
  for (GpuShader*& s : Start.NoneTex) { gpu.releasePixelShader(s); s = nullptr; }
  for (auto& b : Start.Blend) for (auto& t : b) for (auto& c : t) for (GpuShader*& s : c) {
    gpu.releasePixelShader(s);
    s = nullptr;
  }
  gpu.releasePixelShader(Start.MaskBlend);
  Start.MaskBlend = nullptr;
  gpu.releaseTexture(Start.WhiteTexture);
  Start.WhiteTexture = nullptr;
  if (DeviceObjects.DepthBuffer) gpu.releaseSurface(DeviceObjects.DepthBuffer);
  DeviceObjects.DepthBuffer = nullptr;
  if (DeviceObjects.SubBackBuffer) gpu.releaseSurface(DeviceObjects.SubBackBuffer);
  DeviceObjects.SubBackBuffer = nullptr;
  // The back buffer is owned by the device, so it is only forgotten, not released.
  DeviceObjects.BackBuffer = nullptr;
  if (DeviceObjects.Open) gpu.releaseDevice();
  DeviceObjects.Open = 0;
  DeviceObjects.SceneBegun = 0;
  DeviceObjects.Lost = 0;
  DeviceCaps.UseShaders = 0;
  // The cached values name released objects. Forgetting them makes every state get sent to the
  // next device.
  ResetDeviceStateCache();
}

// The white 8 x 8 picture the colour x4 variant multiplies untextured colours by.
void CreateWhiteTexture() {
  const GpuDeviceService& gpu = PlatGpu();
  // One level of A8R8G8B8. Each row's 32 bytes are eight 4-byte pixels set to 0xFF. A failed
  // create or lock is not reported to the caller.
  Start.WhiteTexture = gpu.createTexture(8, 8, 1, GPU_USAGE_TEXTURE, GPU_FMT_A8R8G8B8);
  GpuLockedRect lr{};
  if (Start.WhiteTexture && gpu.lockTexture(Start.WhiteTexture, 0, &lr, nullptr, GPU_LOCK_DISCARD) == 0) {
    for (int y = 0; y < 8; ++y) std::memset(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, 0xFF, 32);
    gpu.unlockTexture(Start.WhiteTexture, 0);
  }
}

// Returns 0 with UseHardware set once the device, formats and depth buffer are made. Otherwise
// returns -1 after releasing everything. Later texture, shader and filter steps cannot fail the
// start.
int TryHardwareRenderer() {
  const char* reason = "";
  // Saved because SelectFormats may move ColorBits to the desktop's depth when running in a
  // window.
  const int requestedBits = ScreenSettings.ColorBits;
  if (!PlatGpuSelect(&reason)) {
    LogFormat("%s: %s", PlatGpuLogName(), reason);
    LogWrite("d3d9.dll の読み込みに失敗しました\n");
    return -1;
  }
  LogWrite("IDirect3D9 オブジェクトを取得します.... ");
  LogWrite("成功\n");
  if (SelectFormats() != 0 || CreateDepthBuffer() != 0) {
    ReleaseDeviceObjects();
    UseScreenDepth(requestedBits);   // software draws in the depth asked for
    return -1;
  }
  // From here on the hardware renderer is in use; the remaining steps only add to it.
  RendererState.UseHardware = 1;
  CreateWhiteTexture();
  // Runs after CreateWhiteTexture, because it hands that texture to device_apply.
  CreateBasicShaders();
  CreateFilterShaders();
  // Runs last, because it begins the first scene.
  InitDeviceStates();
  return 0;
}

}  // namespace

// Creates the device from the window and screen settings, then reads caps, fills FormatTable and
// times back-buffer reads. Returns -1 on an unsupported fullscreen depth, a failed create, or a
// fatal format gap. In those cases the caller releases whatever was made.
int SelectFormats() {
  const GpuDeviceService& gpu = PlatGpu();
  // A second call replaces the device rather than adding another one.
  if (DeviceObjects.Open) ReleaseDeviceObjects();
  GpuPresentParams pp{};
  pp.window = GetMainWindowHandle();
  // Zero or negative sizes fall back to 640 x 480.
  pp.backBufferWidth = ScreenSettings.Width > 0 ? ScreenSettings.Width : 640;
  pp.backBufferHeight = ScreenSettings.Height > 0 ? ScreenSettings.Height : 480;
  pp.windowed = IsWindowedMode();
  pp.refreshRate = ScreenSettings.RefreshRate;
  // Presents on each vertical blank unless NoWaitVSync is set.
  pp.presentIntervalOne = DrawState.NoWaitVSync ? 0 : 1;
  pp.readShaderSource = ReadBuiltinShaderSource;
  if (pp.windowed) {
    pp.backBufferFormat = GPU_FMT_X8R8G8B8;   // the desktop's format
  } else if (ScreenSettings.ColorBits == 16) {
    pp.backBufferFormat = GPU_FMT_R5G6B5;
  } else if (ScreenSettings.ColorBits == 32) {
    pp.backBufferFormat = GPU_FMT_X8R8G8B8;
  } else {
    LogWrite("非対応のバックバッファービット深度が指定されました\n");
    return -1;
  }
  // Stored before createDevice, because every later format check compares against it.
  BackBufferFormat = pp.backBufferFormat;
  LogWrite("IDirect3DDevice9 オブジェクトを取得します.... ");
  const char* failed = "";
  if (gpu.createDevice(&pp, &failed) != 0) {
    LogFormat("%s: %s", PlatGpuLogName(), failed);
    LogWrite("Direct3DDevice9 の作成に失敗しました\n");
    return -1;
  }
  // Marked open right away, so ReleaseDeviceObjects releases the device even if a later step
  // fails.
  DeviceObjects.Open = 1;
  LogWrite("ハードウエア頂点演算を使用します\n");
  // A window's back buffer is the desktop's format, and the colour model
  // follows it: colour values, the screen state and the screen-depth
  // texture kinds all go by the depth the device really draws in.
  if (pp.windowed) FollowDesktopDepth(pp.backBufferFormat);
  // The back buffer is fetched and depth testing enabled, then the screen is cleared to the
  // background colour.
  DeviceObjects.BackBuffer = gpu.getBackBuffer();
  gpu.setRenderState(GPU_RS_ZENABLE, 1);
  gpu.clear(0, nullptr, GPU_CLEAR_TARGET, BackgroundColor(), 1.0f, 0);
  MeasureRefreshInterval();
  LogWrite("成功\n");
  GpuAdapterInfo info{};
  gpu.getAdapterInfo(&info);
  ReadCaps();
  LogFormat("Driver:%s  Description:%s", info.driver, info.description);
  switch (BackBufferFormat) {
    case GPU_FMT_X8R8G8B8: case GPU_FMT_R5G6B5: case GPU_FMT_X1R5G5B5:
      LogFormat("画面のフォーマットは %s です", GpuFormatName(BackBufferFormat));
      break;
    default:
      LogFormat("バックバッファが対応していないフォーマット %d です", static_cast<int>(BackBufferFormat));
      break;
  }
  // A fatal format gap ends the start here, before any timing is done.
  if (FillFormatTable() != 0) return -1;
  MeasureBackBufferLock();
  return 0;
}

// Makes a depth surface sized to the screen rounded up to powers of two, then binds it and clears
// it to 1.0. For example, 640 x 480 gives 1024 x 512, and 800 x 600 gives 1024 x 1024. Any
// previous depth surface is released first.
int CreateDepthBuffer() {
  const GpuDeviceService& gpu = PlatGpu();
  if (DeviceObjects.DepthBuffer) gpu.releaseSurface(DeviceObjects.DepthBuffer);
  DeviceObjects.DepthBuffer = nullptr;
  LogWrite("Ｚバッファを作成します.... ");
  // Starting at 1 keeps the size at least 1 x 1 when the screen size is 0.
  int w = 1, h = 1;
  while (w < ScreenSettings.Width) w *= 2;
  while (h < ScreenSettings.Height) h *= 2;
  // Uses the depth format FillFormatTable picked, so SelectFormats must run first.
  GpuSurface* depth = gpu.createDepthStencilSurface(w, h, FormatTable[TEXKIND_DEPTH]);
  if (!depth) {
    LogWrite("Ｚバッファの作成に失敗しました\n");
    return -1;
  }
  DeviceObjects.DepthBuffer = depth;
  DeviceObjects.DepthWidth = w;
  DeviceObjects.DepthHeight = h;
  gpu.setDepthStencilSurface(depth);
  gpu.clear(0, nullptr, GPU_CLEAR_ZBUFFER, 0, 1.0f, 0);
  LogWrite("成功\n");
  return 0;
}

// Loads 4 untextured shaders, 64 blend shaders and one mask shader by file name. The first failure
// stops all further loads and turns shaders off. Always returns 0, because the fixed stages serve
// as the fallback.
int CreateBasicShaders() {
  const GpuDeviceService& gpu = PlatGpu();
  DeviceCaps.UseShaders = 0;
  // Below 0x200 on either shader version, every load is skipped and no failure is logged.
  int ok = DeviceCaps.VsAtLeast2 && DeviceCaps.PsAtLeast2;
  char name[64];
  for (int t = 0; ok && t < 4; ++t) {
    std::snprintf(name, sizeof name, "ps_nonetex_type%d.pso", t);
    ok = (Start.NoneTex[t] = gpu.createPixelShader(name)) != nullptr;
  }
  for (int b = 0; ok && b < 4; ++b)
    for (int t = 0; ok && t < 4; ++t)
      for (int c = 0; ok && c < 2; ++c)
        for (int a = 0; ok && a < 2; ++a) {
          // For example, b 1, t 3, c 0, a 1 loads ps_blend1_type3_igcolor0_igtalpha1.pso.
          std::snprintf(name, sizeof name, "ps_blend%d_type%d_igcolor%d_igtalpha%d.pso", b, t, c, a);
          ok = (Start.Blend[b][t][c][a] = gpu.createPixelShader(name)) != nullptr;
        }
  if (DeviceCaps.VsAtLeast2 && DeviceCaps.PsAtLeast2 && !ok)
    LogWrite("基本シェーダーオブジェクトの作成に失敗しました\n");
  // The mask shader is tried only once all 68 other shaders have loaded.
  if (ok && !(Start.MaskBlend = gpu.createPixelShader("ps_mask_blend.pso"))) {
    LogWrite("マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
    ok = 0;
  }
  DeviceCaps.UseShaders = ok;
  // The shaders are handed over even when loading failed. With UseShaders 0, ApplyDrawState never
  // picks them.
  SetDeviceBuiltinObjects(Start.WhiteTexture, Start.NoneTex, Start.Blend);
  LogWrite(ok ? "プログラマブルシェーダーを使用します\n" : "プログラマブルシェーダーを使用しません\n");
  return 0;
}

int InitDeviceStates() {
  // The cache is cleared first, so every fixed state below is really sent to the new device.
  ResetDeviceStateCache();
  for (int s = 0; s < GPU_MAX_STAGES; ++s) {
    // Clamp addressing makes coordinates past a texture's edge repeat the edge texel instead of
    // wrapping around.
    DeviceSetSamplerState(s, GPU_SAMP_ADDRESSU, GPU_TADDRESS_CLAMP);
    DeviceSetSamplerState(s, GPU_SAMP_ADDRESSV, GPU_TADDRESS_CLAMP);
    DeviceSetSamplerState(s, GPU_SAMP_ADDRESSW, GPU_TADDRESS_CLAMP);
    DeviceSetTexture(s, nullptr);
  }
  DeviceSetDrawModeFilters(DrawState.DrawMode, DrawState.MaxAnisotropy);
  DeviceSetRenderState(GPU_RS_CULLMODE, GPU_CULL_NONE);
  DeviceSetRenderState(GPU_RS_LIGHTING, 1);
  DeviceSetRenderState(GPU_RS_SHADEMODE, GPU_SHADE_FLAT);
  DeviceSetRenderState(GPU_RS_DITHERENABLE, 0);
  DeviceSetRenderState(GPU_RS_SPECULARENABLE, 1);
  DeviceSetRenderState(GPU_RS_AMBIENTMATERIALSOURCE, 0);
  DeviceSetRenderState(GPU_RS_NORMALIZENORMALS, 1);
  DeviceSetRenderState(GPU_RS_FOGENABLE, 0);
  DeviceSetRenderState(GPU_RS_FOGVERTEXMODE, 0);
  DeviceSetRenderState(GPU_RS_FOGCOLOR, 0);
  DeviceSetRenderState(GPU_RS_FOGSTART, 0);            // 0.0f
  DeviceSetRenderState(GPU_RS_FOGEND, 0x3F800000u);    // 1.0f
  DeviceSetRenderState(GPU_RS_ZENABLE, 1);
  DeviceSetRenderState(GPU_RS_ZWRITEENABLE, 0);
  DeviceSetRenderState(GPU_RS_ZFUNC, GPU_CMP_LESSEQUAL);
  DeviceSetRenderState(GPU_RS_DEPTHBIAS, 0);
  DeviceSetRenderState(GPU_RS_FILLMODE, GPU_FILL_SOLID);
  for (int s = 0; s < GPU_MAX_STAGES; ++s) {
    DeviceSetTextureStageState(s, GPU_TSS_COLOROP, GPU_TOP_DISABLE);
    DeviceSetTextureStageState(s, GPU_TSS_ALPHAOP, GPU_TOP_DISABLE);
  }
  // Without a back buffer, the render target is left as the device has it.
  if (DeviceObjects.BackBuffer) DeviceSetRenderTarget(DeviceObjects.BackBuffer);
  DeviceSetViewport(GpuViewport{0, 0, ScreenSettings.Width, ScreenSettings.Height, 0.0f, 1.0f});
  // The whole cache is resent and the next ApplyDrawState is forced, all before the first scene
  // begins.
  ReapplyDeviceStates();
  MarkDeviceStateDirty();
  BeginSceneIfNeeded();
  return 0;
}

// Returns -1 only when the software renderer's fullscreen display mode cannot be set. A failed
// vertical-blank object or a failed hardware start is only logged.
int OpenGraphicsDevice() {
  // The vertical-blank object comes first: both renderers pace with it.
  LogWrite("DirectDraw オブジェクトの取得を行います....  ");
  if (PlatOpenVBlank(GetMainWindowHandle()) != 0) {
    LogWrite("オブジェクトの取得に失敗しました\n");
    RendererState.VBlankOpen = 0;
  } else {
    LogWrite("成功\n");
    LogWrite("引き続き初期化処理... ");
    LogWrite("初期化に成功しました\n");
    RendererState.VBlankOpen = 1;
  }
  // Cleared first, because TryHardwareRenderer sets it only on success. That is why its return
  // value is not needed.
  RendererState.UseHardware = 0;
  // QV_RENDERER=gl overrides a program that asked for software.
  if (!RendererState.ForceSoftware || PlatGpuUserChoice() == 1) TryHardwareRenderer();
  if (RendererState.UseHardware) return 0;

  // Software rendering in a window keeps the desktop mode.
  if (IsWindowedMode()) {
    MeasureRefreshInterval();
    return 0;
  }
  if (ChangeDisplayMode(ScreenSettings.Width, ScreenSettings.Height, ScreenSettings.ColorBits,
                        ScreenSettings.RefreshRate) != 0)
    return -1;
  // Recorded so that CloseGraphicsDevice restores the desktop mode.
  Start.DisplayModeChanged = 1;
  MeasureRefreshInterval();
  return 0;
}

// Undoes OpenGraphicsDevice in reverse order: display mode, then device, then vertical-blank
// object. Each step runs only when its flag is set and clears that flag, so a second call does
// nothing. Always returns 0.
int CloseGraphicsDevice() {
  if (Start.DisplayModeChanged) {
    RestoreDesktopDisplayMode();
    Start.DisplayModeChanged = 0;
  }
  if (DeviceObjects.Open) {
    // The scene is ended, which flushes the batch, before the device is released.
    EndSceneIfBegun();
    ReleaseDeviceObjects();
    LogWrite("Direct3DDevice9 の解放 2\n");
    LogWrite("Direct3D9 DLL の解放 1\n");
  }
  RendererState.UseHardware = 0;
  if (RendererState.VBlankOpen) {
    PlatCloseVBlank();
    RendererState.VBlankOpen = 0;
  }
  return 0;
}

int PollDeviceLost() {
  if (!DeviceObjects.Open) return 0;
  const int status = PlatGpu().testCooperativeLevel();
  // GPU_OK maps to 0, GPU_DEVICENOTRESET maps to 2, and any other status maps to 1.
  const int lost = status == GPU_OK ? 0 : status == GPU_DEVICENOTRESET ? 2 : 1;
  // Set for both 1 and 2, and cleared on 0.
  DeviceObjects.Lost = lost != 0;
  return lost;
}

// The software renderer's images live in ordinary memory and survive a
// lost display; only the device layer is closed and opened again. On the
// device, textures, the sub back buffer and the batch go with it and are
// rebuilt (from their files or restore callbacks) once it is back.
void ReleaseGraphicsDevice() {
  if (RendererState.UseHardware) {
    HwReleaseDeviceObjects();
    // Remembered so RecoverGraphicsDevice knows the images were on the device.
    Start.ReleasedHardware = 1;
  }
  CloseGraphicsDevice();
}

// A device that cannot be made again leaves the software renderer, which
// takes over the screen and every image.
void RecoverGraphicsDevice() {
  // The flag is read and cleared before reopening.
  const int wasHardware = Start.ReleasedHardware;
  Start.ReleasedHardware = 0;
  OpenGraphicsDevice();
  // Device objects are rebuilt only when a new device was made. When a hardware session reopens as
  // software, everything is handed to software, but only once ScreenSettings.Ready is set.
  if (RendererState.UseHardware)
    HwRestoreDeviceObjects();
  else if (wasHardware && ScreenSettings.Ready)
    HwFallBackToSoftware();
}

// A window keeps its device across deactivation; only one that reports
// itself lost meanwhile is made again.
void RecheckGraphicsDevice() {
  // Either loss result, 1 or 2, leads to a full release and reopen.
  if (!RendererState.UseHardware || PollDeviceLost() == 0) return;
  ReleaseGraphicsDevice();
  RecoverGraphicsDevice();
}
