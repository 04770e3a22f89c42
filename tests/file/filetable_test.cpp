// The archive-aware file-access table end to end: folders packed by the
// qvpack tool and read back through FileOpen/FileRead from where the folder
// was, the open-file limit, finds, and the plain table.
#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/file/archive.h"
#include "engine/file/filetable.h"
#include "engine/file/stream.h"
#include "platform/text.h"
#include "test_util.h"

namespace {

// Arguments are pasted into a shell command as they stand, so callers wrap paths with Quote; the
// tool's output is discarded and std::system's status is returned, which is 0 only when the tool
// succeeded.
int RunQvpack(const std::string& args) {
  std::string cmd = std::string("\"") + QVPACK_PATH + "\" " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

// Single quotes keep a path with spaces or non-ASCII names as one shell word.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Engine paths are CP932; the scratch folders are ASCII, names may not be.
std::string EnginePath(const fs::path& p) { return PlatUtf8ToCp932(p.string().c_str()); }

// Reads a whole file through the current access table. Besides returning the bytes, each
// successful call also checks that one more read gives 0, that the end flag is then set and that
// FileClose returns 0. When FileOpen gives handle 0, opened is false and the result is empty; a
// negative size is read as zero bytes.
std::vector<uint8_t> ReadThroughTable(const fs::path& p, bool* opened) {
  FileHandle fh = FileOpen(EnginePath(p).c_str(), 0, 1, 0);
  *opened = fh != 0;
  std::vector<uint8_t> out;
  if (!fh) return out;
  int32_t size = FileSize(fh);
  out.resize(size_t(size > 0 ? size : 0));
  size_t got = out.empty() ? 0 : FileRead(out.data(), 1, out.size(), fh);
  out.resize(got);
  uint8_t extra;
  EXPECT_EQ(FileRead(&extra, 1, 1, fh), 0u);
  EXPECT_NE(FileEof(fh), 0);
  EXPECT_EQ(FileClose(fh), 0);
  return out;
}

// The tree the round trip packs: nested folders, Japanese names, an empty
// file and one over 1 MiB.
std::map<std::string, std::vector<uint8_t>> MakeTree(const fs::path& root) {
  // The map is what later checks compare against. The two names whose CP932 second byte is 0x5C
  // check that such a byte is not taken for a folder separator. emptyfolder is left out of the
  // map, so only the extraction step checks it.
  std::map<std::string, std::vector<uint8_t>> files = {
      {"back.png", SampleBytes(4096, 1)},
      {"empty.txt", {}},
      {"big.bin", MixedBytes((1 << 20) + 4321, 2)},
      {"sub/level/deep.txt", SampleBytes(1000, 3)},
      {"sub/表示.txt", SampleBytes(500, 4)},         // 表 = 0x95 0x5C in CP932
      {"日本語フォルダ/ソ連.dat", SampleBytes(64, 5)},  // ソ = 0x83 0x5C
  };
  for (auto& [name, bytes] : files) WriteBytes(root / name, bytes);
  fs::create_directories(root / "emptyfolder");
  return files;
}

// SetUp starts the archive module only once per process, then restores the default table and
// purges cached archives so no archive opened by an earlier test answers lookups. TearDown clears
// the key string that keyed cases set.
class FileTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ArchiveModuleStarted()) {
      ASSERT_EQ(StartArchiveModule(), 0);
    }
    SetFileAccessTable(nullptr);
    PurgeArchives();
  }
  void TearDown() override {
    ArchiveKeyStringOn = 0;
    ArchiveKeyString[0] = 0;
    PurgeArchives();
  }
};

struct RoundTrip {
  int version;
  const char* key;
  bool compress;
};

class QvpackRoundTrip : public FileTableTest, public ::testing::WithParamInterface<RoundTrip> {};

// Packs media into media.QVA, then renames the folder away so each later read can succeed only
// through the archive. For keyed cases the reader's key string is set to the same key the tool was
// given.
TEST_P(QvpackRoundTrip, ReadsBackFromWhereTheFolderWas) {
  const RoundTrip& t = GetParam();
  fs::path dir = ScratchDir("rt");
  fs::path media = dir / "media";
  auto files = MakeTree(media);
  std::string args = "--version " + std::to_string(t.version);
  if (*t.key) args += std::string(" --key '") + t.key + "'";
  if (!t.compress) args += " --no-compress";
  ASSERT_EQ(RunQvpack(args + " " + Quote(media)), 0);
  ASSERT_TRUE(fs::exists(dir / "media.QVA"));
  fs::rename(media, dir / "moved");   // from now on only the archive has the files
  if (*t.key) {
    std::strcpy(ArchiveKeyString, t.key);
    ArchiveKeyStringOn = 1;
  }
  for (auto& [name, bytes] : files) {
    bool opened;
    // Lower-case folder name against "media.QVA": the case-insensitive platform finds it.
    std::vector<uint8_t> got = ReadThroughTable(media / name, &opened);
    EXPECT_TRUE(opened) << name;
    EXPECT_EQ(got, bytes) << name;
  }
  // A file the archive lacks is not looked for on disk.
  WriteBytes(dir / "media" / "notpacked.txt", {1});
  bool opened;
  ReadThroughTable(media / "notpacked.txt", &opened);
  EXPECT_FALSE(opened);
  // The stray disk file is removed before extraction so it cannot be mistaken for an extracted
  // one.
  fs::remove_all(dir / "media");

  // --extract reproduces the tree.
  std::string keyArg = *t.key ? std::string(" --key '") + t.key + "'" : "";
  // Extraction needs the same key as packing; with no key string the argument is left out.
  ASSERT_EQ(RunQvpack(keyArg + " --extract " + Quote(dir / "media.QVA") + " " + Quote(dir / "out")), 0);
  for (auto& [name, bytes] : files) EXPECT_EQ(ReadBytes(dir / "out" / name), bytes) << name;
  EXPECT_TRUE(fs::is_directory(dir / "out" / "emptyfolder"));
  fs::remove_all(dir);
}

// Each version from 0 to 5 runs both with and without a key, and version 5 covers all four pairs
// of key and compression.
INSTANTIATE_TEST_SUITE_P(
    AllVersions, QvpackRoundTrip,
    ::testing::Values(RoundTrip{0, "", true}, RoundTrip{0, "zero", false}, RoundTrip{1, "", false},
                      RoundTrip{1, "one", true}, RoundTrip{2, "", true}, RoundTrip{2, "two", false},
                      RoundTrip{3, "", false}, RoundTrip{3, "three", true}, RoundTrip{4, "", true},
                      RoundTrip{4, "four", false}, RoundTrip{5, "", true}, RoundTrip{5, "", false},
                      RoundTrip{5, "five", true}, RoundTrip{5, "five", false}),
    [](const auto& info) {
      // Gives names such as v5_key_stored for {5, "five", false} and v0_lz for {0, "", true}.
      return "v" + std::to_string(info.param.version) + (*info.param.key ? "_key" : "") +
             (info.param.compress ? "_lz" : "_stored");
    });

// Of these invocations only --help must exit with status 0; an unknown option, version 6 or a
// missing input must not.
TEST_F(FileTableTest, QvpackToolRefusesBadArguments) {
  EXPECT_NE(RunQvpack("--version 6 /tmp"), 0);
  EXPECT_NE(RunQvpack("--bogus"), 0);
  EXPECT_NE(RunQvpack("/definitely/not/here"), 0);
  EXPECT_NE(RunQvpack("--list /definitely/not/here.QVA"), 0);
  EXPECT_EQ(RunQvpack("--help"), 0);
}

// Extracting beside the archive lands in the folder it was packed from: an
// existing file stops the extraction before anything is written, and the
// message names it; --force overwrites.
TEST_F(FileTableTest, QvpackExtractKeepsExistingFilesUnlessForced) {
  fs::path dir = ScratchDir("noclobber");
  WriteBytes(dir / "media" / "a.txt", {1});
  WriteBytes(dir / "media" / "sub" / "b.txt", {2});
  ASSERT_EQ(RunQvpack(Quote(dir / "media")), 0);
  WriteBytes(dir / "media" / "a.txt", {9});   // edited since packing
  fs::remove(dir / "media" / "sub" / "b.txt");
  const fs::path err = dir / "stderr.txt";
  // Built by hand instead of through RunQvpack so that stderr goes to a file the test can search
  // for the clashing path.
  std::string cmd = std::string("\"") + QVPACK_PATH + "\" --extract " + Quote(dir / "media.QVA") +
                    " >/dev/null 2>" + Quote(err);
  EXPECT_NE(std::system(cmd.c_str()), 0);
  std::vector<uint8_t> message = ReadBytes(err);
  EXPECT_NE(std::string(message.begin(), message.end()).find((dir / "media" / "a.txt").string()),
            std::string::npos);
  EXPECT_EQ(ReadBytes(dir / "media" / "a.txt"), std::vector<uint8_t>{9});
  EXPECT_FALSE(fs::exists(dir / "media" / "sub" / "b.txt"));   // nothing was written
  ASSERT_EQ(RunQvpack("--force --extract " + Quote(dir / "media.QVA")), 0);
  EXPECT_EQ(ReadBytes(dir / "media" / "a.txt"), std::vector<uint8_t>{1});
  EXPECT_EQ(ReadBytes(dir / "media" / "sub" / "b.txt"), std::vector<uint8_t>{2});
}

// Every open is of the same member, and OPEN_FILE_SLOT_COUNT opens must all succeed before one
// more open is refused.
TEST_F(FileTableTest, OpenLimitAndLowestFreeSlot) {
  // Compressed members keep no file open, so the table, not the process's
  // descriptor limit, is what runs out.
  fs::path dir = ScratchDir("limit");
  WriteBytes(dir / "lim" / "one.txt", std::vector<uint8_t>(64, 'a'));
  ASSERT_EQ(RunQvpack(Quote(dir / "lim")), 0);
  fs::remove_all(dir / "lim");
  fs::path p = dir / "lim" / "one.txt";
  std::vector<FileHandle> handles;
  for (int i = 0; i < OPEN_FILE_SLOT_COUNT; ++i) {
    FileHandle fh = FileOpen(p.string().c_str(), 0, 1, 0);
    if (!fh) {
      for (FileHandle h : handles) FileClose(h);
      FAIL() << "open " << i << " failed";
    }
    handles.push_back(fh);
  }
  // A handle is 0xF0000000 combined with its slot index, so the first open gets slot 0 and the
  // last gets OPEN_FILE_SLOT_COUNT - 1.
  EXPECT_EQ(handles[0], intptr_t(0xF0000000));
  EXPECT_EQ(handles.back(), intptr_t(0xF0000000) | (OPEN_FILE_SLOT_COUNT - 1));
  EXPECT_EQ(FileOpen(p.string().c_str(), 0, 1, 0), 0);   // the 32769th
  // Freeing slot 100 and opening again gives back the same value, showing that the lowest free
  // slot is reused.
  EXPECT_EQ(FileClose(handles[100]), 0);
  FileHandle again = FileOpen(p.string().c_str(), 0, 1, 0);
  EXPECT_EQ(again, handles[100]);
  // Every handle, including the reused one at index 100, is closed here, so the count must fall
  // back to zero.
  for (FileHandle fh : handles) FileClose(fh);
  EXPECT_EQ(GetOpenFileCount(), 0);
}

TEST_F(FileTableTest, BadHandlesFailQuietly) {
  uint8_t b;
  // Covers handle 0, a tagged handle whose slot holds no open file in this test, an untagged value
  // and -1; each must fail without a crash.
  for (FileHandle fh : {FileHandle(0), FileHandle(0xF0000000) | 5, FileHandle(0x12345), FileHandle(-1)}) {
    EXPECT_EQ(FileClose(fh), -1);
    EXPECT_EQ(FileTell(fh), -1);
    EXPECT_EQ(FileSeek(fh, 0, 0), -1);
    EXPECT_EQ(FileRead(&b, 1, 1, fh), 0u);
  }
}

TEST_F(FileTableTest, FindsInArchivesAndOnDisk) {
  fs::path dir = ScratchDir("find");
  WriteBytes(dir / "data" / "a.png", {1, 2});
  WriteBytes(dir / "data" / "b.txt", {3});
  ASSERT_EQ(RunQvpack(Quote(dir / "data")), 0);
  WriteBytes(dir / "disk" / "c.png", {4});
  auto list = [](const fs::path& pattern) {
    std::vector<std::string> names;
    FileFindData d;
    FindHandle f = FileFindFirst(pattern.string().c_str(), &d);
    // FileFindFirst returns -1 when nothing matches, which gives the empty list for the *.jpg
    // case.
    if (f == -1) return names;
    do names.push_back(d.name); while (FileFindNext(f, &d) == 0);
    EXPECT_EQ(FileFindEnd(f), 0);
    // Sorted so the comparisons do not depend on the order archive or disk listings come in.
    std::sort(names.begin(), names.end());
    return names;
  };
  using V = std::vector<std::string>;
  // With the folder gone, a.png and b.txt can only be listed from data.QVA, while disk is found on
  // disk.
  fs::remove_all(dir / "data");
  EXPECT_EQ(list(dir / "data" / "*.png"), V{"a.png"});
  EXPECT_EQ(list(dir / "data" / "*"), (V{".", "a.png", "b.txt"}));
  EXPECT_EQ(list(dir / "disk" / "*.png"), V{"c.png"});
  EXPECT_EQ(list(dir / "data" / "*.jpg"), V{});
}

TEST_F(FileTableTest, PlainTableIgnoresArchives) {
  fs::path dir = ScratchDir("plaintable");
  WriteBytes(dir / "pack" / "x.bin", {7, 8, 9});
  ASSERT_EQ(RunQvpack(Quote(dir / "pack")), 0);
  fs::remove_all(dir / "pack");
  bool opened;
  EXPECT_EQ(ReadThroughTable(dir / "pack" / "x.bin", &opened), (std::vector<uint8_t>{7, 8, 9}));
  // The plain table reaches only the disk, so once the folder is removed the archived file is no
  // longer found.
  SetFileAccessTable(GetPlainFileAccessTable());
  ReadThroughTable(dir / "pack" / "x.bin", &opened);
  EXPECT_FALSE(opened);
  // A caller's table is copied slot by slot.
  FileAccessTable custom = *GetPlainFileAccessTable();
  // Static because a lambda converted to a function pointer cannot capture; it is reset to 0
  // before use.
  static int opens;
  opens = 0;
  custom.Open = [](const char*, int, int, int) -> FileHandle {
    ++opens;
    return 0;
  };
  SetFileAccessTable(&custom);
  EXPECT_EQ(FileOpen("whatever", 0, 1, 0), 0);
  EXPECT_EQ(opens, 1);
  // Passing nullptr returns to the archive-aware table, as the final check shows.
  SetFileAccessTable(nullptr);
  EXPECT_EQ(GetFileAccessTable()->Open, GetArchiveFileAccessTable()->Open);
}

TEST_F(FileTableTest, SettingsChooseBetweenDiskAndArchive) {
  fs::path dir = ScratchDir("settings");
  WriteBytes(dir / "pack" / "x.bin", {1});
  ASSERT_EQ(RunQvpack(Quote(dir / "pack")), 0);
  WriteBytes(dir / "pack" / "x.bin", {2});   // the disk copy now differs
  WriteBytes(dir / "pack" / "disk.bin", {3});
  bool opened;
  // By default the archive copy wins over the edited disk copy.
  EXPECT_EQ(ReadThroughTable(dir / "pack" / "x.bin", &opened), std::vector<uint8_t>{1});
  ReadThroughTable(dir / "pack" / "disk.bin", &opened);
  EXPECT_FALSE(opened);   // under an archive's folder only the archive counts
  // With PlainFilesFirst set, the disk copy is read first and the archive copy is used again once
  // the disk copy is deleted.
  PlainFilesFirst = 1;
  EXPECT_EQ(ReadThroughTable(dir / "pack" / "x.bin", &opened), std::vector<uint8_t>{2});
  fs::remove(dir / "pack" / "x.bin");
  EXPECT_EQ(ReadThroughTable(dir / "pack" / "x.bin", &opened), std::vector<uint8_t>{1});
  PlainFilesFirst = 0;
  // The table is set again after UseArchives changes; with archives off only disk files open, so
  // x.bin, which no longer exists on disk, fails.
  UseArchives = 0;
  SetFileAccessTable(nullptr);
  EXPECT_EQ(ReadThroughTable(dir / "pack" / "disk.bin", &opened), std::vector<uint8_t>{3});
  ReadThroughTable(dir / "pack" / "x.bin", &opened);
  EXPECT_FALSE(opened);
  // Both settings are restored here because TearDown resets only the key string, and later tests
  // expect archives in use.
  UseArchives = 1;
  SetFileAccessTable(nullptr);
}

TEST_F(FileTableTest, FileStreamOpsReadThroughTheTable) {
  fs::path p = ScratchDir("stream") / "ten.bin";
  WriteBytes(p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  StreamData s;
  ASSERT_EQ(OpenFileStreamData(p.string().c_str(), &s), 0);
  uint8_t buf[12];
  // Reads count whole elements: 10 bytes give two 4-byte elements, and the 2 bytes then left are
  // less than one element, so the second read returns 0 and sets the end flag.
  EXPECT_EQ(s.ops.Read(buf, 4, 3, s.data), 2u);
  EXPECT_EQ(s.ops.Read(buf, 4, 3, s.data), 0u);
  EXPECT_NE(s.ops.Eof(s.data), 0);
  EXPECT_EQ(s.ops.Seek(s.data, 3, STREAM_SEEK_SET), 0);
  EXPECT_EQ(s.ops.Tell(s.data), 3);
  EXPECT_EQ(s.ops.IdleCheck(s.data), 1);
  EXPECT_EQ(s.ops.Close(s.data), 0);
  EXPECT_EQ(OpenFileStreamData((p.string() + ".missing").c_str(), &s), -1);
}

}  // namespace
