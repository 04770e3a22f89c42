// CPU time per presented frame of each scene on the headless backend
// (median of 1000 frames, as a counter), and the time from engine start to
// the first presented frame.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "game.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"

namespace {

double CpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

bool StartHeadless() {
  if (chdir(QV_SOURCE_DIR) != 0) return false;   // media/ lives at the root
  PlatSetBackend(PLATFORM_HEADLESS);
  HeadlessLoadScript("");
  SetLogOutputEnabled(0);
  SetWindowTitleText("Quadrix bench");
  ChangeWindowMode(1);
  if (StartEngine() != 0) return false;
  SelectDrawScreen(TARGET_BACK);
  SetDefaultFontType(1);
  return true;
}

// Runs `frames` frames of one scene with the counter going round `from`..`to`
// (skipping frames that block on a whole voice or change the scene).
void RunScene(benchmark::State& state, int scene, void (*draw)(), unsigned from, unsigned to,
              unsigned skip) {
  if (!StartHeadless()) {
    state.SkipWithError("engine did not start");
    return;
  }
  GameState.sceneId = scene;
  GameState.sceneFrame = from;
  std::vector<double> costs;
  costs.reserve(1000);
  for (auto _ : state) {
    const double t0 = CpuMicros();
    StepFrame();
    draw();
    costs.push_back(CpuMicros() - t0);
    GameState.sceneId = scene;
    ++GameState.sceneFrame;
    if (GameState.sceneFrame == skip) ++GameState.sceneFrame;
    if (GameState.sceneFrame > to) GameState.sceneFrame = from;
  }
  std::sort(costs.begin(), costs.end());
  state.counters["median_cpu_us"] = costs.empty() ? 0 : costs[costs.size() / 2];
  EndEngine();
}

void BM_CreditFrame(benchmark::State& state) { RunScene(state, SCENE_CREDIT, CreditScene, 0, 239, 90); }
void BM_TitleFrame(benchmark::State& state) { RunScene(state, SCENE_TITLE, TitleScene, 1, 2000, 46); }
void BM_PlayFrame(benchmark::State& state) { RunScene(state, SCENE_PLAY, PlayScene, 0, 1000000, ~0u); }

void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    StartHeadless();
    GameState.sceneId = SCENE_CREDIT;
    GameState.sceneFrame = 0;
    StepFrame();
    CreditScene();   // ends with the first presentation
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    EndEngine();
  }
}

BENCHMARK(BM_CreditFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
