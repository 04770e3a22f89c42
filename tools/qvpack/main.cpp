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
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

void Usage(FILE* to) {
  std::fputs(
      "usage: qvpack [options] FOLDER [ARCHIVE]   pack FOLDER (default ARCHIVE: FOLDER.QVA)\n"
      "       qvpack [--key STRING] --list ARCHIVE\n"
      "       qvpack [--key STRING] --extract ARCHIVE [FOLDER]   (default FOLDER: ARCHIVE without extension)\n"
      "options:\n"
      "  --version N     archive format version 0..5 (default 5)\n"
      "  --key STRING    scramble with a key derived from STRING\n"
      "  --no-compress   store every file as is\n"
      "  --help          this text\n",
      to);
}

// Visits every entry depth-first; `inner` is the CP932 path inside the archive.
template <class Fn>
bool Walk(ArchiveReader* r, uint32_t dir, const std::string& inner, int depth, Fn&& fn) {
  if (depth > 64) return false;
  ArchiveDirRecord d;
  if (GetArchiveDirRecord(r, dir, &d) < 0) return false;
  for (uint32_t i = 0; i < d.count; ++i) {
    ArchiveFileEntry e;
    char name[FILE_PATH_MAX];
    if (GetArchiveDirEntry(r, dir, i, &e) < 0 || GetArchiveEntryName(r, e, 1, name, sizeof(name)) < 0)
      return false;
    std::string path = inner.empty() ? name : inner + "\\" + name;
    if (!fn(e, path, std::string(name))) return false;
    if ((e.attributes & ARCHIVE_ATTR_DIRECTORY) && !Walk(r, e.dataOffset, path, depth + 1, fn))
      return false;
  }
  return true;
}

bool OpenReader(ArchiveReader* r, const std::string& archive, const std::string& key) {
  std::string cp = PlatUtf8ToCp932(archive.c_str());
  if (OpenArchiveStream(r, cp.c_str(), key.empty() ? nullptr : key.c_str()) < 0) {
    std::fprintf(stderr, "qvpack: %s is not a readable archive\n", archive.c_str());
    return false;
  }
  return true;
}

int List(const std::string& archive, const std::string& key) {
  ArchiveReader r{};
  if (!OpenReader(&r, archive, key)) return 1;
  std::printf("version %d\n", r.header.version);
  bool ok = Walk(&r, 0, "", 0, [](const ArchiveFileEntry& e, const std::string& path, const std::string&) {
    std::string utf8 = PlatCp932ToUtf8(path.c_str());
    for (char& c : utf8)
      if (c == '\\') c = '/';
    if (e.attributes & ARCHIVE_ATTR_DIRECTORY) std::printf("%12s  %12s  %s/\n", "-", "-", utf8.c_str());
    else
      std::printf("%12u  %12s  %s\n", e.size,
                  e.storedSize == ARCHIVE_NOT_COMPRESSED ? "stored" : std::to_string(e.storedSize).c_str(),
                  utf8.c_str());
    return true;
  });
  CloseArchive(&r);
  if (!ok) std::fprintf(stderr, "qvpack: damaged folder tables\n");
  return ok ? 0 : 1;
}

// A name from the archive becomes one path component on disk, never more.
bool SafeComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

int Extract(const std::string& archive, const std::string& key, std::string dest) {
  if (dest.empty()) dest = fs::path(archive).replace_extension().string();
  ArchiveReader r{};
  if (!OpenReader(&r, archive, key)) return 1;
  std::error_code ec;
  fs::create_directories(dest, ec);
  bool ok = Walk(&r, 0, "", 0, [&](const ArchiveFileEntry& e, const std::string& path, const std::string& name) {
    // Check each component of the CP932 path (a trail byte may be 0x5C, so
    // split on the UTF-8 form).
    std::string utf8 = PlatCp932ToUtf8(path.c_str());
    std::string leaf = PlatCp932ToUtf8(name.c_str());
    if (!SafeComponent(leaf)) {
      std::fprintf(stderr, "qvpack: refusing entry name %s\n", leaf.c_str());
      return false;
    }
    fs::path target = fs::path(dest);
    size_t start = 0;
    for (;;) {
      size_t sep = utf8.find('\\', start);
      target /= utf8.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
      if (sep == std::string::npos) break;
      start = sep + 1;
    }
    if (e.attributes & ARCHIVE_ATTR_DIRECTORY) {
      fs::create_directories(target, ec);
      return !ec;
    }
    ArchiveMember m;
    if (OpenArchiveMember(&m, &r, path.c_str(), 0) < 0) {
      std::fprintf(stderr, "qvpack: cannot read %s\n", utf8.c_str());
      return false;
    }
    std::vector<uint8_t> bytes(e.size);
    size_t got = bytes.empty() ? 0 : ReadArchiveMember(&m, bytes.data(), bytes.size());
    CloseArchiveMember(&m);
    if (got != bytes.size()) {
      std::fprintf(stderr, "qvpack: short read of %s\n", utf8.c_str());
      return false;
    }
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
  });
  CloseArchive(&r);
  return ok ? 0 : 1;
}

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
  if (!LoadFolderTree(folder, &root, &error) || !BuildArchive(root, o, &image, &error)) {
    std::fprintf(stderr, "qvpack: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(archive, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  if (!out) {
    std::fprintf(stderr, "qvpack: cannot write %s\n", archive.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  PackOptions o;
  std::string mode = "pack";
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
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
      if (*end || n < 0 || n > 5) {
        std::fprintf(stderr, "qvpack: --version must be 0..5\n");
        return 2;
      }
      o.version = int(n);
    } else if (a == "--key") {
      o.key = value("--key");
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
  if (mode == "list") return rest.size() == 1 ? List(rest[0], o.key) : (Usage(stderr), 2);
  if (mode == "extract") {
    if (rest.empty() || rest.size() > 2) return Usage(stderr), 2;
    return Extract(rest[0], o.key, rest.size() > 1 ? rest[1] : "");
  }
  if (rest.empty() || rest.size() > 2) {
    Usage(stderr);
    return 2;
  }
  return Pack(rest[0], rest.size() > 1 ? rest[1] : "", o);
}
