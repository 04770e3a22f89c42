// Where a program's data is: beside it (a source checkout, a copied folder)
// or in the share folder of the prefix it was installed under.
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool HoldsAny(const std::string& dir, const char* const* names, int count) {
  for (int i = 0; i < count; i++)
    if (names[i] && Exists(dir + "/" + PlatTextToUtf8(names[i]))) return true;
  return false;
}

// <bin>/../share/<program> for the running executable, or "" when unknown.
std::string InstalledDataFolder(const char* program) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  std::string bin(exe);
  size_t slash = bin.rfind('/');
  if (slash == std::string::npos) return "";
  bin.resize(slash);
  return bin + "/../share/" + PlatTextToUtf8(program);
}

// The backends read these once the engine starts; a relative one must keep
// naming the same file after the current folder moves to the data.
void AnchorRelativePathVariables(const std::string& cwd) {
  static const char* const kNames[] = {"QV_FRAME_DIR", "QV_INPUT_SCRIPT", "QV_AUDIO_CAPTURE"};
  for (const char* name : kNames) {
    const char* value = std::getenv(name);
    if (!value || !*value || value[0] == '/') continue;
    setenv(name, (cwd + "/" + value).c_str(), 1);
  }
}

void Tell(char* out, int size, const std::string& text) {
  if (!out || size <= 0) return;
  size_t n = text.size() < size_t(size) ? text.size() : size_t(size) - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

int PlatEnterDataFolder(const char* program, const char* const* names, int count, char* triedOut,
                        int triedSize) {
  Tell(triedOut, triedSize, "");
  if (!program || !names || count <= 0) return 0;
  if (HoldsAny(".", names, count)) return 1;
  std::string installed = InstalledDataFolder(program);
  if (installed.empty()) return 0;
  if (HoldsAny(installed, names, count)) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd))) AnchorRelativePathVariables(cwd);
    if (chdir(installed.c_str()) == 0) return 1;
  }
  Tell(triedOut, triedSize, names[0] ? installed + "/" + PlatTextToUtf8(names[0]) : installed);
  return 0;
}
