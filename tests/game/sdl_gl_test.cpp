// The GPU device on the SDL backend under a private X server (Mesa's
// llvmpipe through GLX): its frames against the software renderer's in the
// same window sizes, the fallback when no OpenGL context can be made, and
// the game on it up to a window closed from outside.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../input/xvfb.h"
#include "engine/core/window.h"
#include "engine/graphics/device.h"
#include "engine/graphics/drawstate.h"
#include "harness.h"
#include "platform/backend.h"
#include "platform/gl/gl_device.h"
#include "platform/gpu.h"
#include "platform/text.h"
#include "platform/window.h"
#include "qvlib.h"

bool GrabWindow(unsigned long window, Frame* f);   // x11_grab.cpp

namespace {

// Primitives, a half-transparent box and text: flat colours, edges and
// blending, the kinds of pixels the two renderers must agree on.
void DrawScene() {
  ClearScreen(nullptr);
  DrawRect(20, 20, 300, 200, MakeColor(200, 40, 40), 1);
  DrawRect(340, 20, 620, 200, MakeColor(40, 200, 90), 1);
  DrawCircleShape(160, 340, 90, MakeColor(60, 80, 230), 1);
  DrawLineSeg(340, 240, 620, 460, MakeColor(255, 255, 0), 1);
  SetBlendMode(BLEND_ALPHA, 128);
  DrawRect(200, 120, 440, 300, MakeColor(255, 255, 255), 1);
  SetBlendMode(BLEND_NONE, 0);
  PrintText(40, 420, "QvLib GL 0123", MakeColor(255, 255, 255), 0);
}

struct Shot {
  Frame frame;
  bool hardware = false;
  std::string log;
};

// Draws and presents until two shots of the window in a row agree; that shot.
template <class Draw>
Frame StableFrame(unsigned long window, Draw draw) {
  Frame last, now;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (PumpMessages() != 0) _exit(123);
    draw();
    FlipScreen();
    if (GrabWindow(window, &now) && now.rgb == last.rgb) break;
    last = now;
  }
  return now;
}

struct ChildOptions {
  const char* renderer;
  int width = 640, height = 480, colorBits = 32;
  bool emulate320x240 = false;
  const char* glDriver = nullptr;
  const char* deviceNodes = nullptr;
};

struct ChildRun {
  std::vector<Frame> frames;
  bool hardware = false;   // the renderer when the body ended
  bool windowed = true;
  std::string log;
};

// Starts the engine on the SDL backend in a child process (one engine per
// process) and runs body(window id) there; the frames it returns come back.
template <class Body>
ChildRun RunEngineChild(const std::string& dir, const ChildOptions& o, Body body) {
  const std::string title = "QvLib GL scene " + std::to_string(getpid()) + " " + o.renderer;
  const std::string out = dir + "/frames.rgb";
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("QV_PLATFORM", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("QV_RENDERER", o.renderer, 1);
    if (o.glDriver) setenv("SDL_OPENGL_LIBRARY", o.glDriver, 1);
    if (o.deviceNodes) GlTestSetDeviceNodeDir(o.deviceNodes);
    PlatSetBackend(PLATFORM_SDL);
    SetWindowTitleText(title.c_str());
    ChangeWindowMode(1);
    SetScreenMode(o.width, o.height, o.colorBits, 0);
    SetEmulate320x240(o.emulate320x240 ? 1 : 0);
    if (StartEngine() != 0) _exit(121);
    SelectDrawScreen(TARGET_BACK);
    const std::string window =
        Capture("timeout 20 xdotool search --sync --onlyvisible --name '^" + title + "$' | tail -1");
    if (window.empty()) _exit(122);
    const std::vector<Frame> frames = body(std::stoul(window));
    std::ofstream f(out, std::ios::binary);
    f << frames.size() << ' ' << RendererState.UseHardware << ' ' << IsWindowedMode() << '\n';
    for (const Frame& fr : frames) {
      f << fr.width << ' ' << fr.height << '\n';
      f.write(reinterpret_cast<const char*>(fr.rgb.data()), static_cast<std::streamsize>(fr.rgb.size()));
    }
    f.close();
    EndEngine();
    _exit(0);
  }
  ChildRun run;
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << o.renderer << " status " << status;
  std::ifstream f(out, std::ios::binary);
  size_t count = 0;
  int hw = 0, windowed = 1;
  f >> count >> hw >> windowed;
  run.hardware = hw != 0;
  run.windowed = windowed != 0;
  for (size_t i = 0; i < count && f; ++i) {
    Frame fr;
    f >> fr.width >> fr.height;
    f.get();
    if (fr.width <= 0 || fr.height <= 0) break;
    fr.rgb.resize(size_t(fr.width) * size_t(fr.height) * 3);
    f.read(reinterpret_cast<char*>(fr.rgb.data()), static_cast<std::streamsize>(fr.rgb.size()));
    run.frames.push_back(std::move(fr));
  }
  run.log = PlatCp932ToUtf8(ReadFile(dir + "/Log.txt").c_str());
  return run;
}

// The scene's picture once it stands still.
Shot RunScene(const std::string& dir, const char* renderer, bool emulate320x240, int colorBits,
              const char* glDriver = nullptr, const char* deviceNodes = nullptr) {
  ChildOptions o{renderer};
  o.colorBits = colorBits;
  o.emulate320x240 = emulate320x240;
  o.glDriver = glDriver;
  o.deviceNodes = deviceNodes;
  ChildRun run = RunEngineChild(dir, o, [](unsigned long window) {
    return std::vector<Frame>{StableFrame(window, DrawScene)};
  });
  Shot shot;
  if (!run.frames.empty()) shot.frame = run.frames[0];
  shot.hardware = run.hardware;
  shot.log = run.log;
  return shot;
}

// Share of pixels differing by more than 2 in some channel.
double ShareBeyondTwo(const Frame& a, const Frame& b) {
  size_t off = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 2) {
        ++off;
        break;
      }
  return double(off) / double(a.rgb.size() / 3);
}

struct SceneCase {
  const char* name;
  bool emulate320x240;
  int colorBits;       // asked for by both runs
  // The software run's depth: a window on the device draws in the
  // desktop's 32 bits whatever was asked for, so its frames are compared
  // with a 32-bit software run.
  int softwareBits;
};

TEST(SdlGl, FramesMatchTheSoftwareRendererInTheWindowAndAt320x240) {
  XvfbServer x;
  if (!x.ok()) GTEST_SKIP() << "Xvfb or xdotool missing";
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const SceneCase cases[] = {
      {"640x480 window", false, 32, 32},
      {"320x240 stretched", true, 32, 32},
      {"640x480 window asking for 16 bits", false, 16, 32},
  };
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::ScratchFolder soft("sdl_gl_soft"), gl("sdl_gl_gl");
    const Shot s = RunScene(soft.str(), "software", c.emulate320x240, c.softwareBits);
    const Shot g = RunScene(gl.str(), "gl", c.emulate320x240, c.colorBits);
    ASSERT_FALSE(s.hardware);
    ASSERT_TRUE(g.hardware) << g.log;
    ASSERT_EQ(s.frame.width, 640);
    ASSERT_EQ(s.frame.height, 480);
    ASSERT_EQ(g.frame.width, s.frame.width);
    ASSERT_EQ(g.frame.height, s.frame.height);
    // Flat fills are exact on a 32-bit screen and blending within 2; edges
    // of the circle, the line and the glyphs may fall on other pixels under
    // the device's rasterisation rules. In 320 x 240 the window pixel shows
    // the screen pixel at half its coordinates.
    struct Point { int x, y; bool blended; };
    for (Point p : {Point{30, 30, false}, Point{600, 190, false}, Point{160, 340, false},
                    Point{320, 200, true}, Point{630, 470, c.emulate320x240}}) {
      const int tolerance = p.blended ? 2 : 0;
      EXPECT_TRUE(Near(g.frame.at(p.x, p.y), s.frame.at(p.x, p.y), tolerance)) << "at " << p.x << "," << p.y;
    }
    EXPECT_LE(ShareBeyondTwo(g.frame, s.frame), 0.02);
    // The stretched picture is the upper-left quarter, doubled.
    if (c.emulate320x240) {
      EXPECT_EQ(g.frame.at(41, 41), g.frame.at(40, 40));
    }
  }
}

TEST(SdlGl, WithoutOpenGLTheStartNamesTheStepAndTheSoftwareRendererDraws) {
  XvfbServer x;
  if (!x.ok()) GTEST_SKIP() << "Xvfb or xdotool missing";
  qvtest::ScratchFolder dir("sdl_gl_fallback");
  // SDL cannot load this OpenGL library: the window is made without
  // OpenGL, and the device's start fails at its first step.
  const Shot shot = RunScene(dir.str(), "gl", false, 32, "/nonexistent/libGL.so.1");
  EXPECT_FALSE(shot.hardware);
  EXPECT_NE(shot.log.find("OpenGL: the SDL window cannot take an OpenGL context"), std::string::npos)
      << shot.log;
  ASSERT_EQ(shot.frame.width, 640);
  EXPECT_EQ(shot.frame.at(30, 30), (Rgb{200, 40, 40}));
  EXPECT_EQ(shot.frame.at(600, 190), (Rgb{40, 200, 90}));
}

// Without QV_RENDERER the device is tried only where a GPU can run it: a
// machine without a GPU device node, or whose OpenGL turns out to rasterise
// on the CPU, draws with the software renderer and says why.
TEST(SdlGl, ByDefaultOnlyAGpuDrawsAndACpuRasterizerFallsBackToSoftware) {
  XvfbServer x;
  if (!x.ok()) GTEST_SKIP() << "Xvfb or xdotool missing";
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  qvtest::ScratchFolder nodes("sdl_gl_nodes");
  std::filesystem::create_directories(nodes.path() / "dri" / "renderD128");
  const std::string withNode = nodes.str();
  const struct {
    const char* deviceNodes;
    const char* logLine;
  } cases[] = {
      {"/nonexistent", "OpenGL: no GPU device (/dev/dri, /dev/nvidia0)"},
      {withNode.c_str(), "OpenGL draws on the CPU here (no GPU driver)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviceNodes);
    qvtest::ScratchFolder dir("sdl_gl_default");
    const Shot shot = RunScene(dir.str(), "default", false, 32, nullptr, c.deviceNodes);
    EXPECT_FALSE(shot.hardware);
    EXPECT_NE(shot.log.find(c.logLine), std::string::npos) << shot.log;
    ASSERT_EQ(shot.frame.width, 640);
    EXPECT_EQ(shot.frame.at(30, 30), (Rgb{200, 40, 40}));
  }
}

// Pixels of two frames of one size that differ at all.
int CountChanged(const Frame& a, const Frame& b) {
  int n = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); i += 3)
    if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++n;
  return n;
}

TEST(SdlGl, ALostDeviceIsRecreatedOnReactivationWithEveryImageAsBefore) {
  XvfbServer x;
  if (!x.ok()) GTEST_SKIP() << "Xvfb or xdotool missing";
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  qvtest::ScratchFolder dir("sdl_gl_lost");
  ChildRun run = RunEngineChild(dir.str(), ChildOptions{"gl"}, [](unsigned long window) {
    std::vector<Frame> out;
    const int back = LoadImageFile(QV_SOURCE_DIR "/media/back.png", 0);
    const int logo = LoadImageFile(QV_SOURCE_DIR "/media/logo.png", 0);
    const int part = DeriveImage(10, 10, 120, 40, logo);
    if (back < 0 || logo < 0 || part < 0) return out;
    // Opaque, keyed, derived and blended draws of images from files.
    auto draw = [&]() {
      ClearScreen(nullptr);
      DrawImage(0, 0, back, 0);
      DrawImage(40, 60, logo, 1);
      DrawImage(300, 330, part, 0);
      SetBlendMode(BLEND_ALPHA, 128);
      DrawImage(200, 200, logo, 1);
      SetBlendMode(BLEND_NONE, 0);
    };
    out.push_back(StableFrame(window, draw));
    // The device goes; the window, still in window mode, is deactivated and
    // activated again, which makes the engine look at the device.
    GpuForceDeviceLost();
    FlipScreen();
    PlatPostMessage(GetMainWindowHandle(), PLAT_WM_ACTIVATE, 0, 0);
    PlatPostMessage(GetMainWindowHandle(), PLAT_WM_ACTIVATE, 1, 0);
    out.push_back(StableFrame(window, draw));
    if (DeviceObjects.Lost) out.clear();
    return out;
  });
  ASSERT_TRUE(run.hardware) << run.log;
  ASSERT_EQ(run.frames.size(), 2u) << run.log;
  const Frame& before = run.frames[0];
  const Frame& after = run.frames[1];
  ASSERT_EQ(before.width, 640);
  EXPECT_NE(before.at(5, 5), (Rgb{0, 0, 0})) << "the background image did not show";
  EXPECT_NE(run.log.find("グラフィックの復帰が完了しました"), std::string::npos) << run.log;
  ASSERT_EQ(after.width, before.width);
  EXPECT_EQ(CountChanged(before, after), 0);
}

TEST(SdlGl, FullScreenPresentsTheSamePictureAsTheWindow) {
  XvfbServer x;
  if (!x.ok()) GTEST_SKIP() << "Xvfb or xdotool missing";
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // The private X server has one mode, its own 1024 x 768: full screen can
  // only take that size.
  auto windowThenFull = [](unsigned long window) {
    std::vector<Frame> out;
    out.push_back(StableFrame(window, DrawScene));
    if (ChangeWindowMode(0) != 0) return out;
    SelectDrawScreen(TARGET_BACK);   // the mode change restarted graphics
    out.push_back(StableFrame(window, DrawScene));
    return out;
  };
  ChildOptions gl{"gl"}, software{"software"};
  gl.width = software.width = 1024;
  gl.height = software.height = 768;
  qvtest::ScratchFolder glDir("sdl_gl_full"), softDir("sdl_soft_full");
  const ChildRun g = RunEngineChild(glDir.str(), gl, windowThenFull);
  const ChildRun s = RunEngineChild(softDir.str(), software, windowThenFull);
  ASSERT_EQ(g.frames.size(), 2u) << g.log;
  ASSERT_EQ(s.frames.size(), 2u) << s.log;
  EXPECT_TRUE(g.hardware) << g.log;
  EXPECT_FALSE(g.windowed);
  EXPECT_FALSE(s.windowed);
  const Frame& window = g.frames[0];
  const Frame& full = g.frames[1];
  ASSERT_EQ(full.width, 1024);
  ASSERT_EQ(full.height, 768);
  ASSERT_EQ(window.width, full.width);
  EXPECT_EQ(CountChanged(window, full), 0);
  // And the software renderer's full screen shows it too: flat fills exact,
  // edges and blending as in the window comparison.
  const Frame& soft = s.frames[1];
  ASSERT_EQ(soft.width, full.width);
  for (auto [px, py] : {std::pair{30, 30}, std::pair{600, 190}, std::pair{160, 340}, std::pair{900, 700}})
    EXPECT_EQ(full.at(px, py), soft.at(px, py)) << "at " << px << "," << py;
  EXPECT_TRUE(Near(full.at(320, 200), soft.at(320, 200), 2));
  EXPECT_LE(ShareBeyondTwo(full, soft), 0.02);
}

TEST(GameOnSdlGl, TheTitleShowsThroughTheDeviceAndAWindowClosedFromOutsideEndsCleanly) {
  XvfbServer x;
  if (!x.ok()) GTEST_SKIP() << "Xvfb or xdotool missing";
  qvtest::ScratchFolder dir("sdl_gl_game");
  const pid_t game = fork();
  if (game == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(QV_SOURCE_DIR) != 0) _exit(120);
    setenv("QV_PLATFORM", "sdl", 1);
    setenv("QV_RENDERER", "gl", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("QV_INPUT_SCRIPT");
    const std::string log = dir.str() + "/out.txt";
    if (!freopen(log.c_str(), "w", stderr)) _exit(122);
    execl(QV_GAME_BIN, QV_GAME_BIN, static_cast<char*>(nullptr));
    _exit(121);
  }
  const std::string window =
      Capture("timeout 20 xdotool search --sync --onlyvisible --name 'Quadrix ver0.02' | tail -1");
  ASSERT_FALSE(window.empty()) << "no game window";
  // The credit and then the title: frames keep arriving through the device
  // (the picture changes) until the title's still picture.
  Frame first, f;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool changed = false;
  while (!changed && std::chrono::steady_clock::now() < deadline) {
    if (GrabWindow(std::stoul(window), &f)) {
      if (!first.ok()) first = f;
      changed = f.rgb != first.rgb;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(changed) << "the window never showed a second picture";
  // Mesa's driver is loaded only by a context that was made.
  const std::string maps = ReadFile("/proc/" + std::to_string(game) + "/maps");
  EXPECT_NE(maps.find("_dri.so"), std::string::npos) << "no OpenGL driver in the game";
  std::system(("xdotool windowclose " + window + " 2>/dev/null").c_str());
  int status = -1;
  for (int i = 0; i < 300 && waitpid(game, &status, WNOHANG) != game; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!WIFEXITED(status)) {
    kill(game, SIGKILL);
    waitpid(game, &status, 0);
    FAIL() << "the game did not end when its window was destroyed\n" << ReadFile(dir.str() + "/out.txt");
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir.str() + "/out.txt");
}

}  // namespace
