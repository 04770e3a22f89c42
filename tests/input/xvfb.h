// A private X server for tests of the SDL backend: starts Xvfb on a free
// display, points DISPLAY at it, XDG_RUNTIME_DIR at a private folder and
// the session bus at a socket nobody listens on, and stops it again.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class XvfbServer {
 public:
  XvfbServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0) return;
    for (int n = 90 + getpid() % 50; n < 190; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);   // never outlive a test killed on timeout
        // -r: no key autorepeat. A test holds a key for some frames, and a
        // loaded machine can stretch that past the repeat delay into extra
        // presses the test never made.
        execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp", "-r", static_cast<char*>(nullptr));
        _exit(127);
      }
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      for (int i = 0; i < 100; ++i) {   // up to 5 s for the server to listen
        struct stat st;
        if (stat(socket.c_str(), &st) == 0) {
          setenv("DISPLAY", display_.c_str(), 1);
          UsePrivateRuntimeFolder();
          ok_ = true;
          return;
        }
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;   // lost the race: next display
        usleep(50000);
      }
      Stop();
    }
  }
  ~XvfbServer() { Stop(); }
  bool ok() const { return ok_; }
  const std::string& display() const { return display_; }

 private:
  // The engine's instance locks live in the runtime folder: a private one
  // keeps the test apart from whatever else runs on the machine. SDL asks
  // D-Bus for a session bus at video start; with none named, libdbus forks
  // dbus-launch to make one, which ties the test to the machine's D-Bus and,
  // forked from a process with threads, can hang a sanitizer build's child
  // in malloc. A bus address in the private folder fails at once instead.
  void UsePrivateRuntimeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_xdg_XXXXXX";
    if (!mkdtemp(templ.data())) return;
    runtime_ = templ;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = old != nullptr;
    if (old) oldRuntime_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    hadBus_ = bus != nullptr;
    if (bus) oldBus_ = bus;
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime_ + "/no-bus").c_str(), 1);
  }
  void Stop() {
    if (!runtime_.empty()) {
      std::filesystem::remove_all(runtime_);
      if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
      else unsetenv("XDG_RUNTIME_DIR");
      if (hadBus_) setenv("DBUS_SESSION_BUS_ADDRESS", oldBus_.c_str(), 1);
      else unsetenv("DBUS_SESSION_BUS_ADDRESS");
      runtime_.clear();
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    ok_ = false;
  }
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string display_;
  std::string runtime_, oldRuntime_, oldBus_;
  bool hadRuntime_ = false, hadBus_ = false;
};

// Runs a shell command line in the background; returns its pid.
inline pid_t RunInBackground(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}
