// The engine's character encoding: the same text in code page 932 and in
// UTF-8 draws the same pixels, UTF-8 reaches characters code page 932
// lacks, UTF-8 paths open on disk and inside archives, and the log is
// written in the chosen encoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "engine/core/log.h"
#include "engine/file/archive.h"
#include "engine/file/stream.h"
#include "engine/graphics/drawstate.h"
#include "engine/soft/memimg.h"
#include "platform/text.h"
#include "qvlib.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder under TMPDIR, removed again when the test ends.
struct Scratch {
  Scratch() {
    path = fs::temp_directory_path() / ("qvenc_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() { fs::remove_all(path); }
  fs::path path;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps every test in code page 932 afterwards, whatever it switched to.
struct EncodingGuard {
  ~EncodingGuard() { SetCharEncoding(CHAR_ENCODING_CP932); }
};

TEST(CharEncoding, SettingTakesOnlyTheTwoEncodings) {
  EncodingGuard guard;
  EXPECT_EQ(GetCharEncoding(), CHAR_ENCODING_CP932);
  EXPECT_EQ(SetCharEncoding(CHAR_ENCODING_UTF8), 0);
  EXPECT_EQ(GetCharEncoding(), CHAR_ENCODING_UTF8);
  EXPECT_EQ(SetCharEncoding(1252), -1);
  EXPECT_EQ(GetCharEncoding(), CHAR_ENCODING_UTF8);
}

class EncodedEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QV_PLATFORM", "headless", 1);
    SetLogOutputEnabled(0);
    ChangeWindowMode(1);
    SetScreenMode(320, 240, 32, 60);
    ASSERT_EQ(StartEngine(), 0);
    SelectDrawScreen(TARGET_BACK);
  }
  void TearDown() override {
    EndEngine();
    SetCharEncoding(CHAR_ENCODING_CP932);
  }
  // The pixels of a strip after drawing text into a cleared screen.
  std::vector<uint32_t> Draw(const std::string& text, int type) {
    ClearScreen(nullptr);
    SetDefaultFontType(type);
    PrintText(0, 0, text.c_str(), MakeColor(255, 255, 255), MakeColor(255, 0, 0));
    MEMIMG* screen = GetScreenMemImage();
    std::vector<uint32_t> px;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 320; ++x)
        px.push_back(reinterpret_cast<const uint32_t*>(screen->pixels + y * screen->base->pitch)[x] & 0xFFFFFF);
    return px;
  }
  static int Lit(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t v : px) n += v != 0;
    return n;
  }
};

TEST_F(EncodedEngine, SameTextDrawsTheSamePixelsInBothEncodings) {
  const char* utf8 = "Quadrix 四目　あいう ｶﾀｶﾅ ①";   // full-width space, half-width kana
  for (int type = 0; type < 4; ++type) {
    SetCharEncoding(CHAR_ENCODING_CP932);
    std::vector<uint32_t> cp932 = Draw(PlatUtf8ToCp932(utf8), type);
    SetCharEncoding(CHAR_ENCODING_UTF8);
    std::vector<uint32_t> u8 = Draw(utf8, type);
    EXPECT_GT(Lit(u8), 200) << type;
    EXPECT_EQ(cp932, u8) << "type " << type;
    // Back again: the glyphs cached in UTF-8 are not taken for CP932 codes.
    SetCharEncoding(CHAR_ENCODING_CP932);
    EXPECT_EQ(Draw(PlatUtf8ToCp932(utf8), type), cp932) << type;
  }
}

TEST_F(EncodedEngine, Utf8DrawsCharactersCodePage932Lacks) {
  SetCharEncoding(CHAR_ENCODING_UTF8);
  std::vector<uint32_t> accented = Draw("é", 0);
  std::vector<uint32_t> e = Draw("e", 0);
  std::vector<uint32_t> unknown = Draw("\xEF\xBF\xBD", 0);   // U+FFFD
  EXPECT_GT(Lit(accented), Lit(e));   // the e with its accent above
  EXPECT_NE(accented, unknown);
  // Broken UTF-8 draws as U+FFFD and never reads past the end.
  EXPECT_EQ(Draw("\xC3", 0), unknown);
}

TEST_F(EncodedEngine, LogIsWrittenInTheChosenEncoding) {
  Scratch dir;
  SetLogOutputEnabled(1);
  SetLogFolder(dir.path.string().c_str());
  SetCharEncoding(CHAR_ENCODING_UTF8);
  StartLog();
  LogWrite("café 日本\n");
  SetCharEncoding(CHAR_ENCODING_CP932);
  LogWrite(PlatUtf8ToCp932("日本\n").c_str());
  LogWrite("フォント\n");   // the engine's own lines are converted
  std::string bytes = ReadAll(dir.path / "Log.txt");
  SetLogOutputEnabled(0);
  SetLogFolder("");
  EXPECT_NE(bytes.find("café 日本\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(PlatUtf8ToCp932(":日本\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(PlatUtf8ToCp932(":フォント\r\n")), std::string::npos);
}

// Reads a whole file through the engine's file layer; "" when it fails.
std::string ReadThroughEngine(const std::string& path) {
  FileHandle fh = FileOpen(path.c_str(), 0, 1, 0);
  if (!fh) return "";
  std::string out(static_cast<size_t>(FileSize(fh)), '\0');
  FileRead(out.data(), 1, out.size(), fh);
  FileClose(fh);
  return out;
}

class Utf8Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ArchiveModuleStarted()) {
      ASSERT_EQ(StartArchiveModule(), 0);
    }
    SetFileAccessTable(nullptr);
    PurgeArchives();
    SetCharEncoding(CHAR_ENCODING_UTF8);
  }
  void TearDown() override {
    PurgeArchives();
    SetCharEncoding(CHAR_ENCODING_CP932);
  }
};

TEST_F(Utf8Paths, NonLatinNamesOpenOnDisk) {
  Scratch dir;
  // Hangul and the accent are outside code page 932; る ends in 0x8B,
  // a CP932 lead byte, right before a separator.
  fs::path file = dir.path / "한글 café" / "ある" / "データ.txt";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "on disk";
  EXPECT_EQ(ReadThroughEngine(file.string()), "on disk");
}

TEST_F(Utf8Paths, NonLatinNamesOpenInsideAnArchive) {
  Scratch dir;
  PackNode root;
  root.folder = true;
  PackNode folder;
  folder.folder = true;
  folder.name = PlatUtf8ToCp932("画像");
  PackNode leaf;
  leaf.name = PlatUtf8ToCp932("表示.txt");   // 表 = 0x95 0x5C
  std::string text = "in archive";
  leaf.data.assign(text.begin(), text.end());
  folder.children.push_back(leaf);
  root.children.push_back(folder);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildArchive(root, PackOptions{}, &bytes, &error)) << error;
  fs::path archive = dir.path / "한글" / "素材.QVA";
  fs::create_directories(archive.parent_path());
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  UseArchives = 1;
  EXPECT_EQ(ReadThroughEngine((dir.path / "한글" / "素材" / "画像" / "表示.txt").string()),
            "in archive");
  EXPECT_EQ(ReadThroughEngine((dir.path / "한글" / "素材" / "画像" / "없음.txt").string()), "");
}

}  // namespace
