// Feeds arbitrary bytes to the raw BGRA dump decoder alone.
#include "image_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzOneImageDecoder(DecodeBgra, data, size);
}
