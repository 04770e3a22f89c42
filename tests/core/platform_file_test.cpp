/*
 * Checks the platform file and text layer against the real file system: CP932 conversion that
 * keeps 0x5C trail bytes inside their characters, file create, write, seek and read, name lookup
 * without case, directory listing, and double-byte directory names. Every call takes narrow CP932
 * paths, built with '\\' or '/' separators. Failures are read back through PlatGetLastError right
 * after the call that failed. Each fixture test works in its own scratch folder made in SetUp.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_test_util.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {
// Turns a UTF-8 literal into the CP932 bytes the platform calls take, so expected names compare
// byte for byte with what they return.
std::string Cp(const char* utf8) { return Utf8ToCp932(utf8); }
// A UTF-8 name as a path: a narrow string would be read in the system's
// code page on Windows.
std::filesystem::path U8(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

TEST(Cp932Text, TrailBytesEqualToBackslashStayInsideTheirCharacter) {
  struct Case {
    const char* utf8;
    const char* cp932;
  } cases[] = {
      {"表", "\x95\x5C"}, {"ソフト", "\x83\x5C\x83\x74\x83\x67"}, {"ｱ", "\xB1"}, {"a\\b", "a\\b"},
      {"～", "\x81\x60"},
  };
  // Each case is checked in both directions; the plain "a\\b" case shows that a real backslash
  // still converts as itself.
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(PlatCp932ToUtf8(c.cp932), c.utf8) << c.utf8;
  }
  char16_t wide[8];
  // The count includes the terminator: one double-byte character becomes one code unit, plus 'A'
  // and the zero, giving 3; the reverse call below gives 2 + 1 + 1 = 4 bytes.
  EXPECT_EQ(PlatMultiByteToWide(932, "\x95\x5C" "A", wide, 8), 3);
  EXPECT_EQ(wide[0], u'表');
  EXPECT_EQ(wide[1], u'A');
  char back[8];
  EXPECT_EQ(PlatWideToMultiByte(932, u"表A", back, 8), 4);
  EXPECT_STREQ(back, "\x95\x5C" "A");
  // A buffer too small never ends in half a character.
  EXPECT_EQ(PlatWideToMultiByte(932, u"表表", back, 4), 0);
  // With 4 bytes, the first character and its zero take 3, and the second character's 2 bytes no
  // longer fit, so the call returns 0 and leaves only the first.
  EXPECT_STREQ(back, "\x95\x5C");
  // A lone lead byte at the end is kept as it is.
  EXPECT_EQ(PlatCp932ToUtf8("a\x95"), "a\x95");
}

class PlatformFiles : public ::testing::Test {
 protected:
  // dir has no trailing separator, so each test appends "\\" or "/" itself.
  void SetUp() override { dir = MakeScratchDir("files"); }
  std::string dir;
};

TEST_F(PlatformFiles, CreateWriteSeekReadThroughEitherSeparator) {
  std::string path = dir + "\\sub";
  ASSERT_EQ(PlatCreateDirectory(path.c_str()), 1);
  // Creating an existing directory returns 0 rather than 1 and sets PLAT_ERROR_ALREADY_EXISTS.
  EXPECT_EQ(PlatCreateDirectory(path.c_str()), 0);
  EXPECT_EQ(PlatGetLastError(), PLAT_ERROR_ALREADY_EXISTS);
  std::string file = path + "\\data.bin";
  PlatHandle h = PlatCreateFile(file.c_str(), PLAT_GENERIC_WRITE, 0, PLAT_CREATE_NEW, PLAT_FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(h, PLAT_INVALID_HANDLE);
  uint32_t done = 0;
  EXPECT_EQ(PlatWriteFile(h, "0123456789", 10, &done), 1);
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(PlatCloseHandle(h), 1);
  EXPECT_EQ(PlatCreateFile(file.c_str(), PLAT_GENERIC_WRITE, 0, PLAT_CREATE_NEW, 0), PLAT_INVALID_HANDLE);
  EXPECT_EQ(PlatGetLastError(), PLAT_ERROR_FILE_EXISTS);

  // The file was written through '\\' and is reopened through '/', so both separators must reach
  // it.
  h = PlatCreateFile((dir + "/sub/data.bin").c_str(), PLAT_GENERIC_READ, PLAT_FILE_SHARE_READ, PLAT_OPEN_EXISTING, 0);
  ASSERT_NE(h, PLAT_INVALID_HANDLE);
  EXPECT_EQ(PlatGetFileSize(h), 10);
  // Ten bytes, 3 back from the end gives 7, so the 16-byte read below gets only "789".
  EXPECT_EQ(PlatSetFilePointer(h, -3, PLAT_FILE_END), 7);
  char buf[16] = {};
  EXPECT_EQ(PlatReadFile(h, buf, sizeof(buf), &done), 1);
  EXPECT_EQ(done, 3u);
  EXPECT_STREQ(buf, "789");
  EXPECT_EQ(PlatReadFile(h, buf, 4, &done), 1);   // at the end: success, nothing read
  EXPECT_EQ(done, 0u);
  // The seek before the start fails with -1 and leaves the position at 10, where the reads left
  // it.
  EXPECT_EQ(PlatSetFilePointer(h, -1, PLAT_FILE_BEGIN), -1);
  EXPECT_EQ(PlatSetFilePointer(h, 0, PLAT_FILE_CURRENT), 10);
  EXPECT_EQ(PlatCloseHandle(h), 1);
  // A closed or made-up handle fails instead of touching freed memory.
  EXPECT_EQ(PlatReadFile(h, buf, 4, &done), 0);
  EXPECT_EQ(PlatCloseHandle(h), 0);
  EXPECT_EQ(PlatGetFileSize(12345), -1);
  EXPECT_EQ(PlatGetLastError(), PLAT_ERROR_INVALID_HANDLE);

  // A missing folder on the way gives PATH_NOT_FOUND, while a missing last name gives
  // FILE_NOT_FOUND.
  EXPECT_EQ(PlatCreateFile((dir + "\\missing\\x").c_str(), PLAT_GENERIC_READ, 0, PLAT_OPEN_EXISTING, 0),
            PLAT_INVALID_HANDLE);
  EXPECT_EQ(PlatGetLastError(), PLAT_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(PlatCreateFile((dir + "\\nofile").c_str(), PLAT_GENERIC_READ, 0, PLAT_OPEN_EXISTING, 0),
            PLAT_INVALID_HANDLE);
  EXPECT_EQ(PlatGetLastError(), PLAT_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(PlatCreateFile(path.c_str(), PLAT_GENERIC_READ, 0, PLAT_OPEN_EXISTING, 0), PLAT_INVALID_HANDLE);
  EXPECT_EQ(PlatDeleteFile(file.c_str()), 1);
  EXPECT_EQ(PlatDeleteFile(file.c_str()), 0);
  EXPECT_EQ(PlatRemoveDirectory(path.c_str()), 1);
}

TEST_F(PlatformFiles, NamesMatchWithoutCaseWhenTheExactOneIsMissing) {
  std::filesystem::create_directories(dir + "/Media");
  std::ofstream(dir + "/media.QVA") << "archive";
  std::ofstream(dir + "/Media/back.png") << "png";
  // An upper-cased whole path, as the archive lookup makes it.
  std::string upper = dir;
  // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string found[] = {dir + "\\MEDIA.QVA", upper + "\\MEDIA.QVA", dir + "\\media\\BACK.PNG",
                               upper + "/MEDIA/back.png"};
  for (const std::string& p : found) {
    PlatHandle h = PlatCreateFile(p.c_str(), PLAT_GENERIC_READ, 0, PLAT_OPEN_EXISTING, 0);
    EXPECT_NE(h, PLAT_INVALID_HANDLE) << p;
    if (h != PLAT_INVALID_HANDLE) PlatCloseHandle(h);
    EXPECT_NE(PlatGetFileAttributes(p.c_str()), PLAT_INVALID_FILE_ATTRIBUTES) << p;
  }
  EXPECT_EQ(PlatGetFileAttributes((dir + "\\MEDIA").c_str()), PLAT_FILE_ATTRIBUTE_DIRECTORY);
  // Opening for writing reaches the existing file, not a case twin.
  PlatHandle w = PlatCreateFile((dir + "\\MEDIA.qva").c_str(), PLAT_GENERIC_WRITE, 0, PLAT_OPEN_ALWAYS, 0);
  ASSERT_NE(w, PLAT_INVALID_HANDLE);
  EXPECT_EQ(PlatGetLastError(), PLAT_ERROR_ALREADY_EXISTS);
  PlatCloseHandle(w);
  // Passes when no second MEDIA.qva exists, or when that name is the same file as media.QVA on a
  // file system that ignores case.
  EXPECT_FALSE(std::filesystem::exists(dir + "/MEDIA.qva") && !std::filesystem::equivalent(dir + "/MEDIA.qva", dir + "/media.QVA"));
}

TEST_F(PlatformFiles, FindListsMatchesSortedInCp932) {
  std::filesystem::create_directories(dir + "/d");
  // U8 makes sure the double-byte name is created as that character on disk, not read in the
  // system code page.
  for (const char* n : {"b.png", "A.PNG", "c.txt", "表.png"}) std::ofstream(U8(dir + "/d/" + n)) << n;
  std::filesystem::create_directories(dir + "/d/sub");
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"\\d\\*", {".", "..", "A.PNG", "b.png", "c.txt", "sub", Cp("表.png")}},
      {"\\D\\*.png", {"A.PNG", "b.png", Cp("表.png")}},
      {"\\d\\?.txt", {"c.txt"}},
      {"\\d\\" + Cp("表.png"), {Cp("表.png")}},
      {"\\d\\B.PNG", {"b.png"}},
      {"\\d\\*.none", {}},
      {"\\nodir\\*", {}},
  };
  for (const Case& c : cases) {
    std::string pattern = dir + c.pattern;
    PlatFindData fd;
    std::vector<std::string> got;
    PlatHandle f = PlatFindFirstFile(pattern.c_str(), &fd);
    if (f != PLAT_INVALID_HANDLE) {
      // do-while, because PlatFindFirstFile already filled fd with the first match.
      do got.push_back(fd.name);
      while (PlatFindNextFile(f, &fd));
      EXPECT_EQ(PlatGetLastError(), PLAT_ERROR_NO_MORE_FILES);
      EXPECT_EQ(PlatFindClose(f), 1);
      EXPECT_EQ(PlatFindClose(f), 0);
    }
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  PlatFindData fd;
  PlatHandle f = PlatFindFirstFile((dir + "\\d\\c.txt").c_str(), &fd);
  ASSERT_NE(f, PLAT_INVALID_HANDLE);
  EXPECT_EQ(fd.size, 5u);
  EXPECT_EQ(fd.attributes & PLAT_FILE_ATTRIBUTE_DIRECTORY, 0u);
  // lastWriteTime is compared with the FILETIME count at the Unix epoch, in 100-nanosecond ticks,
  // so any real write time is larger.
  EXPECT_GT(fd.lastWriteTime, 116444736000000000ull);
  PlatFindClose(f);
}

TEST_F(PlatformFiles, DoubleByteNamesRoundTripThroughTheFileSystem) {
  std::string name = dir + "\\" + Cp("表示ソフト");   // trail bytes 0x5C inside
  ASSERT_EQ(PlatCreateDirectory(name.c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(U8(dir + "/表示ソフト")));
  std::filesystem::path original = std::filesystem::current_path();
  ASSERT_EQ(PlatSetCurrentDirectory(name.c_str()), 1);
  char cwd[1024];
  int n = PlatGetCurrentDirectory(sizeof(cwd), cwd);
  EXPECT_GT(n, 0);
  // The system's own separators ('\\' on Windows).
  const std::u8string expected = (std::filesystem::canonical(dir) / U8("表示ソフト")).u8string();
  EXPECT_EQ(std::string(cwd), Utf8ToCp932(std::string(expected.begin(), expected.end())));
  EXPECT_GT(PlatGetCurrentDirectory(4, cwd), 4);   // too small: the size needed
  // Restores the working directory so later tests resolve relative paths as before.
  std::filesystem::current_path(original);
}
}  // namespace
