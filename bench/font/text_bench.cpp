// The play scene's 17-line rules panel drawn once per frame, cache warm,
// against SDL_ttf rendering and blitting the same lines with the same face
// and size; and the cold frame of the title scene, which re-creates the
// default font twice (size 20 for the prompt, back to 16).
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text.h"
#include "qvlib.h"

namespace {

const char* const kRules[] = {
    "目的", "正方形の頂点を構成する", "ように石を置くことだ.", "ルール",
    "交互に石を置くまたは行", "（列）を入れ替えて目的", "に沿った形を作れば勝ち.",
    "先手の黒は行, 後手の白", "は列を入れ替えることが", "できるぞ.", "ただし, 入れ替えても変",
    "化しない場合は入れ替え", "できないから注意だ.", "操作方法", "矢印キーで移動",
    "Zキーで選択", "Xキーでモードチェンジ"};
const int kOffsets[] = {0, 16, 32, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 240, 256, 272, 288};

struct Engine {
  Engine() {
    setenv("QV_PLATFORM", "headless", 1);
    SetLogOutputEnabled(0);
    ChangeWindowMode(1);
    SetScreenMode(640, 480, 32, 60);
    StartEngine();
    SelectDrawScreen(TARGET_BACK);
    SetDefaultFontType(FONT_TYPE_EDGE);
    for (const char* line : kRules) sjis.push_back(PlatUtf8ToCp932(line));
  }
  ~Engine() { EndEngine(); }
  std::vector<std::string> sjis;
};

Engine& TheEngine() {
  static Engine e;
  return e;
}

void BM_RulesPanel_QvLib(benchmark::State& state) {
  Engine& e = TheEngine();
  unsigned white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);
  for (auto _ : state)
    for (size_t i = 0; i < e.sjis.size(); ++i)
      PrintText(420, 55 + kOffsets[i], e.sjis[i].c_str(), white, black);
}
BENCHMARK(BM_RulesPanel_QvLib)->Unit(benchmark::kMicrosecond);

void BM_RulesPanel_SdlTtf(benchmark::State& state) {
  TTF_Init();
  const char* path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  TTF_Font* font = TTF_OpenFont(path, 16);
  TTF_Font* edge = TTF_OpenFont(path, 16);
  if (!font || !edge) {
    state.SkipWithError("IPAGothic not installed");
    return;
  }
  TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  TTF_SetFontStyle(edge, TTF_STYLE_BOLD);
  TTF_SetFontOutline(edge, 1);
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Color white{255, 255, 255, 255}, black{0, 0, 0, 255};
  for (auto _ : state)
    for (size_t i = 0; i < 17; ++i) {
      SDL_Surface* e = TTF_RenderUTF8_Solid(edge, kRules[i], black);
      SDL_Surface* t = TTF_RenderUTF8_Solid(font, kRules[i], white);
      SDL_Rect re{419, 54 + kOffsets[i], 0, 0}, rt{420, 55 + kOffsets[i], 0, 0};
      SDL_BlitSurface(e, nullptr, screen, &re);
      SDL_BlitSurface(t, nullptr, screen, &rt);
      SDL_FreeSurface(e);
      SDL_FreeSurface(t);
    }
  SDL_FreeSurface(screen);
  TTF_CloseFont(font);
  TTF_CloseFont(edge);
  TTF_Quit();
}
BENCHMARK(BM_RulesPanel_SdlTtf)->Unit(benchmark::kMicrosecond);

// The title scene's prompt: the size switch re-creates the default font
// twice per frame, each time with an empty cache.
void BM_TitlePromptColdFont(benchmark::State& state) {
  TheEngine();
  unsigned black = MakeColor(0, 0, 0), grey = MakeColor(172, 172, 172);
  for (auto _ : state) {
    SetBlendMode(BLEND_ALPHA, 128);
    SetDefaultFontSize(20);
    PrintText(238, 350, "PRESS Z KEY", black, grey);
    SetBlendMode(BLEND_NONE, 0);
    SetDefaultFontSize(16);
  }
}
BENCHMARK(BM_TitlePromptColdFont)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
