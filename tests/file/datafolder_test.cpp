// EnterDataFolder: the data beside the program, or in its install tree
// (<folder of the executable>/../share/<program>).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/scratch.h"
#include "qvlib.h"

namespace {

namespace fs = std::filesystem;

// Runs the case in its own current folder and restores the old one (and
// QV_FRAME_DIR) afterwards.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    old_ = fs::current_path();
    fs::current_path(scratch_.path());
    const char* frames = std::getenv("QV_FRAME_DIR");
    hadFrames_ = frames != nullptr;
    if (frames) oldFrames_ = frames;
  }
  void TearDown() override {
    fs::current_path(old_);
    if (hadFrames_) setenv("QV_FRAME_DIR", oldFrames_.c_str(), 1);
    else unsetenv("QV_FRAME_DIR");
  }
  qvtest::ScratchFolder scratch_{"datafolder"};
  fs::path old_;
  bool hadFrames_ = false;
  std::string oldFrames_;
};

TEST_F(DataFolderTest, RefusesMissingNames) {
  EXPECT_EQ(EnterDataFolder(nullptr, "media"), -1);
  EXPECT_EQ(EnterDataFolder("prog", nullptr), -1);
  EXPECT_EQ(EnterDataFolder("", "media"), -1);
  EXPECT_EQ(EnterDataFolder("prog", ""), -1);
}

// The current folder wins when it holds the folder or its archive.
TEST_F(DataFolderTest, KeepsTheCurrentFolderThatHoldsTheData) {
  fs::create_directory("media");
  EXPECT_EQ(EnterDataFolder("qv_no_such_program", "media"), 0);
  EXPECT_EQ(fs::current_path(), fs::canonical(scratch_.path()));
  fs::remove("media");
  std::ofstream("media.QVA") << "x";
  EXPECT_EQ(EnterDataFolder("qv_no_such_program", "media"), 0);
  EXPECT_EQ(fs::current_path(), fs::canonical(scratch_.path()));
}

TEST_F(DataFolderTest, SaysSoWhenNoFolderHoldsTheData) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(EnterDataFolder("qv_no_such_program", "media"), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fs::current_path(), fs::canonical(scratch_.path()));
  fs::path installed = fs::read_symlink("/proc/self/exe").parent_path() / ".." / "share" / "qv_no_such_program";
  EXPECT_EQ(err, "qv_no_such_program: no media found: neither ./media nor ./media.QVA nor " +
                     (installed / "media").string() + " exists; pictures and sounds will be missing\n");
}

// An installed program started elsewhere moves to its share folder; a
// relative output path set for it keeps naming the folder it was started in.
TEST_F(DataFolderTest, EntersTheInstalledFolderAndAnchorsRelativePaths) {
  const std::string program = "qv_datafolder_test_" + std::to_string(getpid());
  fs::path share = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "share" / program;
  ASSERT_TRUE(fs::create_directories(share / "media"));
  setenv("QV_FRAME_DIR", "frames", 1);
  EXPECT_EQ(EnterDataFolder(program.c_str(), "media"), 0);
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(share));
  EXPECT_EQ(std::string(std::getenv("QV_FRAME_DIR")), (fs::canonical(scratch_.path()) / "frames").string());
  fs::current_path(old_);
  fs::remove_all(share);
}

}  // namespace
