#include <gtest/gtest.h>

#include "platform/text.h"
#include "texts.h"

// Every byte string the game hands to PrintText must read as its text.
TEST(GameTexts, CodePage932BytesMatchTheirText) {
  ASSERT_GT(GameTextCount, 0);
  for (int i = 0; i < GameTextCount; ++i)
    EXPECT_EQ(PlatCp932ToUtf8(GameTextTable[i].cp932), GameTextTable[i].utf8) << i;
}
