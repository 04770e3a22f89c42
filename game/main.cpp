// Entry point: finds the media folder, then runs the game.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool HoldsMedia(const std::string& dir) {
  return Exists(dir + "/media") || Exists(dir + "/media.QVA");
}

// <bin>/../share/quadrix for the running executable, or "" when unknown.
std::string InstalledDataFolder() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  std::string bin(exe);
  size_t slash = bin.rfind('/');
  if (slash == std::string::npos) return "";
  bin.resize(slash);
  return bin + "/../share/quadrix";
}

// The engine reads these once it starts; a relative one must keep naming
// the same file after the working folder moves to the media.
void AnchorRelativePathVariables(const std::string& cwd) {
  static const char* const kNames[] = {"QV_FRAME_DIR", "QV_INPUT_SCRIPT", "QV_AUDIO_CAPTURE"};
  for (const char* name : kNames) {
    const char* value = std::getenv(name);
    if (!value || !*value || value[0] == '/') continue;
    setenv(name, (cwd + "/" + value).c_str(), 1);
  }
}

// The game names its files "media/...": it runs from the folder that holds
// them. The current folder wins (a source checkout); an installed game
// finds its own beside the install tree.
bool EnterMediaFolder() {
  if (HoldsMedia(".")) return true;
  std::string installed = InstalledDataFolder();
  if (!installed.empty() && HoldsMedia(installed)) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd))) AnchorRelativePathVariables(cwd);
    if (chdir(installed.c_str()) == 0) return true;
  }
  std::fprintf(stderr, "quadrix: no media found: neither ./media nor ./media.QVA%s%s exists; "
                       "pictures and sounds will be missing\n",
               installed.empty() ? "" : " nor ", installed.empty() ? "" : (installed + "/media").c_str());
  return false;
}

}  // namespace

int main() {
  EnterMediaFolder();
  return RunQuadrix();
}
