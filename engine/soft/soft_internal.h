// Pieces shared by the rasterizers and the transfer family: triangle
// scan conversion in 18-bit fixed point, and wide one-colour fills.
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/soft/blend_recipes.h"
#include "engine/soft/memimg.h"

namespace soft {

// Stores n pixels of one colour from p on: up to the next 16-byte boundary
// one pixel at a time, then 64 bytes per step in aligned 16-byte stores,
// then the tail. Box fills and screen-wide spans are the bulk of a frame's
// solid drawing.
template <int Fmt>
inline void FillWords(uint8_t* p, int n, uint32_t color) {
  constexpr int B = Fmt == 0 ? 2 : 4;
  using Px = std::conditional_t<Fmt == 0, uint16_t, uint32_t>;
  const Px v = Px(color);
#if defined(__SSE2__)
  // A 16-bit pixel on an odd address never reaches a 16-byte boundary.
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 15) != 0 &&
         (B == 4 || (reinterpret_cast<uintptr_t>(p) & 1) == 0)) {
    Store<Px>(p, v);
    p += B;
    n--;
  }
  if ((reinterpret_cast<uintptr_t>(p) & 15) == 0) {
    const __m128i w = Fmt == 0 ? _mm_set1_epi16(int16_t(v)) : _mm_set1_epi32(int(v));
    constexpr int PER = 16 / B;
    for (; n >= 4 * PER; n -= 4 * PER, p += 64) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p), w);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), w);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), w);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), w);
    }
    for (; n >= PER; n -= PER, p += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p), w);
  }
#endif
  for (; n > 0; n--, p += B) Store<Px>(p, v);
}

constexpr int FIX_SHIFT = 18;
constexpr int64_t FIX_ONE = int64_t(1) << FIX_SHIFT;

// Fixed point to whole pixels, truncated toward zero.
inline int64_t Whole(int64_t z) { return z / FIX_ONE; }

// The triangle's doubled signed area, A->C x A->B over whole-pixel
// differences: exact for any int vertices, which needs 66 bits. Targets
// without a 128-bit integer (32-bit x86) keep it in two words: only the
// difference of two products, its test against 0 and its value as a double
// are needed.
struct WordPairDet {
  uint64_t lo = 0;
  uint64_t hi = 0;   // two's complement over both words
  WordPairDet operator-(const WordPairDet& o) const {
    WordPairDet r;
    r.lo = lo - o.lo;
    r.hi = hi - o.hi - (lo < o.lo ? 1 : 0);
    return r;
  }
  bool operator==(int zero) const { return zero == 0 && lo == 0 && hi == 0; }
  explicit operator double() const {
    if (!(hi >> 63)) return double(hi) * 18446744073709551616.0 + double(lo);
    WordPairDet m = WordPairDet() - *this;
    return -(double(m.hi) * 18446744073709551616.0 + double(m.lo));
  }
};
inline WordPairDet WordPairProduct(int64_t a, int64_t b) {
  bool negative = (a < 0) != (b < 0);
  uint64_t x = a < 0 ? 0 - uint64_t(a) : uint64_t(a), y = b < 0 ? 0 - uint64_t(b) : uint64_t(b);
  uint64_t xl = x & 0xFFFFFFFFu, xh = x >> 32, yl = y & 0xFFFFFFFFu, yh = y >> 32;
  uint64_t low = xl * yl, mid1 = xh * yl, mid2 = xl * yh;
  uint64_t mid = (low >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu);
  WordPairDet r;
  r.lo = (low & 0xFFFFFFFFu) | (mid << 32);
  r.hi = xh * yh + (mid1 >> 32) + (mid2 >> 32) + (mid >> 32);
  return negative ? WordPairDet() - r : r;
}
#if defined(__SIZEOF_INT128__)
using TriangleDet = __int128;
inline TriangleDet DetProduct(int64_t a, int64_t b) { return TriangleDet(a) * b; }
#else
using TriangleDet = WordPairDet;
inline TriangleDet DetProduct(int64_t a, int64_t b) { return WordPairProduct(a, b); }
#endif

struct TriEdge {
  int64_t x;      // start X, fixed point
  int64_t step;   // X change per row
  int64_t rows;
  int64_t y;      // whole start row
};

struct TriangleSetup {
  int64_t X[3], Y[3];   // fixed-point vertex positions (pixel centres)
  int byY[3];           // vertex indices top, middle, bottom
  int byX[3];           // vertex indices left to right (A, B, C)
  TriangleDet det;      // from the whole-pixel differences of A, B, C (any int input)
  TriEdge left[2], right[2];
  int leftCount, rightCount;
};

// Orders three vertices by key; equal keys keep their input order.
inline void OrderThree(const int64_t key[3], int out[3]) {
  out[0] = 0;
  out[1] = 1;
  out[2] = 2;
  for (int i = 0; i < 2; i++)
    for (int j = i + 1; j < 3; j++)
      if (key[out[j]] < key[out[i]] || (key[out[j]] == key[out[i]] && out[j] < out[i]))
        std::swap(out[i], out[j]);
}

inline TriEdge MakeEdge(int64_t xs, int64_t ys, int64_t xe, int64_t ye) {
  TriEdge e;
  e.x = xs;
  e.rows = Whole(ye - ys);
  e.step = e.rows ? (xe - xs) / e.rows : 0;
  e.y = Whole(ys);
  return e;
}

// False when the triangle draws nothing (det 0 or an edge without rows).
inline bool SetupTriangle(const MemImgVertex v[3], TriangleSetup* t) {
  for (int i = 0; i < 3; i++) {
    t->X[i] = (int64_t(v[i].x) << FIX_SHIFT) + FIX_ONE / 2;
    t->Y[i] = (int64_t(v[i].y) << FIX_SHIFT) + FIX_ONE / 2;
  }
  OrderThree(t->Y, t->byY);
  OrderThree(t->X, t->byX);
  const MemImgVertex &A = v[t->byX[0]], &B = v[t->byX[1]], &C = v[t->byX[2]];
  t->det = DetProduct(int64_t(C.x) - A.x, int64_t(B.y) - A.y) -
           DetProduct(int64_t(B.x) - A.x, int64_t(C.y) - A.y);
  if (t->det == 0) return false;
  int top = t->byY[0], mid = t->byY[1], bot = t->byY[2];
  const int64_t *X = t->X, *Y = t->Y;
  if (Y[top] == Y[mid]) {
    int l = X[top] <= X[mid] ? top : mid, r = l == top ? mid : top;
    t->left[0] = MakeEdge(X[l], Y[l], X[bot], Y[bot]);
    t->right[0] = MakeEdge(X[r], Y[r], X[bot], Y[bot]);
    t->leftCount = t->rightCount = 1;
  } else if (Y[bot] == Y[mid]) {
    int l = X[mid] <= X[bot] ? mid : bot, r = l == mid ? bot : mid;
    t->left[0] = MakeEdge(X[top], Y[top], X[l], Y[l]);
    t->right[0] = MakeEdge(X[top], Y[top], X[r], Y[r]);
    t->leftCount = t->rightCount = 1;
  } else {
    double sMid = double(X[mid] - X[top]) / double(Y[mid] - Y[top]);
    double sBot = double(X[bot] - X[top]) / double(Y[bot] - Y[top]);
    if (sMid < sBot) {
      t->left[0] = MakeEdge(X[top], Y[top], X[mid], Y[mid]);
      t->left[1] = MakeEdge(X[mid], Y[mid], X[bot], Y[bot]);
      t->right[0] = MakeEdge(X[top], Y[top], X[bot], Y[bot]);
      t->leftCount = 2;
      t->rightCount = 1;
    } else {
      t->right[0] = MakeEdge(X[top], Y[top], X[mid], Y[mid]);
      t->right[1] = MakeEdge(X[mid] + 1, Y[mid], X[bot], Y[bot]);
      t->left[0] = MakeEdge(X[top], Y[top], X[bot], Y[bot]);
      t->leftCount = 1;
      t->rightCount = 2;
    }
  }
  for (int i = 0; i < t->leftCount; i++)
    if (t->left[i].rows <= 0) return false;
  for (int i = 0; i < t->rightCount; i++)
    if (t->right[i].rows <= 0) return false;
  return true;
}

// Calls span(y, xl, xr) for every drawn row with xl..xr inclusive, already
// inside the clip box (ax2, ay2 exclusive). Rows above or below the box are
// skipped in bulk so far-away vertices cost nothing.
template <class Span>
void ScanTriangle(const TriangleSetup& t, int ax1, int ay1, int ax2, int ay2, Span&& span) {
  int li = 0, ri = 0;
  TriEdge l = t.left[0], r = t.right[0];
  int64_t y = l.y;
  for (;;) {
    if (y < ay1 || y >= ay2) {
      int64_t n = std::min(l.rows, r.rows);
      if (y < ay1) n = std::min(n, ay1 - y);
      l.x += l.step * n;
      r.x += r.step * n;
      y += n;
      l.rows -= n;
      r.rows -= n;
    } else {
      int64_t xl = Whole(l.x), xr = Whole(r.x);
      if (xl < ax1) xl = ax1;
      if (xl < ax2 && xl <= xr) span(int(y), int(xl), int(std::min<int64_t>(xr, ax2 - 1)));
      l.x += l.step;
      r.x += r.step;
      y++;
      l.rows--;
      r.rows--;
    }
    if (l.rows == 0) {
      if (li + 1 >= t.leftCount) return;
      l = t.left[++li];
      y = l.y;
    }
    if (r.rows == 0) {
      if (ri + 1 >= t.rightCount) return;
      r = t.right[++ri];
    }
  }
}

}  // namespace soft

void DrawSolidTriangleMemImg(MEMIMG* dst, const MemImgVertex v[3], uint32_t color);
