// Absolute paths, splitting and lead bytes.
#include <cstring>

#include "engine/file/charset.h"
#include "engine/file/path.h"
#include "engine/file/stream.h"
#include "test_util.h"

namespace {

TEST(ConvertFullPath, Examples) {
  struct Case {
    const char* path;
    const char* base;
    const char* expect;
  };
  const Case cases[] = {
      {"..\\a\\.\\b.png", "C:\\x\\y", "C:\\x\\a\\b.png"},
      {"\\\\srv\\share\\f", "C:\\x", "\\\\srv\\share\\f"},
      {"/f", "D:\\w", "D:\\f"},
      {"..\\..\\..\\f", "C:\\x", "C:\\f"},
      {"E:g\\h", "C:\\x", "E:\\g\\h"},
      {"E:\\g/h", "C:\\x", "E:\\g\\h"},
      {"media/back.png", "C:\\game\\", "C:\\game\\media\\back.png"},
      {"a\\", "C:\\x", "C:\\x\\a"},
      {"a\\.", "C:\\x", "C:\\x\\a\\."},   // the last component is kept as it stands
      {"/tmp/x", "/home/u", "\\tmp\\x"},   // a rooted POSIX path has no drive
      {"b", "/home/u", "/home/u\\b"},
      {"..\\..\\..\\f", "/home/u", "\\f"},
      // 0x95 0x5C is one character: its second byte is no separator.
      {"\x95\x5C\\..\\z", "C:\\x", "C:\\x\\z"},
      {"\x95\x5C\\z", "C:\\x", "C:\\x\\\x95\x5C\\z"},
  };
  for (const Case& c : cases) {
    char out[FILE_PATH_MAX];
    ASSERT_EQ(ConvertFullPath(c.path, out, c.base), 0) << c.path;
    // Bases of POSIX form keep their own separators only up to the result's
    // normalisation: every separator comes out as '\'.
    std::string expect = c.expect;
    for (char& ch : expect)
      if (ch == '/') ch = '\\';
    EXPECT_EQ(std::string(out), expect) << c.path << " against " << c.base;
  }
  char out[FILE_PATH_MAX];
  ASSERT_EQ(ConvertFullPath(nullptr, out, "C:\\base"), 0);
  EXPECT_STREQ(out, "C:\\base");
}

TEST(ConvertFullPath, UpperCaseSkipsDoubleByteCharacters) {
  char out[FILE_PATH_MAX];
  // 0x82 0x61 is a double-byte character whose second byte is 'a'.
  ASSERT_EQ(ConvertFullPathEx("m\x82\x61x.png", out, "c:\\dir", 1), 0);
  EXPECT_STREQ(out, "C:\\DIR\\M\x82\x61X.PNG");
}

TEST(ConvertFullPath, OverlongPathsAreRefusedNotTruncated) {
  std::string longName(300, 'a');
  char out[FILE_PATH_MAX];
  EXPECT_EQ(ConvertFullPath(longName.c_str(), out, "C:\\x"), -1);
  EXPECT_STREQ(out, "");
  std::string fits(FILE_PATH_MAX - 5, 'b');   // "C:\\x\\" + name + NUL = 261 bytes
  EXPECT_EQ(ConvertFullPath(fits.c_str(), out, "C:\\x"), -1);
  fits.pop_back();
  EXPECT_EQ(ConvertFullPath(fits.c_str(), out, "C:\\x"), 0);
}

TEST(ConvertFullPathW, SurrogatePairsCountAsOneCharacter) {
  char16_t out[FILE_PATH_MAX];
  ASSERT_EQ(ConvertFullPathW(u"..\\a\\.\\b.png", out, u"C:\\x\\y"), 0);
  EXPECT_EQ(std::u16string(out), u"C:\\x\\a\\b.png");
  // U+1F600 as a pair, then "..": the whole pair goes.
  ASSERT_EQ(ConvertFullPathW(u"\U0001F600\\..\\q", out, u"C:\\x"), 0);
  EXPECT_EQ(std::u16string(out), u"C:\\x\\q");
}

TEST(SplitPathName, Cases) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  };
  const Case cases[] = {
      {"media\\back.png", "back.png", "media"},
      {"a/b/c.txt", "c.txt", "a/b"},
      {"C:file", "file", "C"},
      {"plain", "plain", ""},
      {"\\root", "root", ""},
      {"d\\\x95\x5C", "\x95\x5C", "d"},   // the trail byte 0x5C is no separator
  };
  for (const Case& c : cases) {
    char name[FILE_PATH_MAX], dir[FILE_PATH_MAX];
    ASSERT_EQ(SplitPathName(c.path, name, dir), 0);
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
  }
  char name[FILE_PATH_MAX];
  EXPECT_EQ(SplitPathName("x\\y", name, nullptr), 0);
  EXPECT_STREQ(name, "y");
}

TEST(IsLeadByte, CharacterSets) {
  struct Case {
    unsigned char byte;
    int charSet;
    int lead;
  };
  const Case cases[] = {{0x80, 1, 0}, {0x81, 1, 1}, {0x9F, 1, 1}, {0xA0, 1, 0}, {0xDF, 1, 0},
                        {0xE0, 1, 1}, {0xFC, 1, 1}, {0xFD, 1, 0}, {0x5C, 1, 0}, {0x81, 0, 1},
                        {0xA0, 2, 1}, {0x80, 3, 1}, {0xFF, 4, 1}, {0x7F, 4, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(IsLeadByte(c.byte, c.charSet), c.lead) << int(c.byte) << "/" << c.charSet;
}

TEST(CreateTempFile, GivesAWritableNewFile) {
  char path[FILE_PATH_MAX] = {};
  PlatHandle h = CreateTempFile(path);
  ASSERT_NE(h, PLAT_INVALID_HANDLE);
  uint32_t done = 0;
  EXPECT_EQ(PlatWriteFile(h, "abc", 3, &done), 1);
  EXPECT_EQ(done, 3u);
  PlatCloseHandle(h);
  EXPECT_NE(PlatGetFileAttributes(path), PLAT_INVALID_FILE_ATTRIBUTES);
  PlatDeleteFile(path);
}

}  // namespace
