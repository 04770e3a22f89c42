// The engine's device start on the GL device: the format table and its log
// lines, the capability lines, the fallback with its reason, and the state
// cache that keeps duplicate states from the device.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/log.h"
#include "engine/graphics/device.h"
#include "engine/graphics/drawstate.h"
#include "engine/graphics/graphics.h"
#include "gpu_fixture.h"
#include "platform/headless/headless.h"
#include "platform/text.h"
#include "qvlib.h"

namespace {

std::string ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_gpu_XXXXXX";
  std::string dir = pattern;
  // mkdtemp replaces the X's in place, which is why it works on a copy of the pattern; an empty
  // string signals failure.
  if (!mkdtemp(dir.data())) return "";
  return dir;
}

std::string LogText(const std::string& dir) {
  std::ifstream in(dir + "/Log.txt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // The whole file is read in binary mode and converted from code page 932 to UTF-8, so it can be
  // searched for the UTF-8 literals used in the tests.
  return PlatCp932ToUtf8(ss.str().c_str());
}

// Starts and ends the engine on the headless backend with the log on; the log text.
std::string StartAndEnd(const char* renderer, int* usedHardware) {
  PlatSetBackend(PLATFORM_HEADLESS);
  UseSoftwareGl();
  setenv("QV_RENDERER", renderer, 1);
  std::string dir = ScratchDir();
  SetLogFolder(dir.c_str());
  SetLogOutputEnabled(1);
  SetWindowTitleText("qv gpu test");
  ChangeWindowMode(1);
  EXPECT_EQ(SetScreenMode(320, 240, 32, 0), 0);
  EXPECT_EQ(StartEngine(), 0);
  *usedHardware = RendererState.UseHardware;
  EndEngine();
  SetLogOutputEnabled(0);
  unsetenv("QV_RENDERER");
  std::string log = LogText(dir);
  // The log is read before the file is removed, and the file is removed first because rmdir only
  // removes an empty directory.
  std::remove((dir + "/Log.txt").c_str());
  rmdir(dir.c_str());
  return log;
}

TEST(GpuStart, FillsTheFormatTableAndLogsEachChoice) {
  int hw = 0;
  std::string log = StartAndEnd("gl", &hw);
  EXPECT_EQ(hw, 1);
  const char* lines[] = {
      "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します",
      "Ｚバッファのフォーマットは D3DFMT_D16 です",
      "16bit カラーフォーマットは D3DFMT_R5G6B5 です",
      "32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
      "アルファ付き 16bit カラーフォーマットは D3DFMT_A4R4G4B4 です",
      "アルファ付き 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
      "アルファテスト用 16bit カラーフォーマットは D3DFMT_A1R5G5B5 です",
      "アルファテスト用 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
      "描画用 16bit カラーフォーマットは D3DFMT_R5G6B5 です",
      "描画用 32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
      "描画用アルファ付き 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
      "画面のフォーマットは D3DFMT_X8R8G8B8 です",
      "減算合成のハードウェア対応：ネイティブ",
      "ピクセルシェーダーバージョンコード：ffff0300",
      "Ｚバッファを作成します.... 成功",
      "プログラマブルシェーダーを使用します",
      "Direct3DDevice9 の解放 2",
  };
  // Each expected line only has to appear somewhere in the log; a failure prints the full log.
  for (const char* l : lines) EXPECT_NE(log.find(l), std::string::npos) << l << "\n" << log;
  // DXT textures: available formats or the fallback wording, never silence.
  EXPECT_NE(log.find("ＤＸＴ１テクスチャフォーマットは"), std::string::npos);
  EXPECT_EQ(FormatTable[TEXKIND_SCREEN_DRAWABLE], FormatTable[12]);
  EXPECT_EQ(FormatTable[TEXKIND_SCREEN_ALPHATEST], FormatTable[5]);
}

TEST(GpuStart, FallsBackToSoftwareAndLogsWhy) {
  int hw = 1;
  std::string log = StartAndEnd("software", &hw);
  EXPECT_EQ(hw, 0);
  EXPECT_NE(log.find("OpenGL: QV_RENDERER=software"), std::string::npos) << log;

  // A context that cannot be made: the failing step is logged, the start goes on.
  GpuTestFailNextCreate("OpenGL 3.3 core context refused (forced)");
  log = StartAndEnd("gl", &hw);
  EXPECT_EQ(hw, 0);
  EXPECT_NE(log.find("OpenGL: OpenGL 3.3 core context refused (forced)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Direct3DDevice9 の作成に失敗しました"), std::string::npos);
}

TEST(GpuStart, ScriptedDeviceLossIsSeenAndClearedByRecreation) {
  PlatSetBackend(PLATFORM_HEADLESS);
  UseSoftwareGl();
  setenv("QV_RENDERER", "gl", 1);
  SetLogOutputEnabled(0);
  HeadlessLoadScript("1 lose-device\n");
  SetWindowTitleText("qv gpu loss test");
  ChangeWindowMode(1);
  ASSERT_EQ(SetScreenMode(320, 240, 32, 0), 0);
  ASSERT_EQ(StartEngine(), 0);
  ASSERT_EQ(RendererState.UseHardware, 1);
  EXPECT_EQ(PollDeviceLost(), 0);
  HeadlessOnPresent(nullptr);   // frame 1 begins: the script loses the device
  // The poll reports 1 the first time it sees the loss and 2 on the poll after it, as long as the
  // device has not been recovered.
  EXPECT_EQ(PollDeviceLost(), 1);
  EXPECT_EQ(DeviceObjects.Lost, 1);
  EXPECT_EQ(PollDeviceLost(), 2);
  ReleaseGraphicsDevice();
  // The device is released first and then recovered; after that the poll returns 0 and Lost is
  // cleared.
  RecoverGraphicsDevice();
  EXPECT_EQ(RendererState.UseHardware, 1);
  EXPECT_EQ(PollDeviceLost(), 0);
  EXPECT_EQ(DeviceObjects.Lost, 0);
  EndEngine();
  // Passing null clears the script, so later tests run without it.
  HeadlessLoadScript(nullptr);
  unsetenv("QV_RENDERER");
}

int Flushes = 0;
void CountFlush() { ++Flushes; }

TEST_F(GpuDeviceTest, StateCacheSkipsUnchangedValuesAndFlushesOnRealChanges) {
  ResetDeviceStateCache();
  SetDeviceFlushHook(CountFlush);
  Flushes = 0;
  gpu().resetStats();
  DeviceSetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
  DeviceSetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
  DeviceSetRenderState(GPU_RS_ALPHABLENDENABLE, 0);
  DeviceSetSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_LINEAR);
  DeviceSetSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_LINEAR);
  DeviceSetTextureStageState(1, GPU_TSS_COLOROP, GPU_TOP_DISABLE);
  DeviceSetTextureStageState(1, GPU_TSS_COLOROP, GPU_TOP_DISABLE);
  DeviceSetTexture(0, nullptr);
  DeviceSetTexture(0, nullptr);
  GpuStats st{};
  gpu().getStats(&st);
  EXPECT_EQ(st.renderStateCalls, 2);
  EXPECT_EQ(st.samplerStateCalls, 1);
  EXPECT_EQ(st.textureStageStateCalls, 1);
  EXPECT_EQ(st.textureBinds, 1);
  // Five calls reached the device: two render states (1, then 0), one sampler state, one
  // texture-stage state and one bind. Each counts one flush, so 2 + 1 + 1 + 1 = 5.
  EXPECT_EQ(Flushes, 5);

  // Re-applying after a reset resends every known value, duplicates or not.
  gpu().resetStats();
  // The cache resends the last value it holds for each state, so one render state and one sampler
  // state go out again even though nothing changed.
  ReapplyDeviceStates();
  gpu().getStats(&st);
  EXPECT_EQ(st.renderStateCalls, 1);
  EXPECT_EQ(st.samplerStateCalls, 1);
  SetDeviceFlushHook(nullptr);
  // The hook is cleared and the cache reset, so later tests start without the cached values.
  ResetDeviceStateCache();
}

TEST_F(GpuDeviceTest, DrawStateIsAppliedOnlyWhenSomethingChanged) {
  ResetDeviceStateCache();
  DrawState.BlendMode = 1;
  DrawState.BlendParam = 128;
  DrawState.Bright = 0xFFFFFF;
  // Marking the state dirty makes the first apply push everything; the second apply, after the
  // stats reset, must push nothing.
  MarkDeviceStateDirty();
  ApplyDrawState(nullptr, DSF_VERTEX_COLOR);
  gpu().resetStats();
  ApplyDrawState(nullptr, DSF_VERTEX_COLOR);
  GpuStats st{};
  gpu().getStats(&st);
  EXPECT_EQ(st.renderStateCalls + st.textureStageStateCalls + st.samplerStateCalls, 0);

  // Alpha blending at parameter 128 over black: about half the colour.
  Quad(0, 0, W, H, 0x80FFFFFFu);
  std::vector<uint32_t> px = ReadBack();
  // An alpha of 0x80 over black yields about half of the blue channel, within 2 of 128.
  EXPECT_NEAR(static_cast<int>(px[0] & 255), 128, 2);

  // Back to no blending: a state change reaches the device.
  DrawState.BlendMode = 0;
  // Without marking the state dirty, the changed BlendMode might not be re-examined by the next
  // apply.
  MarkDeviceStateDirty();
  ApplyDrawState(nullptr, DSF_VERTEX_COLOR);
  gpu().getStats(&st);
  EXPECT_GT(st.renderStateCalls, 0);
  ResetDeviceStateCache();
}

}  // namespace
