// Frame dumps of the headless window: requested by the input script or
// every n-th presentation, written as 8-bit RGB PNG files.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "graphics_fixture.h"

namespace {

class DumpDir {
 public:
  DumpDir() : scratch_("dumps"), path_(scratch_.str()) {}
  std::set<std::string> Files() const {
    std::set<std::string> out;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.insert(e->d_name);
      closedir(d);
    }
    return out;
  }
  const std::string& path() const { return path_; }

 private:
  qvtest::ScratchFolder scratch_;
  std::string path_;
};

TEST(FrameDump, ScriptAndEveryNthPresentationAreWritten) {
  DumpDir dir;
  setenv("QV_FRAME_DIR", dir.path().c_str(), 1);
  setenv("QV_FRAME_EVERY", "2", 1);
  HeadlessResetSession();
  // One name per presentation: the script's dumps fall between the periodic ones.
  HeadlessLoadScript("1 dump second\n3 dump fourth\n");
  {
    GraphicsOn on(16);
    for (int i = 0; i < 4; ++i) {
      ClearScreen(nullptr);
      DrawRect(0, 0, 10 * (i + 1), 10, MakeColor(255, 255, 255), 1);
      ASSERT_EQ(FlipScreen(), 0);
    }
    // The written picture is the presented one, widened to 8 bits.
    RgbImage last = PresentedFrame();
    RgbImage fourth;
    ASSERT_TRUE(ReadRgbPng(dir.path() + "/fourth.png", &fourth));
    EXPECT_EQ(fourth.width, 640);
    EXPECT_EQ(fourth.height, 480);
    EXPECT_TRUE(fourth.rgb == last.rgb);
    EXPECT_EQ(fourth.At(39, 9)[0], 255);
    EXPECT_EQ(fourth.At(40, 9)[0], 0);
  }
  unsetenv("QV_FRAME_DIR");
  unsetenv("QV_FRAME_EVERY");
  HeadlessResetSession();
  HeadlessLoadScript("");
  std::set<std::string> expected = {"second.png", "fourth.png", "frame_000000.png",
                                    "frame_000002.png"};
  EXPECT_EQ(dir.Files(), expected);
}

}  // namespace
