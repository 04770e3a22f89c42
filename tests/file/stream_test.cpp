// Plain files (synchronous and threaded) and memory streams: element reads
// at the end of the data, seeks and the eof flag.
#include <cstring>

#include "engine/file/plainfile.h"
#include "engine/file/stream.h"
#include "test_util.h"

namespace {

const std::vector<uint8_t> kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

struct PlainCase {
  const char* name;
  int useCache, async;
};

class PlainFileTest : public ::testing::TestWithParam<PlainCase> {};

// Async reads deliver once the worker is idle.
void Settle(PlainFile* f) {
  while (!IdleCheckPlainFile(f)) WaitPlainFile(f);
}

TEST_P(PlainFileTest, TenBytesInFourByteElements) {
  fs::path p = ScratchDir("plain") / "ten.bin";
  WriteBytes(p, kTen);
  PlainFile* f = OpenPlainFile(p.string().c_str(), GetParam().useCache, GetParam().async);
  ASSERT_NE(f, nullptr);
  uint8_t buf[16] = {};
  EXPECT_EQ(ReadPlainFile(buf, 4, 3, f), 2u);   // the trailing 2 bytes are no element
  Settle(f);
  EXPECT_EQ(std::memcmp(buf, kTen.data(), 8), 0);
  EXPECT_EQ(EofPlainFile(f), 0);
  EXPECT_EQ(TellPlainFile(f), 8);
  EXPECT_EQ(ReadPlainFile(buf, 4, 3, f), 0u);
  EXPECT_EQ(EofPlainFile(f), -1);
  // A seek clears eof; reads then continue from the new place, and seeks
  // past the end are not clamped.
  EXPECT_EQ(SeekPlainFile(f, -3, STREAM_SEEK_END), 0);
  EXPECT_EQ(EofPlainFile(f), 0);
  EXPECT_EQ(ReadPlainFile(buf, 1, 10, f), 3u);
  Settle(f);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[2], 9);
  EXPECT_EQ(SeekPlainFile(f, 20, STREAM_SEEK_SET), 0);
  EXPECT_EQ(TellPlainFile(f), 20);
  EXPECT_EQ(ReadPlainFile(buf, 1, 1, f), 0u);
  EXPECT_EQ(EofPlainFile(f), -1);
  EXPECT_EQ(ReadPlainFile(buf, 0, 5, f), 0u);
  EXPECT_EQ(ClosePlainFile(f), 0);
}

TEST_P(PlainFileTest, MissingFileGivesNull) {
  fs::path p = ScratchDir("plain") / "nope.bin";
  EXPECT_EQ(OpenPlainFile(p.string().c_str(), GetParam().useCache, GetParam().async), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlainFileTest,
                         ::testing::Values(PlainCase{"sync", 0, 0}, PlainCase{"cache", 1, 0},
                                           PlainCase{"async", 0, 1}, PlainCase{"cacheAsync", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The read-ahead cache must give the same bytes as direct reads whatever the
// pattern of seeks, over a file larger than the cache.
TEST(PlainFileCache, ScatteredReadsMatchTheFile) {
  fs::path p = ScratchDir("cache") / "big.bin";
  std::vector<uint8_t> data = SampleBytes(PLAIN_FILE_CACHE_SIZE * 3 + 123, 7);
  WriteBytes(p, data);
  PlainFile* f = OpenPlainFile(p.string().c_str(), 1, 0);
  ASSERT_NE(f, nullptr);
  struct Step {
    int32_t seek;   // -1: read on from where we are
    int32_t length;
  };
  const Step steps[] = {{-1, 100},    {-1, 70000}, {-1, 200000}, {5, 10},
                        {-1, 131072}, {300000, 5}, {-1, 99999},  {0, int32_t(data.size())}};
  std::vector<uint8_t> buf;
  for (const Step& s : steps) {
    if (s.seek >= 0) {
      ASSERT_EQ(SeekPlainFile(f, s.seek, STREAM_SEEK_SET), 0);
    }
    int32_t at = TellPlainFile(f);
    int32_t n = std::min<int32_t>(s.length, int32_t(data.size()) - at);
    buf.assign(size_t(n), 0);
    ASSERT_EQ(ReadPlainFile(buf.data(), 1, size_t(n), f), size_t(n));
    ASSERT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + at)) << "at " << at;
  }
  ClosePlainFile(f);
}

TEST(MemStream, TenBytesInFourByteElements) {
  MemStream* ms = CreateMemStream(kTen.data(), 10);
  ASSERT_NE(ms, nullptr);
  const StreamOps* ops = GetMemStreamOps();
  uint8_t buf[16] = {};
  EXPECT_EQ(ops->Read(buf, 4, 3, ms), 2u);
  EXPECT_EQ(ops->Tell(ms), 8);
  // Less than one element left: the tail comes as one short element.
  EXPECT_EQ(ops->Read(buf, 4, 3, ms), 1u);
  EXPECT_EQ(buf[0], 8);
  EXPECT_EQ(buf[1], 9);
  EXPECT_EQ(ops->Eof(ms), 0);
  EXPECT_EQ(ops->Read(buf, 4, 3, ms), 0u);
  EXPECT_EQ(ops->Eof(ms), 1);
  EXPECT_EQ(ops->IdleCheck(ms), 1);
  EXPECT_EQ(ops->Close(ms), 0);
}

// A read of zero elements must copy nothing, even with bytes left: a PNG
// text chunk of length 0 asks for exactly that into a one-byte buffer.
TEST(MemStream, ZeroCountReadCopiesNothing) {
  MemStream* ms = CreateMemStream(kTen.data(), 10);
  ASSERT_NE(ms, nullptr);
  const StreamOps* ops = GetMemStreamOps();
  uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(ops->Read(buf, 1, 0, ms), 0u);
  EXPECT_EQ(ops->Read(buf, 4, 0, ms), 0u);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(ops->Tell(ms), 0);
  ops->Close(ms);
}

TEST(MemStream, SeeksAreClamped) {
  struct Case {
    int32_t offset;
    int origin;
    int32_t expect;
  };
  const Case cases[] = {
      {-5, STREAM_SEEK_SET, 0}, {15, STREAM_SEEK_SET, 10}, {5, STREAM_SEEK_END, 10},
      {-4, STREAM_SEEK_END, 6}, {-2, STREAM_SEEK_CUR, 4},  {3, 7, 0},
  };
  for (const Case& c : cases) {
    MemStream* ms = CreateMemStream(kTen.data(), 10);
    GetMemStreamOps()->Seek(ms, 6, STREAM_SEEK_SET);
    ms->eof = 1;
    EXPECT_EQ(GetMemStreamOps()->Seek(ms, c.offset, c.origin), 0);
    EXPECT_EQ(GetMemStreamOps()->Tell(ms), c.expect) << c.offset << "/" << c.origin;
    EXPECT_EQ(GetMemStreamOps()->Eof(ms), 0);
    GetMemStreamOps()->Close(ms);
  }
}

TEST(MemStream, CloseLeavesTheBlock) {
  std::vector<uint8_t> block = kTen;
  StreamData s;
  ASSERT_EQ(OpenMemStreamData(block.data(), int32_t(block.size()), &s), 0);
  s.ops.Close(s.data);
  EXPECT_EQ(block, kTen);
  EXPECT_EQ(CreateMemStream(nullptr, 5), nullptr);
  EXPECT_EQ(CreateMemStream(block.data(), -1), nullptr);
}

}  // namespace
