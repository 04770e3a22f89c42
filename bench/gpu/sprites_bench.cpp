// 10 000 alpha-blended 64 x 64 sprites per 1920 x 1080 frame through
// DrawImage on the hardware renderer, against SDL2's own renderer
// (SDL_RenderCopy, opengl driver) drawing the same sprites on the same
// Mesa in the same run. Counters: draw calls per frame and submission
// cost per sprite. The SDL peer needs a display (run under xvfb-run); it
// reports an error and is skipped without one.
// CPU time is the whole process's (Mesa's rasterizer threads included);
// "submit ns/sprite" is the main thread's CPU spent in the draw calls of
// one frame divided by the sprites, that is what the renderer itself adds.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"
#include "platform/backend.h"
#include "qvlib.h"

namespace {

constexpr int kW = 1920, kH = 1080, kSprite = 64, kCount = 10000;

// A round sprite with a soft alpha edge.
std::vector<uint8_t> SpriteRgba() {
  std::vector<uint8_t> px(kSprite * kSprite * 4);
  for (int y = 0; y < kSprite; ++y)
    for (int x = 0; x < kSprite; ++x) {
      int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
      uint8_t* p = &px[(y * kSprite + x) * 4];
      p[0] = static_cast<uint8_t>(200 + x / 2);
      p[1] = static_cast<uint8_t>(100 + y);
      p[2] = static_cast<uint8_t>(60 + x);
      p[3] = static_cast<uint8_t>(d2 < 900 ? 255 : d2 < 1024 ? (1024 - d2) * 2 : 0);
    }
  return px;
}

// Sprite positions: a fixed pseudo-random walk over the screen.
std::vector<SDL_Point> Positions() {
  std::vector<SDL_Point> pos(kCount);
  uint32_t s = 12345;
  for (SDL_Point& p : pos) {
    s = s * 1103515245u + 12345u;
    p.x = static_cast<int>((s >> 8) % (kW - kSprite));
    s = s * 1103515245u + 12345u;
    p.y = static_cast<int>((s >> 8) % (kH - kSprite));
  }
  return pos;
}

int64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SetSpriteCounters(benchmark::State& state, int64_t submitNs) {
  double frames = static_cast<double>(state.iterations());
  state.counters["submit ns/sprite"] = static_cast<double>(submitNs) / (frames * kCount);
}

std::string WriteSpritePng() {
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_bench_gpu_XXXXXX";
  std::string dir = mkdtemp(tmpl.data());
  std::string path = dir + "/sprite.png";
  std::vector<uint8_t> px = SpriteRgba();
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = kSprite;
  img.height = kSprite;
  img.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&img, path.c_str(), 0, px.data(), 0, nullptr);
  return path;
}

void BM_QvGpuSprites(benchmark::State& state) {
  setenv("QV_GL", "1", 1);
  PlatSetBackend(PLATFORM_HEADLESS);
  SetLogOutputEnabled(0);
  ChangeWindowMode(1);
  SetWaitVSync(0);
  SetUseHardwareRenderer(1);
  SetScreenMode(kW, kH, 32, 0);
  if (StartEngine() != 0 || !RendererState.UseHardware) {
    if (IsGraphicsStarted()) EndEngine();
    state.SkipWithError("no GL device");
    return;
  }
  SelectDrawScreen(TARGET_BACK);
  std::string path = WriteSpritePng();
  int sprite = LoadImageFile(path.c_str(), 0);
  std::vector<SDL_Point> pos = Positions();
  SetBlendMode(BLEND_ALPHA, 255);
  PlatGpu().resetStats();
  int64_t submitNs = 0;
  for (auto _ : state) {
    ClearScreen(nullptr);
    int64_t t0 = ThreadCpuNs();
    for (const SDL_Point& p : pos) DrawImage(p.x, p.y, sprite, 1);
    submitNs += ThreadCpuNs() - t0;
    FlipScreen();
  }
  GpuStats stats;
  PlatGpu().getStats(&stats);
  state.counters["draws/frame"] = static_cast<double>(stats.drawCalls) / state.iterations();
  SetSpriteCounters(state, submitNs);
  EndEngine();
  unlink(path.c_str());
  unsetenv("QV_GL");
}

void BM_SdlRendererSprites(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display for SDL");
    return;
  }
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!r) {
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.SkipWithError("no SDL opengl renderer");
    return;
  }
  std::vector<uint8_t> px = SpriteRgba();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), kSprite, kSprite, 32,
                                                      kSprite * 4, SDL_PIXELFORMAT_ABGR8888);
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  std::vector<SDL_Point> pos = Positions();
  int64_t submitNs = 0;
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    int64_t t0 = ThreadCpuNs();
    for (const SDL_Point& p : pos) {
      SDL_Rect dst{p.x, p.y, kSprite, kSprite};
      SDL_RenderCopy(r, t, nullptr, &dst);
    }
    // SDL batches the copies and sends them at the present; the flush
    // belongs to the submission as much as our batch's draws do.
    SDL_RenderFlush(r);
    submitNs += ThreadCpuNs() - t0;
    SDL_RenderPresent(r);
  }
  SetSpriteCounters(state, submitNs);
  SDL_DestroyTexture(t);
  SDL_FreeSurface(s);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

BENCHMARK(BM_QvGpuSprites)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_SdlRendererSprites)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK_MAIN();
