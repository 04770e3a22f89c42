// Text on the GL device (texture glyph cache, glyph quads through the
// vertex batch) against the software renderer (memory glyph cache, pixels
// written by the CPU), on the same headless engine and the same strings.
// Reported per glyph: the CPU time of the draw calls, and of a whole frame
// (draws plus presentation). On Mesa's llvmpipe the device is the CPU too:
// vertex processing and binning run on the calling thread, so the device
// rows also carry the driver's work. The Submit row measures the engine's
// own share: the device is marked lost first, so every draw call returns
// at once and only layout, quads and the batch remain (it runs last, since
// the device stays lost). Run each renderer in its own process:
//   QV_GL=1 LIBGL_ALWAYS_SOFTWARE=1 bench_text_device --benchmark_filter=Device
//   bench_text_device --benchmark_filter=Software
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/graphics/drawstate.h"
#include "engine/graphics/hwbatch.h"
#include "platform/gpu.h"
#include "platform/text.h"
#include "qvlib.h"

namespace {

constexpr int kLines = 20;
const char* const kLine = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGH";

struct Engine {
  explicit Engine(bool device) {
    setenv("QV_PLATFORM", "headless", 1);
    if (device) {
      setenv("QV_GL", "1", 1);
      setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    } else {
      unsetenv("QV_GL");
    }
    SetLogOutputEnabled(0);
    ChangeWindowMode(1);
    SetWaitVSync(0);
    SetScreenMode(640, 480, 32, 60);
    started = StartEngine() == 0;
    SelectDrawScreen(TARGET_BACK);
    edged = CreateFontToHandle(0, 0, nullptr, 16, -1, 1, -1, -1, 0, -1, 0);
    plain = CreateFontToHandle(0, 0, nullptr, 16, -1, 0, -1, -1, 0, -1, 0);
    kana = PlatUtf8ToCp932("目的 正方形の頂点を構成するように石を置くことだ。ルール 交互に石");
  }
  bool started = false;
  int edged = -1, plain = -1;
  std::string kana;
};

Engine& TheEngine(bool device) {
  static Engine e(device);
  return e;
}

int Glyphs(const char* s) { return static_cast<int>(std::strlen(s)); }

// kLines lines per iteration; font 0 plain, 1 edged; text 0 ASCII, 1 kana.
void DrawLines(Engine& e, int edged, int kana) {
  const char* s = kana ? e.kana.c_str() : kLine;
  int font = edged ? e.edged : e.plain;
  unsigned white = MakeColor(255, 255, 255), red = MakeColor(255, 0, 0);
  for (int i = 0; i < kLines; ++i) DrawStringWithFont(4, i * 22, s, white, font, red, 0);
}

void Run(benchmark::State& state, bool device, bool frame, bool submitOnly = false) {
  Engine& e = TheEngine(device);
  if (!e.started || (device && !RendererState.UseHardware)) {
    state.SkipWithError(device ? "no GL device (QV_GL=1 needed)" : "engine did not start");
    return;
  }
  if (!device && RendererState.UseHardware) {
    state.SkipWithError("the software rows need QV_GL unset");
    return;
  }
  const int edged = static_cast<int>(state.range(0)), kana = static_cast<int>(state.range(1));
  DrawLines(e, edged, kana);   // warm caches
  FlipScreen();
  if (submitOnly) GpuForceDeviceLost();
  const char* s = kana ? e.kana.c_str() : kLine;
  // Two-byte characters count once.
  int glyphs = kana ? Glyphs(s) / 2 : Glyphs(s);
  for (auto _ : state) {
    DrawLines(e, edged, kana);
    if (frame) FlipScreen();
    else if (device) FlushVertexBatch();
  }
  // Seconds per glyph (printed with an SI prefix: 40n is 40 ns).
  state.counters["per_glyph"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kLines * glyphs,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TextDraws_Device(benchmark::State& s) { Run(s, true, false); }
void BM_TextFrame_Device(benchmark::State& s) { Run(s, true, true); }
void BM_TextSubmit_Device(benchmark::State& s) { Run(s, true, false, true); }
void BM_TextDraws_Software(benchmark::State& s) { Run(s, false, false); }
void BM_TextFrame_Software(benchmark::State& s) { Run(s, false, true); }

#define TEXT_ARGS ->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"edged", "kana"})->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(false)
BENCHMARK(BM_TextDraws_Device) TEXT_ARGS;
BENCHMARK(BM_TextFrame_Device) TEXT_ARGS;
BENCHMARK(BM_TextSubmit_Device) TEXT_ARGS;
BENCHMARK(BM_TextDraws_Software) TEXT_ARGS;
BENCHMARK(BM_TextFrame_Software) TEXT_ARGS;

}  // namespace

BENCHMARK_MAIN();
