#include "lz_encode.h"

#include <algorithm>
#include <cstring>

#include "engine/file/lz.h"

namespace {

constexpr int kHashBits = 17;
constexpr uint32_t kHashSize = 1u << kHashBits;

uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

int DistanceBytes(uint32_t distance) {
  uint32_t d = distance - 1;
  return d < 0x100 ? 1 : d < 0x10000 ? 2 : 3;
}

int TokenCost(uint32_t length, uint32_t distance) {
  return 2 + (length - LZ_MIN_MATCH >= 32 ? 1 : 0) + DistanceBytes(distance);
}

struct Match {
  uint32_t length = 0, distance = 0;
  int gain = 0;   // bytes saved against literals
};

class Encoder {
 public:
  Encoder(const uint8_t* data, size_t size, const LzEncodeOptions& o)
      : in_(data), n_(size), opt_(o), head_(kHashSize, -1), prev_(size, -1) {}

  std::vector<uint8_t> Run() {
    ChooseEscape();
    out_.resize(LZ_HEADER_SIZE);
    size_t i = 0;
    Match cur = Find(i);
    while (i < n_) {
      if (cur.gain <= 0) {
        Literal(in_[i]);
        Insert(i++);
        cur = Find(i);
        continue;
      }
      if (opt_.lazy && i + 1 < n_ && cur.length < uint32_t(opt_.lazyLimit)) {
        Insert(i);
        // A look ahead only needs to beat the match in hand: a shorter chain does.
        Match next = Find(i + 1, opt_.chainDepth / 2);
        if (next.gain > cur.gain) {
          Literal(in_[i]);
          ++i;
          cur = next;
          continue;
        }
        Emit(cur);
        for (size_t k = i + 1; k < i + cur.length; ++k) Insert(k);
      } else {
        Emit(cur);
        for (size_t k = i; k < i + cur.length; ++k) Insert(k);
      }
      i += cur.length;
      cur = Find(i);
    }
    uint8_t* h = out_.data();
    auto put32 = [](uint8_t* p, uint32_t v) {
      for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
    };
    put32(h, uint32_t(n_));
    put32(h + 4, uint32_t(out_.size()));
    h[8] = escape_;
    return std::move(out_);
  }

 private:
  void ChooseEscape() {
    size_t counts[256] = {};
    for (size_t i = 0; i < n_; ++i) ++counts[in_[i]];
    escape_ = uint8_t(std::min_element(counts, counts + 256) - counts);
  }

  void Insert(size_t pos) {
    if (pos + 4 > n_ || inserted_ > pos) return;
    uint32_t h = Hash4(in_ + pos);
    prev_[pos] = head_[h];
    head_[h] = int64_t(pos);
    inserted_ = pos + 1;
  }

  Match Find(size_t pos, int chainDepth = -1) {
    Match best;
    if (pos + LZ_MIN_MATCH > n_) return best;
    if (chainDepth < 0) chainDepth = opt_.chainDepth;
    const size_t maxLen = std::min<size_t>(LZ_MAX_MATCH, n_ - pos);
    const size_t nice = std::min<size_t>(maxLen, size_t(opt_.niceLength));
    int64_t cand = head_[Hash4(in_ + pos)];
    for (int depth = 0; cand >= 0 && depth < chainDepth; ++depth, cand = prev_[size_t(cand)]) {
      size_t dist = pos - size_t(cand);
      if (dist > size_t(LZ_MAX_DISTANCE)) break;
      const uint8_t* a = in_ + cand;
      const uint8_t* b = in_ + pos;
      if (best.length && a[best.length] != b[best.length]) continue;
      size_t len = 0;
      while (len < maxLen && a[len] == b[len]) ++len;
      if (len < size_t(LZ_MIN_MATCH)) continue;
      int gain = int(len) - TokenCost(uint32_t(len), uint32_t(dist));
      if (gain > best.gain) {
        best = {uint32_t(len), uint32_t(dist), gain};
        if (len >= nice) break;
      }
    }
    return best;
  }

  void Literal(uint8_t b) {
    out_.push_back(b);
    if (b == escape_) out_.push_back(escape_);
  }

  void Emit(const Match& m) {
    uint32_t l = m.length - LZ_MIN_MATCH;
    uint32_t d = m.distance - 1;
    int dcode = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
    uint32_t code = ((l & 31) << 3) | (l >= 32 ? 4 : 0) | uint32_t(dcode);
    if (code >= escape_) ++code;
    out_.push_back(escape_);
    out_.push_back(uint8_t(code));
    if (l >= 32) out_.push_back(uint8_t(l >> 5));
    for (int k = 0; k <= dcode; ++k) out_.push_back(uint8_t(d >> (8 * k)));
  }

  const uint8_t* in_;
  size_t n_;
  LzEncodeOptions opt_;
  std::vector<int64_t> head_, prev_;
  size_t inserted_ = 0;
  uint8_t escape_ = 0;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> LzEncode(const uint8_t* data, size_t size, const LzEncodeOptions& options) {
  if (size > 0xFFFFFFF0u) return {};
  return Encoder(data, size, options).Run();
}
