// The SDL backend on a real (virtual) X server: the sample's window, its
// title and size, a refused second copy, a clean exit on a window-manager
// close, the desktop depth of a 24-bit screen, and the CPU speed a start
// with the log off still measures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/engine.h"
#include "platform/backend.h"
#include "platform/text.h"
#include "platform/window.h"
#include "qvlib.h"
#include "tests/support/scratch.h"

namespace {
// Environment words giving a child its own runtime folder (instance locks)
// and a session bus nobody listens on, so it neither meets other programs
// on the machine nor makes libdbus fork dbus-launch from a threaded process.
std::string PrivateSession(const std::string& dir) {
  return "XDG_RUNTIME_DIR='" + dir + "' DBUS_SESSION_BUS_ADDRESS='unix:path=" + dir + "/no-bus' ";
}

bool HaveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0; }

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string SelfPath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

TEST(SdlWindow, SampleShowsItsWindowRefusesASecondCopyAndClosesCleanly) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run or xdotool missing";
  qvtest::ScratchFolder scratch("sdl");
  const std::string dir = scratch.str();
  std::filesystem::create_directories(dir + "/a");
  std::filesystem::create_directories(dir + "/b");
  std::string title = "QvLib SDL check " + std::to_string(getpid());
  std::string script = dir + "/run.sh";
  std::ofstream(script) << R"(
S=$1; X=$2; T=$3; D=$4
export QV_PLATFORM=sdl SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$D" DBUS_SESSION_BUS_ADDRESS="unix:path=$D/no-bus"
(cd "$D/a" && exec "$S" "$T" > out.txt 2>&1) &
P=$!
W=$(timeout 20 xdotool search --sync --name "^$T\$" | head -1)
if [ -z "$W" ]; then kill $P; echo nowindow > "$D/first_rc.txt"; exit 0; fi
# Close only once the start has finished, however busy the machine is.
i=0
while ! iconv -f CP932 -t UTF-8 "$D/a/Log.txt" 2>/dev/null | grep -q "文字コードバッファの初期化を行います... 完了しました" && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
# The presentation may have re-created the X window: look it up again.
sleep 0.5
W=$(timeout 20 xdotool search --sync --name "^$T\$" | head -1)
xdotool getwindowgeometry "$W" > "$D/geometry.txt"
xdotool getwindowname "$W" > "$D/name.txt"
(cd "$D/b" && timeout 20 "$S" "$T" > out.txt 2>&1); echo $? > "$D/second_rc.txt"
"$X" "$W"
i=0
while kill -0 $P 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
kill $P 2>/dev/null
wait $P; echo $? > "$D/first_rc.txt"
# On both renderers: what draws to the window (the streaming renderer, the
# OpenGL context) lets go of it before it is destroyed.
for R in software gl; do
mkdir -p "$D/c_$R"
(cd "$D/c_$R" && QV_RENDERER=$R exec "$S" "$T closed by xdotool $R" > out.txt 2>&1) &
P=$!
W=$(timeout 20 xdotool search --sync --name "^$T closed by xdotool $R\$" | head -1)
i=0
while ! iconv -f CP932 -t UTF-8 "$D/c_$R/Log.txt" 2>/dev/null | grep -q "文字コードバッファの初期化を行います... 完了しました" && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
sleep 0.5
W=$(timeout 20 xdotool search --sync --name "^$T closed by xdotool $R\$" | head -1)
[ -n "$W" ] && xdotool windowclose "$W"
i=0
while kill -0 $P 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
kill $P 2>/dev/null
wait $P; echo $? > "$D/third_rc_$R.txt"
done
)";
  std::string cmd = "timeout 300 xvfb-run -a -s '-screen 0 1024x768x24' sh '" + script + "' '" + QV_SAMPLE + "' '" +
                    QV_XCLOSE + "' '" + title + "' '" + dir + "' > '" + dir + "/xvfb.txt' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Read(dir + "/xvfb.txt");
  EXPECT_EQ(Read(dir + "/first_rc.txt"), "0\n") << Read(dir + "/a/out.txt");
  EXPECT_NE(Read(dir + "/geometry.txt").find("Geometry: 640x480"), std::string::npos) << Read(dir + "/geometry.txt");
  EXPECT_EQ(Read(dir + "/name.txt"), title + "\n");
  EXPECT_EQ(Read(dir + "/second_rc.txt"), "1\n");
  std::string second = PlatCp932ToUtf8(Read(dir + "/b/Log.txt").c_str());
  EXPECT_NE(second.find("ソフトの二重起動検査... 二重起動されています、ソフトを終了します\r\n"), std::string::npos)
      << second;
  std::string first = PlatCp932ToUtf8(Read(dir + "/a/Log.txt").c_str());
  EXPECT_NE(first.find("ウインドウを閉じようとしています\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Alloc memory dump\r\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("２４ビットカラー"), std::string::npos);
  // A window destroyed from outside (xdotool windowclose) ends the program
  // as cleanly as a close request.
  for (const char* renderer : {"software", "gl"}) {
    EXPECT_EQ(Read(dir + "/third_rc_" + renderer + ".txt"), "0\n")
        << renderer << "\n" << Read(dir + "/c_" + std::string(renderer) + "/out.txt");
    const std::string log = PlatCp932ToUtf8(Read(dir + "/c_" + std::string(renderer) + "/Log.txt").c_str());
    // The renderer asked for is the one that drew.
    EXPECT_EQ(log.find("Driver:OpenGL") != std::string::npos, std::string(renderer) == "gl") << log;
  }
}

// Runs inside xvfb-run, started by the test below, against a 24-bit screen.
// Registered only there, so test discovery never lists it.
class InsideXvfb : public ::testing::Test {
  void TestBody() override {
    PlatSetBackend(PLATFORM_SDL);
    int w = 0, h = 0, bits = 0;
    ASSERT_EQ(PlatGetDesktopMode(&w, &h, &bits), 1);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(bits, 32);
  }
};
const bool g_insideXvfbRegistered =
    std::getenv("QV_INSIDE_XVFB") &&
    ::testing::RegisterTest("SdlDesktopChild", "InsideXvfb", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new InsideXvfb; });

// Runs one SdlDesktopChild check of this program under its own xvfb-run,
// in a scratch folder with a private session. Exit 0 also comes from a
// child that skipped or matched nothing: the one check must have passed.
void RunChildInsideXvfb(const char* check, const std::string& env, const std::string& serverArgs) {
  qvtest::ScratchFolder scratch(check);
  const std::string out = scratch.str() + "/child.txt";
  std::string cmd = "cd '" + scratch.str() + "' && QV_INSIDE_XVFB=1 " + PrivateSession(scratch.str()) +
                    env + " timeout 60 xvfb-run -a " + serverArgs + " '" + SelfPath() +
                    "' --gtest_filter=SdlDesktopChild." + check + " > '" + out + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << Read(out);
  EXPECT_NE(Read(out).find("[  PASSED  ] 1 test."), std::string::npos) << Read(out);
}

TEST(SdlDesktop, ATwentyFourBitScreenReportsThirtyTwoBits) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run missing";
  (void)g_insideXvfbRegistered;
  RunChildInsideXvfb("InsideXvfb", "", "-s '-screen 0 1024x768x24'");
}

// Runs inside xvfb-run, started by the test below: a start with the log off
// does not wait for the CPU-speed measurement, whose value still arrives
// (by the end at the latest).
class SpeedInsideXvfb : public ::testing::Test {
  void TestBody() override {
    PlatSetBackend(PLATFORM_SDL);
    SetLogOutputEnabled(0);
    ChangeWindowMode(1);
    ASSERT_EQ(StartEngine(), 0);
    EndEngine();
    if (!CpuFeatures.tsc) GTEST_SKIP() << "no time-stamp counter";
    EXPECT_GT(CpuFeatures.mhz, 0);
    EXPECT_NEAR(CpuFeatures.mhz, CpuFeatures.tscPerSecond / 1000000, 1);   // one measurement behind both
  }
};
const bool g_speedInsideXvfbRegistered =
    std::getenv("QV_INSIDE_XVFB") &&
    ::testing::RegisterTest("SdlDesktopChild", "SpeedInsideXvfb", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new SpeedInsideXvfb; });

TEST(SdlDesktop, AStartWithTheLogOffStillMeasuresTheCpuSpeed) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run missing";
  (void)g_speedInsideXvfbRegistered;
  RunChildInsideXvfb("SpeedInsideXvfb", "SDL_AUDIODRIVER=dummy QV_RENDERER=software env -u QV_LOG", "");
}
}  // namespace
