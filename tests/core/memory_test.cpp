/*
 * Tests the tagged allocator. As the helpers read it, each block is a 40-byte header, a second
 * image of it, the user's bytes, and a third image after them. Live blocks form a doubly linked
 * list with the newest at the front. The helpers reach the header from the user pointer. The tests
 * check header fields, links, zeroing, reallocation, the alloc and dump lines in the log, the
 * forced exit on a damaged guard, and 64-bit totals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core_test_util.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "platform/headless/headless.h"

namespace {
constexpr size_t kHeader = 40;

// This mirrors the header's bytes: a 16-byte tag, two 16-bit fields, a 32-bit size and two links.
// They sum to 40 only where pointers are 8 bytes, which the static_assert enforces.
struct RawHeader {
  char tag[16];
  uint16_t id;
  uint16_t line;
  uint32_t size;
  void* next;
  void* prev;
};
static_assert(sizeof(RawHeader) == kHeader);

// The user pointer sits after two header images, so the first image starts 80 bytes before it.
const unsigned char* HeaderOf(const void* user) { return static_cast<const unsigned char*>(user) - 2 * kHeader; }
RawHeader Header(const void* user) {
  RawHeader h;
  std::memcpy(&h, HeaderOf(user), sizeof(h));
  return h;
}
// Compares the first image with the second, which sits just before the data, and with the third,
// which starts size bytes after the data.
bool GuardsEqual(const void* user) {
  const unsigned char* base = HeaderOf(user);
  uint32_t n = Header(user).size;
  return std::memcmp(base, base + kHeader, kHeader) == 0 && std::memcmp(base, base + 2 * kHeader + n, kHeader) == 0;
}

TEST(TaggedAlloc, BlockCarriesTagLineSizeAndThreeEqualImages) {
  int before = GetAllocCount();
  void* a = TaggedAlloc(10, "short.cpp", 42);
  void* b = TaggedAlloc(7, "/a/very/long/path/to/some/source_file_name.cpp", 7);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  RawHeader ha = Header(a), hb = Header(b);
  EXPECT_STREQ(ha.tag, "short.cpp");
  EXPECT_EQ(static_cast<unsigned char>(ha.tag[15]), 0xA5);   // the rest keeps its fill
  // A long file name is cut from the front so that its end fits the 16-byte tag with a terminator.
  EXPECT_STREQ(hb.tag, "e_file_name.cpp");                   // the last 15 characters
  EXPECT_EQ(ha.line, 42);
  EXPECT_EQ(ha.size, 10u);
  // Ids rise by one per allocation. The cast keeps the comparison within 16 bits if the id wraps.
  EXPECT_EQ(static_cast<uint16_t>(ha.id + 1), hb.id);
  // Newest first: b links to a, a back to b.
  EXPECT_EQ(hb.next, HeaderOf(a));
  EXPECT_EQ(ha.prev, HeaderOf(b));
  EXPECT_EQ(hb.prev, nullptr);
  // Linking b changed a's header: its guards were refreshed too.
  EXPECT_TRUE(GuardsEqual(a));
  EXPECT_TRUE(GuardsEqual(b));
  EXPECT_EQ(GetAllocCount(), before + 2);
  TaggedFree(b);
  EXPECT_EQ(Header(a).prev, nullptr);
  EXPECT_TRUE(GuardsEqual(a));
  TaggedFree(a);
  EXPECT_EQ(GetAllocCount(), before);
  EXPECT_EQ(CheckAllBlocks(), 0);
}

TEST(TaggedAlloc, NullFileGivesEmptyTagAndFreeOfNullIsHarmless) {
  void* p = TaggedAllocZero(3, nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Header(p).tag[0], 0);
  EXPECT_EQ(std::memcmp(p, "\0\0\0", 3), 0);
  TaggedFree(p);
  TaggedFree(nullptr);
}

TEST(TaggedAlloc, HugeRequestFailsWithoutTouchingTheList) {
  int before = GetAllocCount();
  // Both sizes fail with null, and the live count does not move.
  EXPECT_EQ(TaggedAlloc(SIZE_MAX - 8, "x.cpp", 1), nullptr);
  EXPECT_EQ(TaggedAlloc(0x7fffffff, "x.cpp", 1), nullptr);
  EXPECT_EQ(GetAllocCount(), before);
}

TEST(TaggedRealloc, SameSizeKeepsAddressWithNewIdAndTag) {
  void* p = TaggedAlloc(16, "first.cpp", 1);
  // q is allocated after p, so p sits in the middle of the list when it is reallocated.
  void* q = TaggedAlloc(4, "other.cpp", 2);   // p is no longer the head
  uint16_t oldId = Header(p).id;
  void* r = TaggedRealloc(p, 16, "second.cpp", 9);
  EXPECT_EQ(r, p);
  // The size stays the same and so does the address, but the header takes a new id, tag and line.
  EXPECT_NE(Header(r).id, oldId);
  EXPECT_STREQ(Header(r).tag, "second.cpp");
  EXPECT_EQ(Header(r).line, 9);
  TaggedFree(q);
  TaggedFree(r);
  EXPECT_EQ(CheckAllBlocks(), 0);
}

// Zeroed blocks are zero even where the heap hands back memory a freed
// block left dirty, small ones from the heap's lists and large ones mapped
// fresh, and they carry the same header and guards as any other block.
TEST(TaggedAllocZero, BlocksOfEverySizeAreZeroAndGuarded) {
  // Three sizes are tested: a small block, a 4096-byte block, and a 3 MB block. Each size is first
  // allocated, filled with 0xCD and freed, so any reuse of dirty memory would show as nonzero
  // bytes.
  for (size_t n : {size_t{24}, size_t{4096}, size_t{3} << 20}) {
    void* dirty = QV_ALLOC(n);
    ASSERT_NE(dirty, nullptr) << n;
    std::memset(dirty, 0xCD, n);
    QV_FREE(dirty);
    auto* p = static_cast<unsigned char*>(QV_ALLOC_ZERO(n));
    ASSERT_NE(p, nullptr) << n;
    size_t nonZero = 0;
    for (size_t i = 0; i < n; ++i) nonZero += p[i] != 0;
    EXPECT_EQ(nonZero, 0u) << n;
    EXPECT_EQ(Header(p).size, n);
    EXPECT_TRUE(GuardsEqual(p)) << n;
    QV_FREE(p);
  }
}

TEST(TaggedRealloc, GrowingZeroesTheNewTailAndKeepsNeighboursLinked) {
  void* older = TaggedAlloc(5, "a.cpp", 1);
  void* p = TaggedAlloc(4, "b.cpp", 2);
  void* newer = TaggedAlloc(6, "c.cpp", 3);
  std::memcpy(p, "abcd", 4);
  int total = GetAllocTotalSize();
  // Growing from 4 to 4096 bytes keeps "abcd", zeroes bytes 4 to 4095, and raises the live total
  // by 4092.
  void* r = TaggedRealloc(p, 4096, "b.cpp", 4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::memcmp(r, "abcd", 4), 0);
  const unsigned char* bytes = static_cast<const unsigned char*>(r);
  bool zero = true;
  for (int i = 4; i < 4096; i++) zero = zero && bytes[i] == 0;
  EXPECT_TRUE(zero);
  EXPECT_EQ(GetAllocTotalSize(), total + 4092);
  // The neighbours' links now point at the moved header, and their guard images were refreshed to
  // match.
  EXPECT_EQ(Header(newer).next, HeaderOf(r));
  EXPECT_EQ(Header(older).prev, HeaderOf(r));
  EXPECT_TRUE(GuardsEqual(older));
  EXPECT_TRUE(GuardsEqual(newer));
  EXPECT_EQ(CheckAllBlocks(), 0);
  // A null pointer makes realloc act as a plain allocation.
  EXPECT_EQ(TaggedRealloc(nullptr, 3, "d.cpp", 5) != nullptr, true);
  TaggedFree(older);
  TaggedFree(r);
  TaggedFree(newer);
}

class AllocLog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDir("alloclog");
    UseLogFolder(dir);
  }
  std::string Log() { return Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt")); }
  std::string dir;
};

TEST_F(AllocLog, ZeroByteBlocksAreTracedWithAnEmptyDataPart) {
  void* p = TaggedAlloc(0, "zero.cpp", 12);
  TaggedFree(p);
  std::string log = Log();
  char line[160];
  // This is the alloc line for a zero-size block: size 0, 0.000 kb, the file padded to 26
  // characters, and the line padded to 5.
  std::snprintf(line, sizeof(line), "mem alloc  \tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:", 0, 0.0, "zero.cpp", 12);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_NE(log.find("  data:<> ]\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("mem free  \tsize:         0"), std::string::npos) << log;
}

TEST_F(AllocLog, DumpListsLiveBlocksWithDataAndTotals) {
  int count = GetAllocCount();
  int total = GetAllocTotalSize();
  char* p = static_cast<char*>(TaggedAlloc(10, "leak.cpp", 77));
  std::memcpy(p, "AB\x01xyz\xff 9\n", 10);
  DumpLiveBlocks();
  std::string log = Log();
  EXPECT_NE(log.find("Alloc memory dump\r\n"), std::string::npos);
  char line[160];
  std::snprintf(line, sizeof(line), "\tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:", 10, 10 / 1024.0, "leak.cpp", 77);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Printable bytes are shown as themselves and the rest as '.', followed by every byte in hex.
  EXPECT_NE(log.find("  data:<AB.xyz. 9.> [41 42 01 78 79 7a ff 20 39 0a]\r\n"), std::string::npos) << log;
  char totals[128];
  // The totals line adds the 10 new bytes and one block to the counts taken before.
  std::snprintf(totals, sizeof(totals), "\tTotal size:%d(%.3fkb)  Alloc num:%d\r\n", total + 10, (total + 10) / 1024.0,
                count + 1);
  EXPECT_NE(log.find(totals), std::string::npos) << log;
  TaggedFree(p);
}

TEST(TaggedAllocDeath, WritingPastTheEndIsCaughtWhenTheBlockIsFreed) {
  std::string dir = MakeScratchDir("damage");
  // Freeing a block whose tail guard was overwritten logs the damage and ends the process with
  // exit code 3.
  EXPECT_EXIT(
      {
        UseLogFolder(dir);
        char* p = static_cast<char*>(TaggedAlloc(8, "damage.cpp", 5));
        p[8] = 0x5A;   // one byte past the end: the tail guard
        TaggedFree(p);
      },
      ::testing::ExitedWithCode(3), "");
  std::string log = Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt"));
  EXPECT_NE(log.find("以下のメモリ確保情報が破損しました、強制終了します\r\n"), std::string::npos) << log;
  // Three 40-byte images: groups of four bytes, four spaces after each 16.
  size_t base = log.find("HEAD  BASE:");
  size_t temp1 = log.find("HEAD TEMP1:");
  size_t temp2 = log.find("HEAD TEMP2:");
  ASSERT_NE(base, std::string::npos);
  ASSERT_NE(temp1, std::string::npos);
  ASSERT_NE(temp2, std::string::npos);
  std::string baseLine = log.substr(base, log.find("\r\n", base) - base);
  // Each line is an 11-character label plus 80 hex digits for 40 bytes. The ten 4-byte groups are
  // split by seven 2-space gaps and two 4-space gaps, the latter after bytes 16 and 32.
  EXPECT_EQ(baseLine.size(), 11u + 80 + 7 * 2 + 2 * 4);
  EXPECT_EQ(baseLine.substr(11, 8), "64616d61");   // "dama"
  EXPECT_EQ(baseLine.substr(19, 2), "  ");
  EXPECT_EQ(baseLine.substr(49, 4), "    ");
  std::string tail = log.substr(temp2, log.find("\r\n", temp2) - temp2);
  // The third image begins right after the 8 user bytes, so its first byte is the 0x5A written at
  // p[8].
  EXPECT_EQ(tail.substr(11, 2), "5a");
  EXPECT_NE(log.find("file:damage.cpp"), std::string::npos);
}

// Live blocks adding up past 2 GB: the totals keep counting, as does the
// peak. Zeroed blocks of that size are fresh pages the test never touches.
TEST(TaggedAlloc, TotalsCountPastTwoGigabytes) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  // Two 1200 MB blocks total 2400 MB, past 2^31, so the totals must be kept in 64 bits.
  const size_t big = size_t(1200) << 20;
  int64_t before = GetAllocTotalSize();
  ResetAllocPeakSize();
  void* a = TaggedAllocZero(big, "big.cpp", 1);
  void* b = TaggedAllocZero(big, "big.cpp", 2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetAllocTotalSize(), before + int64_t(2 * big));
  TaggedFree(a);
  EXPECT_EQ(GetAllocTotalSize(), before + int64_t(big));
  TaggedFree(b);
  EXPECT_EQ(GetAllocTotalSize(), before);
  // The peak keeps the highest total reached, both blocks at once. Resetting it sets the peak back
  // to the current total.
  EXPECT_EQ(GetAllocPeakSize(), before + int64_t(2 * big));
  ResetAllocPeakSize();
  EXPECT_EQ(GetAllocPeakSize(), before);
}
}  // namespace
