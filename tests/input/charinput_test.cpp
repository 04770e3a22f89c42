/*
 * Tests the character ring CharInput. Bytes enter through PushCharCode, or through
 * CharInputOnMessage for char and key-down messages, and leave through ReadCharCode. ReadCharCode
 * returns one whole character of one or two bytes, or 0; with its second argument 0 it only peeks.
 * SetUp zeroes the ring before each test, and some tests set read and write directly to reach the
 * wrap. The ring holds 1024 bytes with indices wrapping at 1025. Once it is full, a push fails and
 * leaves the contents untouched. A code page 932 lead byte is held back until its trail byte
 * arrives.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/messages.h"

namespace {

class CharRing : public ::testing::Test {
 protected:
  // CharInput is global, so without this reset one test's leftover bytes would reach the next.
  void SetUp() override { std::memset(&CharInput, 0, sizeof CharInput); }
  // Takes characters until ReadCharCode returns 0. A lone lead byte also yields 0, so it stays in
  // the ring and ends the loop.
  static std::vector<int> Drain() {
    std::vector<int> bytes;
    uint8_t out[2];
    while (int n = ReadCharCode(out, 1)) {
      for (int i = 0; i < n; ++i) bytes.push_back(out[i]);
    }
    return bytes;
  }
  static void Char(unsigned code) { CharInputOnMessage(QV_WM_CHAR, code, 0); }
  static void KeyDown(unsigned vk) { CharInputOnMessage(QV_WM_KEYDOWN, vk, 0); }
};

TEST_F(CharRing, LineFeedIsStoredAsCarriageReturn) {
  Char('a');
  // A line feed (10) is stored as 13, the same as a carriage return.
  Char(13);
  Char(10);
  EXPECT_EQ(Drain(), (std::vector<int>{0x61, 0x0D, 0x0D}));
}

struct FilterCase {
  unsigned code;
  bool stored;
};

// Lists which single codes survive the message path. Codes above 0xFF are never stored.
TEST_F(CharRing, ControlCodeFilter) {
  const FilterCase cases[] = {
      {0x1B, true}, {0x07, false}, {0, false},  {1, true},   {2, false},  {3, true},
      {8, true},    {9, true},     {11, false}, {12, false}, {16, true},  {22, true},
      {24, true},   {25, false},   {26, false}, {27, true},  {28, false}, {31, false},
      {32, true},   {0x7F, true},  {0xFF, true}, {0x100, false}, {0x3042, false}};
  for (const FilterCase& c : cases) {
    std::memset(&CharInput, 0, sizeof CharInput);
    Char(c.code);
    const std::vector<int> got = Drain();
    if (c.stored) {
      ASSERT_EQ(got.size(), 1u) << "code " << c.code;
      EXPECT_EQ(got[0], int(c.code));
    } else {
      EXPECT_TRUE(got.empty()) << "code " << c.code;
    }
  }
}

TEST_F(CharRing, FullAfter1024BytesDropsWithoutOverwriting) {
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(PushCharCode(uint8_t('A' + i % 26)), 0) << i;
  EXPECT_EQ(PushCharCode('!'), -1);
  Char('?');   // a message into a full ring is dropped as well
  // A Delete key-down into the full ring is dropped as well.
  KeyDown(0x2E);
  const std::vector<int> got = Drain();
  ASSERT_EQ(got.size(), 1024u);
  EXPECT_EQ(got.front(), 'A');
  EXPECT_EQ(got.back(), 'A' + 1023 % 26);
}

// The indices start at 1000, so after 1024 pushes write is (1000 + 1024) mod 1025 = 999. That is
// the slot just before read, so the ring is full.
TEST_F(CharRing, FullAcrossTheWrap) {
  // Move both indices near the end so the full ring straddles the wrap.
  CharInput.read = CharInput.write = 1000;
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(PushCharCode(uint8_t(i)), 0) << i;
  EXPECT_EQ(CharInput.write, 999);
  EXPECT_EQ(PushCharCode(1), -1);
  uint8_t out[2];
  // Reading one byte frees a slot, so the next push succeeds again.
  ASSERT_EQ(ReadCharCode(out, 1), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(PushCharCode(7), 0);
}

TEST_F(CharRing, SplitDoubleByteCharacterWaitsForItsTrailByte) {
  // あ in code page 932 is 0x82 0xA0.
  PushCharCode(0x82);
  uint8_t out[2] = {9, 9};
  EXPECT_EQ(ReadCharCode(out, 1), 0);
  // A held-back lead byte returns 0 and clears out[0].
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(CharInput.read, 0);   // the lead byte stays in place
  PushCharCode(0xA0);
  EXPECT_EQ(ReadCharCode(out, 1), 2);
  EXPECT_EQ(out[0], 0x82);
  EXPECT_EQ(out[1], 0xA0);
  EXPECT_EQ(ReadCharCode(out, 1), 0);
}

// The lead byte lands in slot 1024 and the trail byte in slot 0. Taking the pair moves read to
// (1024 + 2) mod 1025 = 1.
TEST_F(CharRing, SplitCharacterAcrossTheWrapPoint) {
  CharInput.read = CharInput.write = 1024;
  PushCharCode(0x82);
  uint8_t out[2];
  EXPECT_EQ(ReadCharCode(out, 0), 0);
  EXPECT_EQ(ReadCharCode(out, 1), 0);
  EXPECT_EQ(CharInput.read, 1024);
  PushCharCode(0xA2);
  EXPECT_EQ(ReadCharCode(out, 1), 2);
  EXPECT_EQ(out[1], 0xA2);
  EXPECT_EQ(CharInput.read, 1);
}

TEST_F(CharRing, PeekThenTakeReturnSameCharacter) {
  PushCharCode(0x88);   // 亜 = 0x88 0x9F
  PushCharCode(0x9F);
  PushCharCode('b');
  uint8_t peek[2], take[2];
  // Peeking twice returns the same character and leaves it in the ring.
  ASSERT_EQ(ReadCharCode(peek, 0), 2);
  ASSERT_EQ(ReadCharCode(peek, 0), 2);
  ASSERT_EQ(ReadCharCode(take, 1), 2);
  EXPECT_EQ(std::memcmp(peek, take, 2), 0);
  ASSERT_EQ(ReadCharCode(peek, 0), 1);
  EXPECT_EQ(peek[0], 'b');
  ASSERT_EQ(ReadCharCode(take, 1), 1);
  EXPECT_EQ(take[0], 'b');
  EXPECT_EQ(ReadCharCode(take, 0), 0);
}

TEST_F(CharRing, EditingKeysPushControlCodes) {
  const struct {
    unsigned vk;
    int code;
  } keys[] = {{0x2E, 0x10}, {0x25, 0x1D}, {0x27, 0x1C}, {0x26, 0x1E}, {0x28, 0x1F},
              {0x24, 0x1A}, {0x23, 0x19}, {0x21, 0x17}, {0x22, 0x15}};
  for (const auto& k : keys) KeyDown(k.vk);
  KeyDown('A');      // not an editing key
  KeyDown(0x0D);
  std::vector<int> want;
  for (const auto& k : keys) want.push_back(k.code);
  EXPECT_EQ(Drain(), want);
}

TEST_F(CharRing, EditCodesAreNeverLeadBytes) {
  // 0x10 followed by a byte must come back as two one-byte characters, even
  // if the code page were to call 0x10 a lead byte.
  KeyDown(0x2E);
  PushCharCode(0x82);
  PushCharCode(0xA0);
  uint8_t out[2];
  ASSERT_EQ(ReadCharCode(out, 1), 1);
  EXPECT_EQ(out[0], 0x10);
  ASSERT_EQ(ReadCharCode(out, 1), 2);
}

// StartCharInput empties the ring and sets ImeState.activeKeyInput to -1, after which
// ProcessCharInput returns 0.
TEST_F(CharRing, StartClearsTheRing) {
  PushCharCode('x');
  StartCharInput();
  uint8_t out[2];
  EXPECT_EQ(ReadCharCode(out, 1), 0);
  EXPECT_EQ(ImeState.activeKeyInput, -1);
  EXPECT_EQ(ProcessCharInput(), 0);
}

}  // namespace
