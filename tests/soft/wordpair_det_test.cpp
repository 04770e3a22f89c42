// The two-word triangle determinant that 32-bit targets use in place of
// __int128: checked here against __int128 itself.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/soft/soft_internal.h"

namespace {

#if defined(__SIZEOF_INT128__)
TEST(WordPairDet, MatchesTheWideIntegerForExtremeDifferences) {
  // Whole-pixel differences of int vertices span 33 bits each way.
  const int64_t kMax = int64_t(INT32_MAX) - INT32_MIN, kMin = -kMax;
  const int64_t values[] = {0, 1, -1, 2, -3, 0xFFFFFFFFll, -0xFFFFFFFFll, 0x100000000ll, kMax, kMin, 640, -480,
                            123456789, -987654321};
  for (int64_t a : values)
    for (int64_t b : values)
      for (int64_t c : values)
        for (int64_t d : values) {
          __int128 wide = __int128(a) * b - __int128(c) * d;
          soft::WordPairDet pair = soft::WordPairProduct(a, b) - soft::WordPairProduct(c, d);
          unsigned __int128 bits = static_cast<unsigned __int128>(wide);
          ASSERT_EQ(pair.lo, uint64_t(bits)) << a << " " << b << " " << c << " " << d;
          ASSERT_EQ(pair.hi, uint64_t(bits >> 64)) << a << " " << b << " " << c << " " << d;
          ASSERT_EQ(pair == 0, wide == 0);
          ASSERT_DOUBLE_EQ(double(pair), double(wide)) << a << " " << b << " " << c << " " << d;
        }
}
#endif

}  // namespace
