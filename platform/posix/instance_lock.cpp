// The per-desktop instance lock behind a window class's identity.
#include "platform/window/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void AppendEscaped(std::string& out, const char* text) {
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
    if (*c < 0x20 || *c >= 0x7F || *c == '/' || *c == '%' || *c == '\\') {
      char esc[4];
      std::snprintf(esc, sizeof(esc), "%%%02X", *c);
      out += esc;
    } else {
      out += static_cast<char>(*c);
    }
  }
}

// Without XDG_RUNTIME_DIR the folder is $TMPDIR (or /tmp)/qvlib-<uid>, used only when it
// is a real directory of ours that nobody else can write: other users must
// not be able to plant or remove our lock files.
std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return xdg;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvlib-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0)
    return "";
  return dir;
}

}  // namespace

std::string InstanceLockPath(const char* desktop, const char* name) {
  std::string dir = RuntimeFolder();
  if (dir.empty()) return "";
  std::string path = dir + "/qvlib-";
  AppendEscaped(path, desktop);
  path += '-';
  AppendEscaped(path, name);
  return path + ".lock";
}

int InstanceLockAcquire(const std::string& path) {
  if (path.empty()) return -2;
  // A holder that exits removes the file after we opened it: the flock we
  // then win is on a name nobody else sees, so check and try again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -2;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      return fd;
    close(fd);
  }
  return -2;
}

void InstanceLockRelease(int fd, const std::string& path) {
  if (fd < 0) return;
  if (!path.empty()) unlink(path.c_str());
  close(fd);
}

bool InstanceLockHeld(const std::string& path) {
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}
