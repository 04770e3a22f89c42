// The per-desktop instance lock: one holder per user, desktop and class,
// released and removed at the end, private folder when XDG_RUNTIME_DIR is
// unset.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/window/instance_lock.h"

namespace {

#ifdef _WIN32
// The lock folder is the user's temporary one (TMP) on Windows: a scratch
// folder stands in for it for the test's life.
class ScratchTemp {
 public:
  ScratchTemp() {
    wchar_t old[32768];
    DWORD n = GetEnvironmentVariableW(L"TMP", old, 32768);
    had_ = n > 0 && n < 32768;
    if (had_) old_ = old;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    dir_ = base / ("qv_lock_test_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    SetEnvironmentVariableW(L"TMP", dir_.wstring().c_str());
  }
  ~ScratchTemp() {
    SetEnvironmentVariableW(L"TMP", had_ ? old_.c_str() : nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::string dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
  std::wstring old_;
  bool had_ = false;
};

TEST(InstanceLock, OneHolderPerDesktopAndClassAndTheFileGoesAtRelease) {
  ScratchTemp temp;
  const std::string path = InstanceLockPath("WinSta0\\Default", "Quadrix ver0.02");
  EXPECT_EQ(path, temp.dir() + "\\qvlib-WinSta0%5CDefault-Quadrix ver0.02.lock");
  int fd = InstanceLockAcquire(path);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(InstanceLockHeld(path));
  EXPECT_EQ(InstanceLockAcquire(path), -1);
  const std::string other = InstanceLockPath("WinSta0\\Other", "Quadrix ver0.02");
  int otherFd = InstanceLockAcquire(other);
  EXPECT_GE(otherFd, 0);

  InstanceLockRelease(fd, path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(InstanceLockHeld(path));
  fd = InstanceLockAcquire(path);
  EXPECT_GE(fd, 0);
  InstanceLockRelease(fd, path);
  InstanceLockRelease(otherFd, other);
  EXPECT_EQ(InstanceLockAcquire(""), -2);
}

TEST(InstanceLock, NamesAreEscapedIntoOneFileName) {
  ScratchTemp temp;
  // Separators, '%', characters Windows names cannot hold and CP932 bytes
  // never leave the folder or collide.
  EXPECT_EQ(InstanceLockPath("d", "a/b\\c%:*?\"<>|\x83\x51"),
            temp.dir() + "\\qvlib-d-a%2Fb%5Cc%25%3A%2A%3F%22%3C%3E%7C%83Q.lock");
}
#else
// Points XDG_RUNTIME_DIR (or TMPDIR, with XDG unset) at a scratch folder
// for the test's life.
class ScratchRuntime {
 public:
  explicit ScratchRuntime(bool xdg) {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_lock_test_" + std::to_string(getpid());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    SaveAndSet("XDG_RUNTIME_DIR", xdg ? dir_.c_str() : nullptr, &xdg_);
    SaveAndSet("TMPDIR", dir_.c_str(), &tmpdir_);
  }
  ~ScratchRuntime() {
    Restore("XDG_RUNTIME_DIR", xdg_);
    Restore("TMPDIR", tmpdir_);
    std::filesystem::remove_all(dir_);
  }
  const std::string& dir() const { return dir_; }

 private:
  struct Saved {
    bool had = false;
    std::string value;
  };
  static void SaveAndSet(const char* name, const char* value, Saved* saved) {
    const char* old = std::getenv(name);
    saved->had = old != nullptr;
    if (old) saved->value = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  static void Restore(const char* name, const Saved& saved) {
    if (saved.had) setenv(name, saved.value.c_str(), 1);
    else unsetenv(name);
  }
  std::string dir_;
  Saved xdg_, tmpdir_;
};

TEST(InstanceLock, OneHolderPerDesktopAndClassAndTheFileGoesAtRelease) {
  ScratchRuntime runtime(true);
  const std::string path = InstanceLockPath("x11:5", "Quadrix ver0.02");
  EXPECT_EQ(path, runtime.dir() + "/qvlib-x11:5-Quadrix ver0.02.lock");

  int fd = InstanceLockAcquire(path);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(InstanceLockHeld(path));
  // A second open of the same lock (another copy) is refused...
  EXPECT_EQ(InstanceLockAcquire(path), -1);
  // ... while the same class on another display is free.
  const std::string other = InstanceLockPath("x11:6", "Quadrix ver0.02");
  int otherFd = InstanceLockAcquire(other);
  EXPECT_GE(otherFd, 0);

  InstanceLockRelease(fd, path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(InstanceLockHeld(path));
  fd = InstanceLockAcquire(path);
  EXPECT_GE(fd, 0);
  InstanceLockRelease(fd, path);
  InstanceLockRelease(otherFd, other);
}

TEST(InstanceLock, NamesAreEscapedIntoOneFileName) {
  ScratchRuntime runtime(true);
  // '/', '%' and CP932 bytes never leave the folder or collide.
  EXPECT_EQ(InstanceLockPath("x11:0", "a/b%c\x83\x51"), runtime.dir() + "/qvlib-x11:0-a%2Fb%25c%83Q.lock");
  EXPECT_EQ(InstanceLockPath("wayland-0", "../x"), runtime.dir() + "/qvlib-wayland-0-..%2Fx.lock");
}

TEST(InstanceLock, WithoutXdgRuntimeDirAPrivateFolderPerUser) {
  ScratchRuntime runtime(false);
  const std::string folder = runtime.dir() + "/qvlib-" + std::to_string(getuid());
  const std::string path = InstanceLockPath("x11:0", "Game");
  EXPECT_EQ(path, folder + "/qvlib-x11:0-Game.lock");
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder others can write is not trusted: no lock rather than one that
  // another user could plant or remove.
  chmod(folder.c_str(), 0777);
  EXPECT_EQ(InstanceLockPath("x11:0", "Game"), "");
  EXPECT_EQ(InstanceLockAcquire(""), -2);
  EXPECT_FALSE(InstanceLockHeld(""));
}

#endif

}  // namespace
