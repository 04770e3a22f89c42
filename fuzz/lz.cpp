// LZ fuzz target: arbitrary blocks through the decoder (sizes in the header
// are not trusted), and the input itself through the encoder and back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/file/lz.h"
#include "lz_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  int64_t decoded = LzDecode(data, size, nullptr, 0);
  if (decoded >= 0 && decoded <= (1 << 22)) {
    std::vector<uint8_t> out(size_t(decoded) + 1);
    LzDecode(data, size, out.data(), size_t(decoded));
    // A destination shorter than the block claims is refused, never overrun.
    if (decoded > 0 && LzDecode(data, size, out.data(), size_t(decoded) - 1) != -1) abort();
  }
  LzEncodeOptions o;
  o.chainDepth = 8 + (size ? data[0] % 64 : 0);
  std::vector<uint8_t> block = LzEncode(data, size, o);
  std::vector<uint8_t> back(size + 1);
  if (LzDecode(block.data(), block.size(), back.data(), size) != int64_t(size)) abort();
  if (size && std::memcmp(back.data(), data, size) != 0) abort();
  return 0;
}
