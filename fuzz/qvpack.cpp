// qvpack --list / --extract fuzz target: the input is an archive file. It is
// listed, then extracted into a fresh folder; every place extraction would
// write must lie inside that folder, and nothing may appear beside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "unpack.h"

namespace fs = std::filesystem;

namespace {

// Built once per process from TMPDIR (or /tmp when it is unset or empty) and the pid, so
// concurrent fuzz processes never share a folder.
const fs::path& WorkDir() {
  static fs::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / ("qv_fuzz_qvpack_" + std::to_string(getpid()));
  }();
  return dir;
}

// Works lexically, without touching the disk. Dest "/w/out" and target "/w/out/a/../../x" give
// "../x", whose leading ".." means outside. An empty result (for example a relative target against
// an absolute dest) and "." (the folder itself) also count as outside.
bool Inside(const fs::path& target, const fs::path& dest) {
  fs::path rel = target.lexically_normal().lexically_relative(dest.lexically_normal());
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::error_code ec;
  // Each run starts from an empty folder, so a file left by an earlier input is never blamed on
  // this one. Errors go to ec and are ignored.
  fs::remove_all(WorkDir(), ec);
  fs::create_directories(WorkDir(), ec);
  const fs::path archive = WorkDir() / "in.qva", dest = WorkDir() / "out";
  FILE* f = std::fopen(archive.string().c_str(), "wb");
  if (!f) {
    fs::remove_all(WorkDir(), ec);
    return 0;
  }
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Opened once and kept for the process; the listing is skipped if it could not be opened.
  static FILE* sink = std::fopen("/dev/null", "w");

  ArchiveReader r{};
  if (OpenArchiveStream(&r, archive.string().c_str(), nullptr) < 0) {
    fs::remove_all(WorkDir(), ec);
    return 0;
  }
  if (sink) ListArchive(&r, sink);
  std::vector<ExtractItem> plan;
  // Targets are checked only when planning succeeds, and before ExtractArchive writes anything.
  if (PlanExtraction(&r, dest, &plan))
    for (const ExtractItem& item : plan)
      if (!Inside(item.target, dest)) {
        std::fprintf(stdout, "extraction would write outside its folder: %s\n", item.target.string().c_str());
        std::abort();
      }
  ExtractArchive(&r, dest, false);
  CloseArchive(&r);
  // After extraction only in.qva and out may exist in the work folder.
  for (const auto& e : fs::directory_iterator(WorkDir(), ec))
    if (e.path() != archive && e.path() != dest) {
      std::fprintf(stdout, "extraction wrote beside its folder: %s\n", e.path().string().c_str());
      std::abort();
    }
  fs::remove_all(WorkDir(), ec);
  return 0;
}
