// qvpack: packs a folder into an archive the engine reads in its place
// ("media" -> "media.QVA"), lists an archive, or extracts one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "engine/file/archive.h"
#include "unpack.h"

namespace fs = std::filesystem;

namespace {

// Prints the help text to stdout for --help and to stderr alongside a usage error.
void Usage(FILE* to) {
  std::fputs(
      "usage: qvpack [options] FOLDER [ARCHIVE]   pack FOLDER (default ARCHIVE: FOLDER.QVA)\n"
      "       qvpack [--key STRING] --list ARCHIVE\n"
      "       qvpack [--key STRING] [--force] --extract ARCHIVE [FOLDER]\n"
      "                       (default FOLDER: ARCHIVE without extension; existing files\n"
      "                       stop the extraction unless --force)\n"
      "options:\n"
      "  --version N     archive format version 0..5 (default 5)\n"
      "  --key STRING    scramble with a key derived from STRING\n"
      "  --no-compress   store every file as is\n"
      "  --force         let --extract overwrite existing files\n"
      "  --help          this text\n",
      to);
}

// Exit status 0 when every entry was listed, 1 when the archive could not be opened or its tables
// are damaged; OpenArchiveForTool has already printed the reason for an open failure.
int List(const std::string& archive, const std::string& key) {
  ArchiveReader r{};
  if (!OpenArchiveForTool(&r, archive, key)) return 1;
  bool ok = ListArchive(&r, stdout);
  CloseArchive(&r);
  return ok ? 0 : 1;
}

int Extract(const std::string& archive, const std::string& key, std::string dest, bool force) {
  // replace_extension() with no argument drops the extension, so "media.QVA" extracts into
  // "media".
  if (dest.empty()) dest = fs::path(archive).replace_extension().string();
  ArchiveReader r{};
  if (!OpenArchiveForTool(&r, archive, key)) return 1;
  bool ok = ExtractArchive(&r, dest, force);
  CloseArchive(&r);
  return ok ? 0 : 1;
}

// Trailing separators are stripped so "media/" gets the default archive "media.QVA" rather than
// "media/.QVA"; the size check keeps a lone "/" as it is.
int Pack(std::string folder, std::string archive, const PackOptions& o) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (!fs::is_directory(folder)) {
    std::fprintf(stderr, "qvpack: %s is not a folder\n", folder.c_str());
    return 1;
  }
  if (archive.empty()) archive = folder + ".QVA";
  PackNode root;
  std::string error;
  std::vector<uint8_t> image;
  // BuildArchive runs only when the folder loaded; either failure leaves its message in the one
  // error string.
  if (!LoadFolderTree(folder, &root, &error) || !BuildArchive(root, o, &image, &error)) {
    std::fprintf(stderr, "qvpack: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(archive, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  // A stream that failed to open also fails the write, so this one check covers both.
  if (!out) {
    std::fprintf(stderr, "qvpack: cannot write %s\n", archive.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Options and operands may come in any order, and a later --list or --extract overrides an earlier
// one; usage errors exit with 2, failed operations with 1.
int main(int argc, char** argv) {
  PackOptions o;
  std::string mode = "pack";
  std::vector<std::string> rest;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the next argument as the option's value by advancing i, or exits with status 2 when
    // the option is last.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "qvpack: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      char* end;
      const char* v = value("--version");
      long n = std::strtol(v, &end, 10);
      // A non-empty *end rejects trailing text, so "5x" fails while "5" sets version 5.
      if (*end || n < 0 || n > 5) {
        std::fprintf(stderr, "qvpack: --version must be 0..5\n");
        return 2;
      }
      o.version = int(n);
    } else if (a == "--key") {
      o.key = value("--key");
    } else if (a == "--force") {
      force = true;
    } else if (a == "--no-compress") {
      o.compress = false;
    } else if (a == "--list" || a == "--extract") {
      mode = a.substr(2);
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "qvpack: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else {
      rest.push_back(a);
    }
  }
  // The comma expression prints the usage text and then yields 2.
  if (mode == "list") return rest.size() == 1 ? List(rest[0], o.key) : (Usage(stderr), 2);
  if (mode == "extract") {
    if (rest.empty() || rest.size() > 2) return Usage(stderr), 2;
    return Extract(rest[0], o.key, rest.size() > 1 ? rest[1] : "", force);
  }
  if (rest.empty() || rest.size() > 2) {
    Usage(stderr);
    return 2;
  }
  return Pack(rest[0], rest.size() > 1 ? rest[1] : "", o);
}
