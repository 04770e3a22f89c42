#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/input/input.h"
#include "engine/input/messages.h"
#include "platform/ime.h"
#include "platform/text.h"
#include "qvlib/input.h"

namespace {

class Ime : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&CharInput, 0, sizeof CharInput);
    PlatImeReset();
    ImeState.composing = 0;
    ImeState.openStatus = 0;
  }
  void TearDown() override {
    ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_CLOSECANDIDATE, 0);
    PlatImeReset();
    PlatSetTextEncoding(PLAT_TEXT_CP932);
  }
  static std::string Ring() {
    std::string s;
    uint8_t out[2];
    while (int n = ReadCharCode(out, 1)) s.append(reinterpret_cast<char*>(out), size_t(n));
    return s;
  }
};

TEST(ImeConvert, Utf8ToCp932MarksCharactersWithoutAForm) {
  unsigned char out[32];
  // "aあ😀éb": the emoji and é have no code page 932 form; they become '?'
  // as they do when typed without the IME.
  int n = ImeUtf8ToCp932Chars("a\xE3\x81\x82\xF0\x9F\x98\x80\xC3\xA9" "b", out, sizeof out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), "a\x82\xA0??b");
  // A character that does not fit whole is not split.
  n = ImeUtf8ToCp932Chars("\xE3\x81\x82\xE3\x81\x84", out, 3);
  EXPECT_EQ(n, 2);
  // Broken UTF-8 bytes are skipped, not passed on.
  n = ImeUtf8ToCp932Chars("x\xE3\x81", out, sizeof out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), "x");
}

TEST_F(Ime, CompositionCursorCountsCharacters) {
  ImeWindowProc(nullptr, QV_WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_EQ(ImeState.composing, 1);
  PlatImeSetComposition("か\x61んじ", 3);   // "かaんじ", cursor after ん
  ImeWindowProc(nullptr, QV_WM_IME_COMPOSITION, 0,
                QV_GCS_COMPSTR | QV_GCS_CURSORPOS | QV_GCS_COMPATTR | QV_GCS_COMPCLAUSE);
  EXPECT_STREQ(ImeState.composition, "\x82\xA9" "a" "\x82\xF1\x82\xB6");
  EXPECT_EQ(ImeState.cursor, 3);
  EXPECT_EQ(ImeState.attrLength, 7);
  EXPECT_EQ(ImeState.clauseCount, 2);
  ImeWindowProc(nullptr, QV_WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(ImeState.composing, 0);
  EXPECT_STREQ(ImeState.composition, "");
}

TEST_F(Ime, ResultStringGoesIntoTheRing) {
  ImeWindowProc(nullptr, QV_WM_IME_STARTCOMPOSITION, 0, 0);
  PlatImeSetResult("漢字");
  ImeWindowProc(nullptr, QV_WM_IME_COMPOSITION, 0, QV_GCS_RESULTSTR | QV_GCS_COMPSTR);
  EXPECT_EQ(Ring(), "\x8A\xBF\x8E\x9A");
  EXPECT_STREQ(ImeState.composition, "");
}

// Two strings committed before either message is handled: each message
// takes its own string, in order, and a message beyond them takes nothing.
TEST_F(Ime, ResultsCommittedTogetherArriveOnceEachInOrder) {
  PlatImeSetResult("火");
  PlatImeSetResult("木");
  for (int i = 0; i < 3; ++i) ImeWindowProc(nullptr, QV_WM_IME_COMPOSITION, 0, QV_GCS_RESULTSTR | QV_GCS_COMPSTR);
  EXPECT_EQ(Ring(), "\x89\xCE\x96\xD8");
}

TEST_F(Ime, OverlongResultIsCutOnACharacterBoundary) {
  // 1000 two-byte characters: byte 1023 would be the lead byte of a pair.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "あ";
  PlatImeSetResult(text.c_str());
  ImeWindowProc(nullptr, QV_WM_IME_COMPOSITION, 0, QV_GCS_RESULTSTR);
  const std::string ring = Ring();
  ASSERT_EQ(ring.size(), 1022u);
  EXPECT_EQ(static_cast<unsigned char>(ring[1020]), 0x82);
  EXPECT_EQ(static_cast<unsigned char>(ring.back()), 0xA0);
}

// Characters code page 932 has no form for survive the input method in
// UTF-8 mode, on every path a program reads: the composition, the typed
// result and the candidates. In code page 932 mode they read as '?', as
// typed text does.
TEST_F(Ime, TextOutsideTheCodePageSurvivesInUtf8Mode) {
  struct Case {
    int encoding;
    const char* composition;   // "é日😀" as the engine stores it
    std::vector<std::string> typed;   // "😀é" out of the ring, one character each
    const char* candidate;     // "é"
  };
  const Case cases[] = {
      {PLAT_TEXT_UTF8, "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80", "\xC3\xA9"}, "\xC3\xA9"},
      {PLAT_TEXT_CP932, "?\x93\xFA?", {"?", "?"}, "?"},
  };
  for (const Case& c : cases) {
    PlatSetTextEncoding(c.encoding);
    ImeWindowProc(nullptr, QV_WM_IME_STARTCOMPOSITION, 0, 0);
    PlatImeSetComposition("é日😀", 2);
    ImeWindowProc(nullptr, QV_WM_IME_COMPOSITION, 0, QV_GCS_COMPSTR | QV_GCS_CURSORPOS);
    EXPECT_STREQ(ImeState.composition, c.composition) << c.encoding;
    EXPECT_EQ(ImeState.cursor, 2) << c.encoding;
    char buf[32];
    int cursor = -1;
    EXPECT_EQ(GetImeComposition(buf, sizeof buf, &cursor), int(std::strlen(c.composition)));
    EXPECT_STREQ(buf, c.composition) << c.encoding;
    EXPECT_EQ(cursor, 2);

    const char* words[] = {"é", "日"};
    PlatImeSetCandidates(words, 2, 0);
    ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_OPENCANDIDATE, 0);
    EXPECT_EQ(GetImeCandidate(0, buf, sizeof buf), int(std::strlen(c.candidate)));
    EXPECT_STREQ(buf, c.candidate) << c.encoding;
    ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_CLOSECANDIDATE, 0);

    PlatImeSetResult("😀é");
    ImeWindowProc(nullptr, QV_WM_IME_COMPOSITION, 0, QV_GCS_RESULTSTR | QV_GCS_COMPSTR);
    ImeWindowProc(nullptr, QV_WM_IME_ENDCOMPOSITION, 0, 0);
    std::vector<std::string> typed;
    char ch[5];
    while (TakeTypedChar(ch) > 0) typed.push_back(ch);
    EXPECT_EQ(typed, c.typed) << c.encoding;
  }
}

// What was read in one encoding reads converted after a switch.
TEST_F(Ime, CompositionReadBeforeAnEncodingSwitchReadsConverted) {
  PlatSetTextEncoding(PLAT_TEXT_UTF8);
  PlatImeSetComposition("é日", 1);
  ImeWindowProc(nullptr, QV_WM_IME_COMPOSITION, 0, QV_GCS_COMPSTR | QV_GCS_CURSORPOS);
  PlatSetTextEncoding(PLAT_TEXT_CP932);
  char buf[16];
  EXPECT_EQ(GetImeComposition(buf, sizeof buf, nullptr), 3);
  EXPECT_STREQ(buf, "?\x93\xFA");
}

TEST_F(Ime, OverlongUtf8ResultIsCutOnACharacterBoundary) {
  PlatSetTextEncoding(PLAT_TEXT_UTF8);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "😀";   // 1200 bytes: byte 1023 is inside one
  PlatImeSetResult(text.c_str());
  ImeWindowProc(nullptr, QV_WM_IME_COMPOSITION, 0, QV_GCS_RESULTSTR);
  int whole = 0;
  char ch[5];
  while (int n = TakeTypedChar(ch)) {
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(ch, "😀");
    ++whole;
  }
  EXPECT_EQ(whole, 1023 / 4);
}

TEST_F(Ime, CandidateListIsKeptAndFreed) {
  const char* cands[] = {"感じ", "漢字", "幹事"};
  PlatImeSetCandidates(cands, 3, 1);
  const int before = GetAllocCount();
  ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_OPENCANDIDATE, 0);
  ASSERT_NE(ImeState.candidateList, nullptr);
  uint32_t count = 0;
  std::memcpy(&count, static_cast<char*>(ImeState.candidateList) + 8, 4);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(GetAllocCount(), before + 1);
  // A change replaces the list instead of adding a second block.
  ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_CHANGECANDIDATE, 0);
  EXPECT_EQ(GetAllocCount(), before + 1);
  // A reported size of 0 keeps the previous list.
  PlatImeSetCandidates(nullptr, 0, 0);
  ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_SETCANDIDATEPOS, 0);
  EXPECT_NE(ImeState.candidateList, nullptr);
  ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_CLOSECANDIDATE, 0);
  EXPECT_EQ(ImeState.candidateList, nullptr);
  EXPECT_EQ(ImeState.candidateSize, 0);
  EXPECT_EQ(GetAllocCount(), before);
}

TEST_F(Ime, OpenStatusIsReadFromTheContext) {
  PlatImeSetOpenStatus(1);
  ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_SETOPENSTATUS, 0);
  EXPECT_EQ(ImeState.openStatus, 1);
  PlatImeSetOpenStatus(0);
  ImeWindowProc(nullptr, QV_WM_IME_NOTIFY, QV_IMN_SETOPENSTATUS, 0);
  EXPECT_EQ(ImeState.openStatus, 0);
}

}  // namespace
