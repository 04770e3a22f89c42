// LZ encoder for the engine's block format (see engine/file/lz.h): a hash
// chain over 4-byte prefixes, matches of 4-8195 bytes at distances up to
// 16 MiB, one-step lazy matching, and a cost model of the token sizes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct LzEncodeOptions {
  int chainDepth = 96;     // candidates tried per position
  int niceLength = 256;    // a match this long ends the search
  int lazyLimit = 64;      // matches this long are taken without a look ahead
  bool lazy = true;
};

// The whole block: 9-byte header and tokens. Inputs of 4 GiB or more are refused (empty result).
std::vector<uint8_t> LzEncode(const uint8_t* data, size_t size, const LzEncodeOptions& options = {});
