// The archive reader over images built by the qvpack writer: every version,
// key and compression setting, the fallback key, lookups, find, and damaged
// archives that must be refused without reading outside the image.
#include <cstring>
#include <functional>

#include "archive_writer.h"
#include "engine/file/archive.h"
#include "engine/file/plainfile.h"
#include "test_util.h"

namespace {

PackNode File(const std::string& name, std::vector<uint8_t> data) {
  PackNode n;
  n.name = name;
  n.data = std::move(data);
  n.writeTime = 133000000000000000ULL;   // 2022-06-17
  return n;
}

PackNode Folder(const std::string& name, std::vector<PackNode> children) {
  PackNode n;
  n.name = name;
  n.folder = true;
  n.children = std::move(children);
  return n;
}

// Text-like bytes that compress well.
std::vector<uint8_t> Compressible(size_t n) {
  const char* text = "the quick brown fox jumps over the lazy dog; ";
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(text[(i * 7 / 5) % 45]);
  return v;
}

// A small tree: nested folders, an empty file, a CP932 name whose second
// byte is '\' (0x95 0x5C, "表").
PackNode SampleTree() {
  return Folder("", {File("back.png", SampleBytes(5000, 1)), File("empty.txt", {}),
                     Folder("Sub", {File("a.bin", Compressible(300)),
                                    Folder("deep", {File("x.dat", {1, 2, 3})})}),
                     File("\x95\x5C.txt", SampleBytes(77, 3))});
}

std::vector<uint8_t> Build(const PackNode& root, int version, const std::string& key, bool compress) {
  PackOptions o;
  o.version = version;
  o.key = key;
  o.compress = compress;
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(BuildArchive(root, o, &image, &error)) << error;
  return image;
}

// Reads a member of a memory-resident archive straight from the image.
std::vector<uint8_t> ReadMemMember(ArchiveReader* r, const char* path) {
  uint64_t offset;
  uint32_t size;
  if (GetArchiveEntryLocation(r, path, &offset, &size) < 0) return {9, 9, 9};
  return std::vector<uint8_t>(r->image + offset, r->image + offset + size);
}

std::vector<uint8_t> ReadStreamMember(ArchiveReader* r, const char* path, int async = 0) {
  ArchiveMember m;
  if (OpenArchiveMember(&m, r, path, async) < 0) return {9, 9, 9};
  std::vector<uint8_t> out(m.entry.size);
  size_t got = out.empty() ? 0 : ReadArchiveMember(&m, out.data(), out.size());
  CloseArchiveMember(&m);
  out.resize(got);
  return out;
}

struct Setting {
  int version;
  const char* key;
  bool compress;
};

class ArchiveSettings : public ::testing::TestWithParam<Setting> {};

TEST_P(ArchiveSettings, MemoryImageReadsAndComesBackUnchanged) {
  const Setting& s = GetParam();
  // Stored members keep their bytes, so a memory-resident archive can be read in place.
  std::vector<uint8_t> image = Build(SampleTree(), s.version, s.key, false);
  const std::vector<uint8_t> original = image;
  ArchiveReader r{};
  ASSERT_EQ(OpenArchiveMem(&r, image.data(), image.size(), *s.key ? s.key : nullptr), 0);
  EXPECT_EQ(GetArchiveImage(&r), image.data());
  EXPECT_EQ(ReadMemMember(&r, "back.png"), SampleBytes(5000, 1));
  EXPECT_EQ(ReadMemMember(&r, "SUB\\DEEP\\X.DAT"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadMemMember(&r, "\x95\x5C.TXT"), SampleBytes(77, 3));
  EXPECT_EQ(OpenArchiveMem(&r, image.data(), image.size(), nullptr), -1);   // already open
  CloseArchive(&r);
  EXPECT_EQ(image, original);
}

TEST_P(ArchiveSettings, FileModeReadsEveryMember) {
  const Setting& s = GetParam();
  fs::path p = ScratchDir("arc") / "a.qva";
  WriteBytes(p, Build(SampleTree(), s.version, s.key, s.compress));
  ArchiveReader r{};
  ASSERT_EQ(OpenArchiveStream(&r, p.string().c_str(), *s.key ? s.key : nullptr), 0);
  EXPECT_EQ(r.charSet, s.version >= 4 ? 1 : 0);
  EXPECT_EQ(ReadStreamMember(&r, "back.png"), SampleBytes(5000, 1));
  EXPECT_EQ(ReadStreamMember(&r, "back.png", 1), SampleBytes(5000, 1));
  EXPECT_EQ(ReadStreamMember(&r, "empty.txt"), std::vector<uint8_t>{});
  EXPECT_EQ(ReadStreamMember(&r, "sub/a.bin"), Compressible(300));
  EXPECT_EQ(ReadStreamMember(&r, "Sub\\Deep\\x.dat"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadStreamMember(&r, "\x95\x5C.txt"), SampleBytes(77, 3));
  ArchiveFileEntry e;
  ASSERT_EQ(FindArchiveEntry(&r, "back.png", &e), 0);
  bool compressed = s.compress && s.version >= 2;
  EXPECT_EQ(e.storedSize != ARCHIVE_NOT_COMPRESSED, compressed);
  CloseArchive(&r);
}

INSTANTIATE_TEST_SUITE_P(
    VersionsKeysCompression, ArchiveSettings,
    ::testing::Values(Setting{0, "", false}, Setting{1, "k", false}, Setting{2, "", true},
                      Setting{3, "secret key", true}, Setting{4, "", true},
                      Setting{4, "a much longer key string", false}, Setting{5, "", true},
                      Setting{5, "k5", true}, Setting{5, "", false}),
    [](const auto& info) {
      return "v" + std::to_string(info.param.version) + (*info.param.key ? "_key" : "") +
             (info.param.compress ? "_lz" : "");
    });

TEST(Archive, WrongKeyIsNotAnArchive) {
  std::vector<uint8_t> image = Build(SampleTree(), 5, "right", true);
  ArchiveReader r{};
  EXPECT_EQ(OpenArchiveMem(&r, image.data(), image.size(), "wrong"), -1);
  EXPECT_EQ(OpenArchiveMem(&r, image.data(), image.size(), nullptr), -1);
  EXPECT_EQ(OpenArchiveMem(&r, image.data(), image.size(), "right"), 0);
  CloseArchive(&r);
}

// Re-keys a version 0-4 image (one XOR stream from offset 0).
void Rekey(std::vector<uint8_t>& image, const ArchiveKey& from, const ArchiveKey& to) {
  ScrambleBytes(image.data(), image.size(), 0, from);
  ScrambleBytes(image.data(), image.size(), 0, to);
}

TEST(Archive, FallbackKeyOpensWhenTheDerivedOneFails) {
  for (int version : {2, 4}) {
    std::vector<uint8_t> image = Build(SampleTree(), version, "", true);
    ArchiveKey derived, fallback;
    DeriveArchiveKey(nullptr, &derived);
    FallbackArchiveKey(&fallback);
    Rekey(image, derived, fallback);
    fs::path p = ScratchDir("fallback") / "f.qva";
    WriteBytes(p, image);
    ArchiveReader r{};
    ASSERT_EQ(OpenArchiveStream(&r, p.string().c_str(), nullptr), 0) << version;
    EXPECT_EQ(ReadStreamMember(&r, "sub\\a.bin"), Compressible(300));
    CloseArchive(&r);
    std::vector<uint8_t> copy = image;
    ASSERT_EQ(OpenArchiveMem(&r, copy.data(), copy.size(), "some key"), 0);
    CloseArchive(&r);
    EXPECT_EQ(copy, image);
  }
}

TEST(Archive, KeyDerivation) {
  ArchiveKey a, b, c, none;
  DeriveArchiveKey("abc", &a);
  DeriveArchiveKey("abcabcabcabcXYZ", &b);   // 12 bytes and more: the first 12
  DeriveArchiveKey("abd", &c);
  DeriveArchiveKey(nullptr, &none);
  EXPECT_EQ(std::memcmp(a.bytes, b.bytes, 12), 0);
  EXPECT_NE(std::memcmp(a.bytes, c.bytes, 12), 0);
  ArchiveKey empty;
  DeriveArchiveKey("", &empty);
  EXPECT_EQ(std::memcmp(empty.bytes, none.bytes, 12), 0);
  uint8_t data[30];
  for (int i = 0; i < 30; ++i) data[i] = uint8_t(i * 7);
  uint8_t copy[30];
  std::memcpy(copy, data, 30);
  ScrambleBytes(copy, 30, 17, a);
  EXPECT_NE(std::memcmp(copy, data, 30), 0);
  ScrambleBytes(copy, 30, 17, a);
  EXPECT_EQ(std::memcmp(copy, data, 30), 0);
}

// The key bytes are part of the file format: archives made by any earlier
// build must keep opening. Each row was worked out by hand from the fill byte
// (0xA7) and the twelve position functions, so a changed constant shows here
// even though writer and reader would still agree with each other.
TEST(Archive, KeyBytesArePinned) {
  struct Row {
    const char* keyString;
    uint8_t bytes[12];
  } rows[] = {
      {nullptr, {0x58, 0x41, 0x8A, 0xC2, 0xC9, 0xC9, 0xD3, 0x3D, 0x1C, 0x7F, 0x85, 0xD4}},
      {"abc", {0x9E, 0x1D, 0x03, 0xF4, 0x0C, 0x0D, 0xB0, 0x2A, 0x84, 0xCE, 0xD9, 0xF2}},
      {"Hello", {0xB7, 0x6D, 0x1D, 0x9C, 0x01, 0x26, 0xB2, 0x12, 0x65, 0x4D, 0x7B, 0xC2}},
      {"Quadrix-2026!", {0xAE, 0x6C, 0x07, 0xDC, 0x1C, 0x07, 0x3C, 0x17, 0xAE, 0x9A, 0xDC, 0x58}},
  };
  for (const Row& row : rows) {
    ArchiveKey k;
    DeriveArchiveKey(row.keyString, &k);
    EXPECT_EQ(std::vector<uint8_t>(k.bytes, k.bytes + 12), std::vector<uint8_t>(row.bytes, row.bytes + 12))
        << (row.keyString ? row.keyString : "(no key)");
  }
  ArchiveKey fallback;
  FallbackArchiveKey(&fallback);
  EXPECT_EQ(std::vector<uint8_t>(fallback.bytes, fallback.bytes + 12), std::vector<uint8_t>(12, 0x3C));
}

// data/keyed_v5.qva was laid out byte by byte, not by the writer: version 5,
// key "abc" (the row above), 188 bytes. The 28-byte header is keyed from
// position 0; one stored member "note.txt" (16 bytes, "Hello, archive!\n") at
// data offset 28, keyed from its size (16); the tables block at 44 (144 bytes,
// keyed from 0): root and note.txt name records, two 44-byte entries, the root
// folder record.
TEST(Archive, HandBuiltKeyedArchiveReads) {
  const std::string path = std::string(QV_TEST_DATA) + "/data/keyed_v5.qva";
  const std::vector<uint8_t> text = {'H', 'e', 'l', 'l', 'o', ',', ' ', 'a',
                                     'r', 'c', 'h', 'i', 'v', 'e', '!', '\n'};
  ArchiveReader r{};
  ASSERT_EQ(OpenArchiveStream(&r, path.c_str(), "abc"), 0);
  EXPECT_EQ(r.header.version, 5);
  EXPECT_EQ(ReadStreamMember(&r, "NOTE.TXT"), text);
  CloseArchive(&r);

  std::vector<uint8_t> image = ReadBytes(path);
  ASSERT_EQ(image.size(), 188u);
  const std::vector<uint8_t> original = image;
  ASSERT_EQ(OpenArchiveMem(&r, image.data(), image.size(), "abc"), 0);
  EXPECT_EQ(ReadMemMember(&r, "note.txt"), text);
  CloseArchive(&r);
  EXPECT_EQ(image, original);
  EXPECT_EQ(OpenArchiveMem(&r, image.data(), image.size(), "abd"), -1);
}

TEST(Archive, NameKey) {
  ArchiveNameKey k;
  ASSERT_EQ(MakeArchiveNameKey("ab\\rest", 1, &k), 0);
  EXPECT_EQ(k.words, 1);   // "AB" + zero padding to 4
  EXPECT_EQ(k.checkSum, 'A' + 'B');
  ASSERT_EQ(MakeArchiveNameKey("abcd", 1, &k), 0);
  EXPECT_EQ(k.words, 2);   // always at least one zero byte
  ASSERT_EQ(MakeArchiveNameKey("\x82\x61z", 1, &k), 0);
  EXPECT_EQ(k.bytes[1], 0x61);   // second byte of a pair stays lower case
  EXPECT_EQ(k.bytes[2], 'Z');
}

TEST(Archive, VersionSixIsRefused) {
  std::vector<uint8_t> image = Build(SampleTree(), 4, "", true);
  ArchiveKey key;
  DeriveArchiveKey(nullptr, &key);
  ScrambleBytes(image.data(), image.size(), 0, key);
  image[2] = 6;
  ScrambleBytes(image.data(), image.size(), 0, key);
  ArchiveReader r{};
  std::vector<uint8_t> copy = image;
  EXPECT_EQ(OpenArchiveMem(&r, copy.data(), copy.size(), nullptr), -1);
  EXPECT_EQ(copy, image);
  fs::path p = ScratchDir("v6") / "v6.qva";
  WriteBytes(p, image);
  EXPECT_EQ(OpenArchiveStream(&r, p.string().c_str(), nullptr), -1);
}

TEST(Archive, OldVersionsUseShortEntriesAndNeverCompress) {
  for (int version : {0, 1}) {
    std::vector<uint8_t> image = Build(SampleTree(), version, "", true);
    ArchiveReader r{};
    ASSERT_EQ(OpenArchiveMem(&r, image.data(), image.size(), nullptr), 0);
    EXPECT_EQ(r.entrySize, 40);
    ArchiveFileEntry e;
    ASSERT_EQ(FindArchiveEntry(&r, "back.png", &e), 0);
    EXPECT_EQ(e.storedSize, ARCHIVE_NOT_COMPRESSED);
    CloseArchive(&r);
  }
}

TEST(Archive, LookupsAndFolderWalks) {
  std::vector<uint8_t> image = Build(SampleTree(), 5, "", false);
  ArchiveReader r{};
  ASSERT_EQ(OpenArchiveMem(&r, image.data(), image.size(), nullptr), 0);
  ArchiveFileEntry e;
  struct Case {
    const char* path;
    int found;
  };
  const Case cases[] = {
      {"back.png", 0},     {"BACK.PNG", 0},          {"sub", -1},  // a folder is no file
      {"sub\\deep", -1},   {"sub\\deep\\", -1},      {"nothing.png", -1},
      {"\\sub\\a.bin", 0}, {"sub/deep/x.dat", 0},
      // A missing middle folder: its name is looked up as a file in the folder reached.
      {"sub\\a.bin\\x.dat", 0}, {"sub\\nope\\x.dat", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindArchiveEntry(&r, c.path, &e), c.found) << c.path;
  ASSERT_EQ(FindArchiveEntry(&r, "sub\\a.bin\\x.dat", &e), 0);
  EXPECT_EQ(e.size, 300u);

  EXPECT_EQ(ChangeArchiveDir(&r, "..", 1), -1);   // at the root
  EXPECT_EQ(ChangeArchiveDir(&r, "sub\\deep", 1), 0);
  EXPECT_EQ(FindArchiveEntry(&r, "x.dat", &e), 0);
  EXPECT_EQ(ChangeArchiveDir(&r, "..", 1), 0);
  EXPECT_EQ(FindArchiveEntry(&r, "a.bin", &e), 0);
  uint32_t here = r.currentDir;
  EXPECT_EQ(ChangeArchiveDir(&r, "deep\\missing", 1), -1);
  EXPECT_EQ(r.currentDir, here);   // restored
  EXPECT_EQ(ChangeArchiveDir(&r, "deep\\missing", 0), -1);
  EXPECT_NE(r.currentDir, here);   // left where the walk stopped
  EXPECT_EQ(ChangeArchiveDir(&r, "/", 1), 0);
  EXPECT_EQ(r.currentDir, 0u);
  EXPECT_EQ(ChangeArchiveDir(&r, ".", 1), 0);
  EXPECT_EQ(r.currentDir, 0u);
  CloseArchive(&r);
}

TEST(Archive, MemberReadsSeeksAndEof) {
  fs::path p = ScratchDir("member") / "m.qva";
  WriteBytes(p, Build(SampleTree(), 5, "", true));
  ArchiveReader r{};
  ASSERT_EQ(OpenArchiveStream(&r, p.string().c_str(), nullptr), 0);
  for (int compressed : {1, 0}) {
    // sub\a.bin compresses; x.dat (3 bytes) is stored.
    const char* path = compressed ? "sub\\a.bin" : "sub\\deep\\x.dat";
    std::vector<uint8_t> want = compressed ? Compressible(300) : std::vector<uint8_t>{1, 2, 3};
    ArchiveMember m;
    ASSERT_EQ(OpenArchiveMember(&m, &r, path, 0), 0);
    EXPECT_EQ(m.decoded != nullptr, compressed == 1);
    uint8_t buf[512];
    EXPECT_EQ(SeekArchiveMember(&m, -2, STREAM_SEEK_END), 0);
    EXPECT_EQ(ReadArchiveMember(&m, buf, 100), 2u);   // clamped to the end
    EXPECT_EQ(buf[1], want.back());
    EXPECT_EQ(EofArchiveMember(&m), 0);
    EXPECT_EQ(ReadArchiveMember(&m, buf, 1), 0u);
    EXPECT_EQ(EofArchiveMember(&m), -1);
    EXPECT_EQ(ReadArchiveMember(&m, buf, 1), 0u);
    EXPECT_EQ(SeekArchiveMember(&m, 1, STREAM_SEEK_SET), 0);   // clears eof
    EXPECT_EQ(EofArchiveMember(&m), 0);
    EXPECT_EQ(ReadArchiveMember(&m, buf, 2), 2u);
    EXPECT_EQ(buf[0], want[1]);
    EXPECT_EQ(SeekArchiveMember(&m, -50, STREAM_SEEK_CUR), 0);   // clamped to 0
    EXPECT_EQ(TellArchiveMember(&m), 0);
    EXPECT_EQ(SeekArchiveMember(&m, 5000, STREAM_SEEK_SET), 0);   // clamped to the size
    EXPECT_EQ(TellArchiveMember(&m), int32_t(want.size()));
    EXPECT_EQ(IdleCheckArchiveMember(&m), 1);
    CloseArchiveMember(&m);
  }
  ArchiveMember m;
  EXPECT_EQ(OpenArchiveMember(&m, &r, "missing.bin", 0), -1);
  CloseArchive(&r);
}

TEST(MatchWildcard, Table) {
  struct Case {
    const char* name;
    const char* pattern;
    int match;
  };
  const Case cases[] = {
      {"BACK.PNG", "*.PNG", 1}, {"BACK", "B*", 1},       {"A", "A*", 0},
      {"ANYTHING", "*", 1},     {"", "*", 1},            {"BACK.PNG", "*.JPG", 0},
      {"BACK.PNG", "B??K.PNG", 1}, {"BACK.PNG", "B?K.PNG", 0}, {"AB", "A**B", 1},
      {"A.B.C", "*.C", 0},      // no backtracking: the first '.' decides
      {"X\x95\x5CY", "X\x95\x5C?", 1}, {"X\x95\x5CY", "X\x95Z?", 0},
      {"ABC", "ABC", 1},        {"ABC", "AB", 0},        {"AB", "ABC", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(Archive, FindListsAFolder) {
  std::vector<uint8_t> image = Build(SampleTree(), 5, "", false);
  ArchiveReader r{};
  ASSERT_EQ(OpenArchiveMem(&r, image.data(), image.size(), nullptr), 0);
  auto list = [&](const char* pattern) {
    std::vector<std::string> names;
    FileFindData d;
    ArchiveFind* f = ArchiveFindFirst(&r, pattern, &d);
    if (!f) return names;
    do names.push_back(std::string(d.name) + (d.isDirectory ? "/" : "")); while (ArchiveFindNext(f, &d) == 0);
    ArchiveFindEnd(f);
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(list("*"), (V{"./", "back.png", "empty.txt", "Sub/", "\x95\x5C.txt"}));   // no ".." at the root
  EXPECT_EQ(list("*.png"), (V{"back.png"}));
  EXPECT_EQ(list("sub\\*"), (V{"./", "../", "a.bin", "deep/"}));
  EXPECT_EQ(list("SUB\\DEEP\\*.DAT"), (V{"x.dat"}));
  EXPECT_EQ(list("*.jpg"), V{});
  EXPECT_EQ(list("nofolder\\*"), V{});
  FileFindData d;
  ArchiveFind* f = ArchiveFindFirst(&r, "back.png", &d);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(d.sizeLow, 5000u);
  EXPECT_EQ(d.lastWriteTime.year, 2022);
  ArchiveFindEnd(f);
  CloseArchive(&r);
}

// Damaged archives: each is refused (or its member fails) and never read
// outside the image. Offsets are patched in the unscrambled form, version 4
// without a key, then scrambled again.
TEST(Archive, DamagedArchivesAreRefused) {
  const std::vector<uint8_t> good = Build(SampleTree(), 4, "", false);
  ArchiveKey key;
  DeriveArchiveKey(nullptr, &key);
  std::vector<uint8_t> plain = good;
  ScrambleBytes(plain.data(), plain.size(), 0, key);
  ArchiveHeader h;
  ParseArchiveHeader(plain.data(), 4, &h);
  const uint32_t files = h.tableOffset + h.fileTableOffset;
  const uint32_t dirs = h.tableOffset + h.dirTableOffset;
  // Entry 1 is "back.png" (the root's first child; entry 0 is the root itself).
  const uint32_t back = files + ARCHIVE_ENTRY_SIZE_V2;

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool opens;   // the archive opens but back.png must fail
  };
  const Case cases[] = {
      {"truncated header", [](auto& v) { v.resize(20); }, false},
      {"truncated tables", [](auto& v) { v.resize(v.size() - 10); }, false},
      {"table offset outside", [](auto& v) { PutU32(&v[12], 0xFFFFFF00u); }, false},
      {"table size outside", [](auto& v) { PutU32(&v[4], GetU32(&v[4]) + 1000); }, false},
      {"dir table past the block", [&](auto& v) { PutU32(&v[20], h.tableSize - 8); }, false},
      {"name record past the table", [&](auto& v) { PutU32(&v[back], h.tableSize - 2); }, false},
      {"name length past the table",
       [&](auto& v) { PutU16(&v[h.tableOffset + GetU32(&v[back])], 0xFFFF); }, false},
      {"entry count past the table", [&](auto& v) { PutU32(&v[dirs + 8], 0x10000000); }, false},
      {"folder loop", [&](auto& v) {
         // Sub's entry (the root's fourth child... find it by its folder bit) points at the root record.
         for (int i = 1; i <= 4; ++i) {
           uint32_t at = files + i * ARCHIVE_ENTRY_SIZE_V2;
           if (GetU32(&v[at + 4]) & ARCHIVE_ATTR_DIRECTORY) PutU32(&v[at + 32], 0);
         }
       }, false},
      {"member data past the end", [&](auto& v) { PutU32(&v[back + 32], 0x7FFFFFF0u); }, true},
      {"member size past the end", [&](auto& v) { PutU32(&v[back + 36], 0x7FFFFFF0u); }, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = plain;
    c.damage(bad);
    ScrambleBytes(bad.data(), bad.size(), 0, key);
    const std::vector<uint8_t> before = bad;
    ArchiveReader r{};
    // Memory mode checks member placement at open.
    EXPECT_EQ(OpenArchiveMem(&r, bad.data(), bad.size(), nullptr), -1) << c.name;
    EXPECT_EQ(bad, before) << c.name << ": the image must come back unchanged";
    fs::path p = ScratchDir("bad") / "bad.qva";
    WriteBytes(p, bad);
    int opened = OpenArchiveStream(&r, p.string().c_str(), nullptr);
    EXPECT_EQ(opened == 0, c.opens) << c.name;
    if (opened == 0) {
      ArchiveMember m;
      EXPECT_EQ(OpenArchiveMember(&m, &r, "back.png", 0), -1) << c.name;
      EXPECT_EQ(ReadStreamMember(&r, "sub\\a.bin"), Compressible(300)) << c.name;
      CloseArchive(&r);
    }
  }
}

TEST(Archive, CorruptCompressedMemberFailsToOpen) {
  PackNode root = Folder("", {File("z.bin", std::vector<uint8_t>(5000, 'z'))});
  std::vector<uint8_t> image = Build(root, 5, "", true);
  ArchiveReader r{};
  ASSERT_EQ(OpenArchiveMem(&r, image.data(), image.size(), nullptr), 0);
  uint64_t offset;
  uint32_t size;
  ASSERT_EQ(GetArchiveEntryLocation(&r, "z.bin", &offset, &size), 0);
  CloseArchive(&r);
  // Damage the LZ header's decoded size inside the stored bytes (keyed from
  // the uncompressed size in version 5, so XOR in the same place).
  image[offset] ^= 0x01;
  fs::path p = ScratchDir("lzbad") / "z.qva";
  WriteBytes(p, image);
  ASSERT_EQ(OpenArchiveStream(&r, p.string().c_str(), nullptr), 0);
  ArchiveMember m;
  EXPECT_EQ(OpenArchiveMember(&m, &r, "z.bin", 0), -1);
  CloseArchive(&r);
}

}  // namespace

namespace {

// Member bytes are unscrambled in place in memory; a member lying over the
// tables would change them under the walk that scrambles the image back.
TEST(Archive, MemoryImageRefusesAMemberOverTheTables) {
  std::vector<uint8_t> image = Build(SampleTree(), 5, "", false);
  ArchiveKey key;
  DeriveArchiveKey(nullptr, &key);
  uint8_t head[ARCHIVE_HEADER_SIZE_V4];
  std::memcpy(head, image.data(), sizeof(head));
  ScrambleBytes(head, sizeof(head), 0, key);
  ArchiveHeader h;
  ParseArchiveHeader(head, 5, &h);
  uint8_t* table = image.data() + h.tableOffset;
  ScrambleBytes(table, h.tableSize, 0, key);
  uint8_t* back = table + h.fileTableOffset + ARCHIVE_ENTRY_SIZE_V2;
  PutU32(back + 32, h.tableOffset - h.dataOffset);   // data starts at the tables
  ScrambleBytes(table, h.tableSize, 0, key);
  const std::vector<uint8_t> before = image;
  ArchiveReader r{};
  EXPECT_EQ(OpenArchiveMem(&r, image.data(), image.size(), nullptr), -1);
  EXPECT_EQ(image, before);
}

}  // namespace
