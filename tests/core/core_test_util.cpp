/*
 * Provides the core tests' helpers: the headless backend is selected during static initialisation,
 * scratch folders get unique numbered names and start empty, files are read whole, text converts
 * between code page 932 and UTF-8, and the log is started in a chosen folder.
 */
#include "core_test_util.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/sysdll.h"
#include "platform/backend.h"
#include "platform/text.h"
#include "qvlib.h"
#include "tests/support/scratch.h"

namespace {
// Every test here runs on the headless machine, whatever display exists.
const int g_pinned = (PlatSetBackend(PLATFORM_HEADLESS), 0);
std::atomic<int> g_counter{0};
}  // namespace

std::string MakeScratchDir(const char* tag) {
  (void)g_pinned;
  // The atomic counter rises on every call, so two calls with tag "log" get distinct folders such
  // as log_0 and log_1.
  std::string dir = (qvtest::ProcessScratch("core") / (std::string(tag) + "_" + std::to_string(g_counter++))).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Cp932ToUtf8(const std::string& cp932) { return PlatCp932ToUtf8(cp932.c_str()); }
std::string Utf8ToCp932(const std::string& utf8) { return PlatUtf8ToCp932(utf8.c_str()); }

void UseLogFolder(const std::string& dir) {
  LoadSystemDlls();
  SetLogFolder(dir.c_str());
  SetLogOutputEnabled(1);
  StartLog();
}
