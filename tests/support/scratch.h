// Where tests put what they make. Scratch folders live under TMPDIR (else
// /tmp) and are removed with everything in them when their guard goes out of
// scope, so a run leaves nothing behind; pictures of failed comparisons go to
// the build folder, never into the source tree.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace qvtest {

class ScratchFolder {
 public:
  // A fresh, empty folder named qv_<tag>_XXXXXX.
  explicit ScratchFolder(const std::string& tag) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / ("qv_" + tag + "_XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  bool ok() const { return !path_.empty(); }

 private:
  std::filesystem::path path_;
};

// One scratch folder per test process, removed when the process ends: for
// helpers that hand out plain paths (each discovered test runs alone).
inline const std::filesystem::path& ProcessScratch(const std::string& tag) {
  static ScratchFolder folder(tag);
  return folder.path();
}

// Where a failed comparison against `goldenPath` (.../<suite>/golden/<name>.png)
// writes its actual picture: <build>/test-output/<suite>/<name>.actual.png.
inline std::string ActualImagePath(const std::string& goldenPath) {
  std::filesystem::path golden(goldenPath);
  std::filesystem::path dir = std::filesystem::path(QV_TEST_OUTPUT) /
                              golden.parent_path().parent_path().filename();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / (golden.stem().string() + ".actual.png")).string();
}

}  // namespace qvtest
