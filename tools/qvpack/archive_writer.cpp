/*
 * Builds a scrambled archive image from a tree of PackNode folders and files, and loads such a
 * tree from disk. LoadFolderTree fills the tree recursively, children sorted by path and names
 * converted with PlatUtf8ToCp932. BuildArchive lays out a header, the member data, then one table
 * made of the name table, the file table and the folder table. Folders are walked breadth first,
 * member data follows in file-table order, and the bytes are then scrambled with a key from the
 * options, either as one run or, from version 5, header, table and each member apart.
 */
#include "archive_writer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "engine/file/archive_format.h"
#include "engine/file/charset.h"
#include "lz_encode.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Appends a name record; returns its offset in the name table.
bool AddName(std::vector<uint8_t>& names, const std::string& name, int charSet, uint32_t* offset,
             std::string* error) {
  ArchiveNameKey key;
  // A separator byte outside a double-byte character would split the name.
  bool hasSep = false;
  for (size_t i = 0; i < name.size();) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\' || c == '/') hasSep = true;
    // A lead byte also steps over its trail byte, so a trail byte equal to '\\' or '/' is not
    // counted.
    i += (IsLeadByte(c, charSet) && i + 1 < name.size()) ? 2 : 1;
  }
  if (hasSep || MakeArchiveNameKey(name.c_str(), charSet, &key) < 0) {
    *error = "name cannot be stored: " + name;
    return false;
  }
  *offset = uint32_t(names.size());
  // A record is a 2-byte word count and a 2-byte checksum, then the key bytes and the raw name,
  // each given words * 4 zero-filled bytes.
  size_t padded = size_t(key.words) * 4;
  size_t at = names.size();
  names.resize(at + 4 + padded * 2, 0);
  PutU16(&names[at], key.words);
  PutU16(&names[at + 2], key.checkSum);
  std::memcpy(&names[at + 4], key.bytes, padded);
  std::memcpy(&names[at + 4 + padded], name.data(), name.size());
  return true;
}

uint64_t ToFileTime(fs::file_time_type t) {
#if defined(_LIBCPP_VERSION)
  // libc++'s file clock has no to_sys (up to LLVM 14 at least); it counts
  // from the same epoch as the system clock.
  const std::chrono::sys_time<fs::file_time_type::duration> sys{t.time_since_epoch()};
#else
  auto sys = std::chrono::file_clock::to_sys(t);
#endif
  // Counts 100-nanosecond ticks, then adds the fixed offset below.
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count() / 100;
  return uint64_t(ticks + 116444736000000000LL);
}

}  // namespace

bool BuildArchive(const PackNode& root, const PackOptions& o, std::vector<uint8_t>* out,
                  std::string* error) {
  if (o.version < 0 || o.version > ARCHIVE_MAX_VERSION) {
    *error = "version must be 0 to 5";
    return false;
  }
  const int version = o.version;
  const int entrySize = ArchiveEntrySize(version);
  const int headerSize = ArchiveHeaderSize(version);
  // Only version 4 and later record code page 932; earlier versions write 0.
  const uint32_t codePage = version >= 4 ? 932 : 0;
  const int charSet = ArchiveCharSet(codePage);
  const bool compress = o.compress && version >= 2;

  // Folders in breadth-first order; each folder's entries are contiguous.
  std::vector<const PackNode*> dirs{&root};
  std::vector<uint32_t> dirEntryOffset{0};   // the folder's own entry
  std::vector<uint32_t> dirParent{ARCHIVE_NO_PARENT};
  std::vector<uint8_t> names, files, dirTable, data;
  uint32_t rootName;
  // The root folder's entry takes an empty name and file-table offset 0, before any child.
  if (!AddName(names, "", charSet, &rootName, error)) return false;
  ArchiveFileEntry rootEntry{};
  rootEntry.nameOffset = rootName;
  rootEntry.attributes = ARCHIVE_ATTR_DIRECTORY;
  rootEntry.storedSize = ARCHIVE_NOT_COMPRESSED;
  files.resize(entrySize);
  WriteArchiveEntry(rootEntry, version, files.data());

  struct Pending {
    size_t entryAt;   // file-table offset of the member entry
    const PackNode* node;
  };
  std::vector<Pending> members;
  for (size_t d = 0; d < dirs.size(); ++d) {
    const PackNode* dir = dirs[d];
    // Holds the folder's own entry offset, its parent record's offset, its child count and where
    // its children's entries begin in the file table.
    ArchiveDirRecord rec{dirEntryOffset[d], dirParent[d], uint32_t(dir->children.size()),
                         uint32_t(files.size())};
    dirTable.resize(dirTable.size() + ARCHIVE_DIR_RECORD_SIZE);
    WriteArchiveDirRecord(rec, &dirTable[d * ARCHIVE_DIR_RECORD_SIZE]);
    size_t first = files.size();
    files.resize(first + dir->children.size() * entrySize);
    for (size_t c = 0; c < dir->children.size(); ++c) {
      const PackNode& child = dir->children[c];
      ArchiveFileEntry e{};
      if (!AddName(names, child.name, charSet, &e.nameOffset, error)) return false;
      e.creationTime = e.accessTime = e.writeTime = child.writeTime;
      e.storedSize = ARCHIVE_NOT_COMPRESSED;
      size_t at = first + c * entrySize;
      if (child.folder) {
        e.attributes = ARCHIVE_ATTR_DIRECTORY;
        // A subfolder's dataOffset is the byte offset its record will take, since records are
        // written in dirs order: the third folder queued gets 2 * ARCHIVE_DIR_RECORD_SIZE.
        e.dataOffset = uint32_t(dirs.size() * ARCHIVE_DIR_RECORD_SIZE);
        dirs.push_back(&child);
        dirEntryOffset.push_back(uint32_t(at));
        dirParent.push_back(uint32_t(d * ARCHIVE_DIR_RECORD_SIZE));
      } else {
        e.attributes = 0x20;
        members.push_back({at, &child});
      }
      WriteArchiveEntry(e, version, &files[at]);
    }
  }

  // Member data in file-table order.
  struct Span {
    uint64_t offset;
    uint64_t length;
    uint32_t size;
  };
  std::vector<Span> spans;
  for (const Pending& m : members) {
    const std::vector<uint8_t>& bytes = m.node->data;
    if (bytes.size() > 0x7FFFFFFFu) {
      *error = "file too large: " + m.node->name;
      return false;
    }
    ArchiveFileEntry e;
    // The entry written during the walk is read back, so only size, dataOffset and storedSize
    // change.
    ParseArchiveEntry(&files[m.entryAt], version, &e);
    e.size = uint32_t(bytes.size());
    e.dataOffset = uint32_t(data.size());
    std::vector<uint8_t> packed;
    if (compress && !bytes.empty()) {
      LzEncodeOptions lo;
      lo.chainDepth = o.chainDepth;
      packed = LzEncode(bytes.data(), bytes.size(), lo);
    }
    // Packed bytes are kept only when strictly shorter; otherwise storedSize stays
    // ARCHIVE_NOT_COMPRESSED and the raw bytes go in, so 100 bytes packing to 100 are stored raw.
    if (!packed.empty() && packed.size() < bytes.size()) {
      e.storedSize = uint32_t(packed.size());
      data.insert(data.end(), packed.begin(), packed.end());
    } else {
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
    if (data.size() > 0xFFFFFF00u) {
      *error = "archive too large";
      return false;
    }
    // Offset is absolute in the output, length the stored byte count, size the unpacked length
    // passed to version-5 scrambling.
    spans.push_back({headerSize + uint64_t(e.dataOffset), data.size() - e.dataOffset, e.size});
    WriteArchiveEntry(e, version, &files[m.entryAt]);
  }

  auto align4 = [](std::vector<uint8_t>& v) { v.resize((v.size() + 3) & ~size_t(3), 0); };
  // Names are padded to four bytes so the file table starts aligned; both table offsets count from
  // the table's start.
  align4(names);
  std::vector<uint8_t> table = names;
  uint32_t fileTableOffset = uint32_t(table.size());
  table.insert(table.end(), files.begin(), files.end());
  uint32_t dirTableOffset = uint32_t(table.size());
  table.insert(table.end(), dirTable.begin(), dirTable.end());

  ArchiveHeader h{};
  h.version = uint16_t(version);
  h.tableSize = uint32_t(table.size());
  h.dataOffset = uint32_t(headerSize);
  // Member data sits right after the header, and the table right after the data.
  h.tableOffset = uint32_t(headerSize + data.size());
  h.fileTableOffset = fileTableOffset;
  h.dirTableOffset = dirTableOffset;
  h.codePage = codePage;
  if (uint64_t(h.tableOffset) + table.size() > 0xFFFFFFFFu) {
    *error = "archive too large";
    return false;
  }
  out->assign(headerSize, 0);
  WriteArchiveHeader(h, out->data());
  out->insert(out->end(), data.begin(), data.end());
  out->insert(out->end(), table.begin(), table.end());

  ArchiveKey key;
  DeriveArchiveKey(o.key.empty() ? nullptr : o.key.c_str(), &key);
  if (version < 5) {
    ScrambleBytes(out->data(), out->size(), 0, key);
  } else {
    ScrambleBytes(out->data(), size_t(headerSize), 0, key);
    ScrambleBytes(out->data() + h.tableOffset, table.size(), 0, key);
    // Each member's stored bytes are scrambled on their own, with its unpacked size passed along.
    for (const Span& s : spans) ScrambleBytes(out->data() + s.offset, size_t(s.length), s.size, key);
  }
  return true;
}

bool LoadFolderTree(const std::string& utf8Path, PackNode* node, std::string* error) {
  std::error_code ec;
  fs::path p(utf8Path);
  // Errors from these queries are ignored: a path that cannot be inspected counts as a file and
  // then fails to open.
  node->folder = fs::is_directory(p, ec);
  node->writeTime = ToFileTime(fs::last_write_time(p, ec));
  if (!node->folder) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      *error = "cannot read " + utf8Path;
      return false;
    }
    node->data.assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }
  std::vector<fs::path> items;
  for (auto& e : fs::directory_iterator(p, ec)) items.push_back(e.path());
  if (ec) {
    *error = "cannot list " + utf8Path;
    return false;
  }
  // Sorting makes the child order independent of the listing order.
  std::sort(items.begin(), items.end());
  for (const fs::path& item : items) {
    PackNode child;
    // Only the stored name is converted; the path used to recurse stays as listed.
    child.name = PlatUtf8ToCp932(item.filename().string().c_str());
    if (!LoadFolderTree(item.string(), &child, error)) return false;
    node->children.push_back(std::move(child));
  }
  return true;
}
