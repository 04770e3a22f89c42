// LZ blocks: hand-made token streams for the decoder's rules and refusals,
// and the encoder's output decoded back.
#include <cstring>

#include "engine/file/lz.h"
#include "lz_encode.h"
#include "test_util.h"

namespace {

// A block from tokens; the escape byte is 0xF0 unless told otherwise.
std::vector<uint8_t> Block(uint32_t decoded, const std::vector<uint8_t>& tokens, uint8_t escape = 0xF0) {
  std::vector<uint8_t> b(LZ_HEADER_SIZE);
  uint32_t total = uint32_t(b.size() + tokens.size());
  for (int i = 0; i < 4; ++i) {
    b[i] = uint8_t(decoded >> (8 * i));
    b[4 + i] = uint8_t(total >> (8 * i));
  }
  b[8] = escape;
  b.insert(b.end(), tokens.begin(), tokens.end());
  return b;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& block, int64_t* result) {
  int64_t size = LzDecode(block.data(), block.size(), nullptr, 0);
  std::vector<uint8_t> out(size > 0 ? size_t(size) : 0);
  *result = LzDecode(block.data(), block.size(), out.data(), out.size());
  return out;
}

TEST(LzDecode, TokenRules) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    std::vector<uint8_t> expect;
  };
  // Code (length - 4) << 3 | distance code; codes above the escape are stored +1.
  const Case cases[] = {
      {"literals", Block(3, {'a', 'b', 'c'}), {'a', 'b', 'c'}},
      {"escaped escape", Block(2, {'x', 0xF0, 0xF0}), {'x', 0xF0}},
      {"distance 1 length 10 repeats the byte", Block(11, {'z', 0xF0, 6 << 3, 0}),
       std::vector<uint8_t>(11, 'z')},
      {"overlapped copy repeats a pair", Block(8, {'a', 'b', 0xF0, 2 << 3, 1}),
       {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
      {"two-byte distance", Block(5, {'q', 0xF0, 0 << 3 | 1, 0, 0}), std::vector<uint8_t>(5, 'q')},
      {"three-byte distance", Block(5, {'q', 0xF0, 0 << 3 | 2, 0, 0, 0}), std::vector<uint8_t>(5, 'q')},
      {"code above the escape is stored one higher",
       // escape 0x10; code 31<<3 = 0xF8 > 0x10 -> stored 0xF9: length 35
       Block(36, {'k', 0x10, 0xF9, 0}, 0x10), std::vector<uint8_t>(36, 'k')},
      {"extra length byte", Block(37, {'k', 0xF0, 0 << 3 | 4, 1, 0}), std::vector<uint8_t>(37, 'k')},
      {"empty block", Block(0, {}), {}},
  };
  for (const Case& c : cases) {
    int64_t result;
    std::vector<uint8_t> out = Decode(c.block, &result);
    EXPECT_EQ(result, int64_t(c.expect.size())) << c.name;
    EXPECT_EQ(out, c.expect) << c.name;
  }
}

TEST(LzDecode, MalformedBlocksAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
  };
  std::vector<uint8_t> shortHeader = Block(1, {'a'});
  shortHeader.resize(8);
  std::vector<uint8_t> sizeTooBig = Block(1, {'a'});
  sizeTooBig[4] = 200;   // block size beyond the bytes given
  const Case cases[] = {
      {"header cut", shortHeader},
      {"block size past the buffer", sizeTooBig},
      {"distance code 3", Block(5, {'a', 0xF0, 3, 0, 0, 0})},
      {"match before the output start", Block(6, {'a', 0xF0, 0, 1})},
      {"match past the decoded size", Block(4, {'a', 0xF0, 0, 0})},
      {"literal past the decoded size", Block(1, {'a', 'b'})},
      {"escape at the end", Block(1, {'a', 0xF0})},
      {"length byte missing", Block(40, {'a', 0xF0, 4})},
      {"distance bytes missing", Block(40, {'a', 0xF0, 2, 0})},
      {"output shorter than announced", Block(5, {'a', 'b'})},
      {"decoded size beyond any expansion", Block(0x7FFFFFFF, {'a', 0xF0, 0xFE, 0xFF, 0, 0})},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(64);
    EXPECT_EQ(LzDecode(c.block.data(), c.block.size(), out.data(), out.size()), -1) << c.name;
  }
  // A destination smaller than the decoded size is refused, never overrun.
  std::vector<uint8_t> ok = Block(11, {'z', 0xF0, 6 << 3, 0});
  uint8_t small[4];
  EXPECT_EQ(LzDecode(ok.data(), ok.size(), small, sizeof(small)), -1);
}

// Reads the encoder's tokens back and records which forms occur.
struct TokenCensus {
  bool distCode[3] = {};
  std::vector<uint32_t> lengths;
  bool overlapped = false;
};

TokenCensus Census(const std::vector<uint8_t>& block) {
  TokenCensus t;
  uint8_t esc = block[8];
  size_t i = LZ_HEADER_SIZE;
  while (i < block.size()) {
    if (block[i++] != esc) continue;
    uint8_t c = block[i++];
    if (c == esc) continue;
    if (c > esc) --c;
    uint32_t len = c >> 3;
    if (c & 4) len |= uint32_t(block[i++]) << 5;
    len += 4;
    int dc = c & 3;
    uint32_t dist = 0;
    for (int k = 0; k <= dc; ++k) dist |= uint32_t(block[i++]) << (8 * k);
    dist += 1;
    t.distCode[dc] = true;
    t.lengths.push_back(len);
    if (dist < len) t.overlapped = true;
  }
  return t;
}

TEST(LzEncode, OutputDecodesWithEveryTokenForm) {
  std::vector<uint8_t> in;
  auto noise = [&](size_t n, uint32_t seed) {
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      in.push_back(uint8_t(seed >> 16));
    }
  };
  noise(300, 1);
  std::vector<uint8_t> phrase(in.begin() + 10, in.begin() + 46);   // 36 bytes
  std::vector<uint8_t> other(in.begin() + 100, in.begin() + 135);   // 35 bytes
  // length 4 at a short distance, 35 (the longest without a length byte)
  // nearby, 36 (the shortest with one) far away
  in.insert(in.end(), in.begin() + 200, in.begin() + 204);
  noise(50, 2);
  in.insert(in.end(), other.begin(), other.end());
  noise(70000, 3);   // pushes the next copies past a two-byte distance
  in.insert(in.end(), phrase.begin(), phrase.end());
  noise(40, 4);
  size_t mid = in.size();
  noise(3000, 5);
  in.insert(in.end(), in.begin() + mid, in.begin() + mid + 300);   // two-byte distance
  noise(20, 6);
  in.insert(in.end(), 8195 + 1, 'r');   // one literal, then an overlapped 8195 copy
  noise(20, 7);

  std::vector<uint8_t> block = LzEncode(in.data(), in.size());
  int64_t result;
  std::vector<uint8_t> out = Decode(block, &result);
  ASSERT_EQ(result, int64_t(in.size()));
  EXPECT_EQ(out, in);
  TokenCensus t = Census(block);
  for (int dc = 0; dc < 3; ++dc) EXPECT_TRUE(t.distCode[dc]) << "distance code " << dc;
  for (uint32_t len : {4u, 35u, 36u, 8195u})
    EXPECT_NE(std::find(t.lengths.begin(), t.lengths.end(), len), t.lengths.end()) << "length " << len;
  EXPECT_TRUE(t.overlapped);
}

TEST(LzEncode, RoundTripsAwkwardInputs) {
  std::vector<std::vector<uint8_t>> inputs = {
      {}, {7}, std::vector<uint8_t>(100000, 0), SampleBytes(200000, 3)};
  std::vector<uint8_t> all(256 * 3);   // every byte value: the escape must be escaped
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i);
  inputs.push_back(all);
  for (const auto& in : inputs) {
    std::vector<uint8_t> block = LzEncode(in.data(), in.size());
    int64_t result;
    std::vector<uint8_t> out = Decode(block, &result);
    EXPECT_EQ(result, int64_t(in.size()));
    EXPECT_EQ(out, in);
  }
}

}  // namespace
