/*
 * Lists and extracts an already opened archive by walking its folder tables depth-first from
 * record 0, handing a visitor each entry with its backslash-joined CP932 path. Extraction first
 * builds the whole plan and refuses any name that is not one safe path component. Without force it
 * then checks every file target for an existing file. Only after that does it create folders and
 * write files in plan order, and since the walk yields a folder before its contents, each file's
 * parent exists by then.
 */
#include "unpack.h"

#include <fstream>
#include <set>
#include <system_error>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Visits every entry depth-first; `inner` is the CP932 path inside the archive.
// Each folder record is visited once: damaged tables can point folders at
// their ancestors or share one record, which would loop or grow exponentially.
template <class Fn>
bool WalkFrom(ArchiveReader* r, uint32_t dir, const std::string& inner, int depth,
              std::set<uint32_t>* seen, Fn& fn) {
  // Going deeper than 64 or revisiting a record fails the whole walk instead of skipping it, so a
  // damaged tree is reported rather than partly visited.
  if (depth > 64 || !seen->insert(dir).second) return false;
  ArchiveDirRecord d;
  if (GetArchiveDirRecord(r, dir, &d) < 0) return false;
  for (uint32_t i = 0; i < d.count; ++i) {
    ArchiveFileEntry e;
    char name[FILE_PATH_MAX];
    if (GetArchiveDirEntry(r, dir, i, &e) < 0 || GetArchiveEntryName(r, e, 1, name, sizeof(name)) < 0)
      return false;
    std::string path = inner.empty() ? name : inner + "\\" + name;
    // The visitor sees a folder entry before anything inside it, and returning false stops the
    // walk.
    if (!fn(e, path, std::string(name))) return false;
    // A folder entry's dataOffset is the index of its own folder record.
    if ((e.attributes & ARCHIVE_ATTR_DIRECTORY) && !WalkFrom(r, e.dataOffset, path, depth + 1, seen, fn))
      return false;
  }
  return true;
}

template <class Fn>
bool Walk(ArchiveReader* r, Fn&& fn) {
  std::set<uint32_t> seen;
  return WalkFrom(r, 0, "", 0, &seen, fn);
}

std::string Shown(const std::string& cp932Path) {
  // Converted before the separators are swapped, since a CP932 trail byte can equal 0x5C; "a\b"
  // becomes "a/b".
  std::string utf8 = PlatCp932ToUtf8(cp932Path.c_str());
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}

// A name from the archive becomes one path component on disk, never more.
bool SafeComponent(const std::string& name) {
  // Rejects names such as "..", "a/b", "a\b" and "C:x", which could leave the parent folder or
  // split into several components.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

bool WriteMember(ArchiveReader* r, const ExtractItem& item) {
  ArchiveMember m;
  if (OpenArchiveMember(&m, r, item.inner.c_str(), 0) < 0) {
    std::fprintf(stderr, "qvpack: cannot read %s\n", item.shown.c_str());
    return false;
  }
  // Reads entry.size bytes; an empty file skips the read, and a short read creates no file at all.
  std::vector<uint8_t> bytes(item.entry.size);
  size_t got = bytes.empty() ? 0 : ReadArchiveMember(&m, bytes.data(), bytes.size());
  CloseArchiveMember(&m);
  if (got != bytes.size()) {
    std::fprintf(stderr, "qvpack: short read of %s\n", item.shown.c_str());
    return false;
  }
  std::ofstream out(item.target, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) std::fprintf(stderr, "qvpack: cannot write %s\n", item.target.string().c_str());
  return bool(out);
}

}  // namespace

bool OpenArchiveForTool(ArchiveReader* r, const std::string& archive, const std::string& key) {
  // The reader takes CP932 names, and an empty key is passed as null.
  std::string cp = PlatUtf8ToCp932(archive.c_str());
  if (OpenArchiveStream(r, cp.c_str(), key.empty() ? nullptr : key.c_str()) < 0) {
    std::fprintf(stderr, "qvpack: %s is not a readable archive\n", archive.c_str());
    return false;
  }
  return true;
}

bool ListArchive(ArchiveReader* r, FILE* out) {
  std::fprintf(out, "version %d\n", r->header.version);
  bool ok = Walk(r, [out](const ArchiveFileEntry& e, const std::string& path, const std::string&) {
    std::string shown = Shown(path);
    if (e.attributes & ARCHIVE_ATTR_DIRECTORY)
      std::fprintf(out, "%12s  %12s  %s/\n", "-", "-", shown.c_str());
    else
      std::fprintf(out, "%12u  %12s  %s\n", e.size,
                   e.storedSize == ARCHIVE_NOT_COMPRESSED ? "stored" : std::to_string(e.storedSize).c_str(),
                   shown.c_str());
    return true;
  });
  // Lines printed before the damage was found stay in the output.
  if (!ok) std::fprintf(stderr, "qvpack: damaged folder tables\n");
  return ok;
}

bool PlanExtraction(ArchiveReader* r, const fs::path& dest, std::vector<ExtractItem>* plan) {
  plan->clear();
  return Walk(r, [&](const ArchiveFileEntry& e, const std::string& path, const std::string& name) {
    // Check the leaf in UTF-8: a CP932 trail byte may be 0x5C. Folders are
    // visited before their entries, so every earlier component passed too.
    std::string leaf = PlatCp932ToUtf8(name.c_str());
    if (!SafeComponent(leaf)) {
      std::fprintf(stderr, "qvpack: refusing entry name %s\n", leaf.c_str());
      return false;
    }
    // target starts at dest and gains one component per '/'-separated piece: dest "out" and
    // "a/b.txt" give out/a/b.txt.
    ExtractItem item{e, path, Shown(path), dest};
    size_t start = 0;
    for (;;) {
      size_t sep = item.shown.find('/', start);
      item.target /= item.shown.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
      if (sep == std::string::npos) break;
      start = sep + 1;
    }
    plan->push_back(std::move(item));
    return true;
  });
}

bool ExtractArchive(ArchiveReader* r, const fs::path& dest, bool force) {
  std::vector<ExtractItem> plan;
  if (!PlanExtraction(r, dest, &plan)) return false;
  if (!force) {
    // Checked before anything is written: extracting beside the archive
    // usually means into the folder it was packed from.
    for (const ExtractItem& item : plan) {
      std::error_code ec;
      // symlink_status counts a dangling symlink as existing, while existing folders are reused.
      // An error in the check reads as not existing.
      if (!(item.entry.attributes & ARCHIVE_ATTR_DIRECTORY) && fs::exists(fs::symlink_status(item.target, ec))) {
        std::fprintf(stderr, "qvpack: %s exists; not overwriting it (use --force)\n",
                     item.target.string().c_str());
        return false;
      }
    }
  }
  std::error_code ec;
  // Errors here are ignored; a failure shows up when the first folder or file is made.
  fs::create_directories(dest, ec);
  for (const ExtractItem& item : plan) {
    if (item.entry.attributes & ARCHIVE_ATTR_DIRECTORY) {
      fs::create_directories(item.target, ec);
      if (ec) {
        std::fprintf(stderr, "qvpack: cannot make folder %s\n", item.target.string().c_str());
        return false;
      }
    } else if (!WriteMember(r, item)) {
      return false;
    }
  }
  return true;
}
