#include "lz_encode.h"

#include <algorithm>
#include <cstring>

#include "engine/file/lz.h"

// The parse is chosen by cost: every position's best match per distance
// class (1, 2 or 3 distance bytes) is found through a hash chain, and a
// forward shortest-path pass over "bytes written so far" picks the cheapest
// mix of literals and matches, trying each match at several lengths. A match
// of the nice length or more is taken at once, which keeps long runs fast.

namespace {

constexpr int MAX_HASH_BITS = 17;
constexpr uint32_t UNREACHED = 0xFFFFFFFFu;

// Small inputs get a small table: clearing it is part of every call.
int HashBitsFor(size_t n) {
  int bits = 10;
  while (bits < MAX_HASH_BITS && (size_t(1) << bits) < n) ++bits;
  return bits;
}

int DistanceClass(uint32_t distance) {
  uint32_t d = distance - 1;
  return d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
}

uint32_t TokenCost(uint32_t length, uint32_t distance) {
  return 2 + (length - LZ_MIN_MATCH >= 32 ? 1 : 0) + uint32_t(DistanceClass(distance)) + 1;
}

struct Match {
  uint32_t length = 0, distance = 0;
};

class Encoder {
 public:
  Encoder(const uint8_t* data, size_t size, const LzEncodeOptions& o)
      : in_(data), n_(size), opt_(o), hashBits_(HashBitsFor(size)),
        head_(size_t(1) << hashBits_, -1), prev_(size, -1) {}

  std::vector<uint8_t> Run() {
    ChooseEscape();
    Parse();
    out_.resize(LZ_HEADER_SIZE);
    Emit();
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

  uint32_t Hash4(const uint8_t* p) const {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - hashBits_);
  }

  uint32_t LiteralCost(size_t i) const { return in_[i] == escape_ ? 2 : 1; }

  void Insert(size_t pos) {
    if (pos + 4 > n_) return;
    uint32_t h = Hash4(in_ + pos);
    prev_[pos] = head_[h];
    head_[h] = int64_t(pos);
  }

  // The longest match of each distance class at pos (length 0: none).
  void FindAll(size_t pos, Match best[3]) {
    best[0] = best[1] = best[2] = Match{};
    if (pos + LZ_MIN_MATCH > n_) return;
    const size_t maxLen = std::min<size_t>(LZ_MAX_MATCH, n_ - pos);
    const size_t nice = std::min<size_t>(maxLen, size_t(opt_.niceLength));
    size_t longest = 0;
    int64_t cand = head_[Hash4(in_ + pos)];
    for (int depth = 0; cand >= 0 && depth < opt_.chainDepth; ++depth, cand = prev_[size_t(cand)]) {
      size_t dist = pos - size_t(cand);
      if (dist > size_t(LZ_MAX_DISTANCE)) break;
      int cls = DistanceClass(uint32_t(dist));
      const uint8_t* a = in_ + cand;
      const uint8_t* b = in_ + pos;
      size_t floor = best[cls].length;   // only a longer match of this class helps
      // A farther class is only worth it when longer than every nearer one.
      for (int c = 0; c < cls; ++c) floor = std::max<size_t>(floor, best[c].length);
      if (floor >= maxLen || a[floor] != b[floor]) continue;
      size_t len = 0;
      while (len < maxLen && a[len] == b[len]) ++len;
      if (len < size_t(LZ_MIN_MATCH) || len <= floor) continue;
      best[cls] = {uint32_t(len), uint32_t(dist)};
      longest = std::max(longest, len);
      if (longest >= nice) break;
    }
  }

  void Relax(size_t from, size_t to, uint32_t cost, uint32_t length, uint32_t distance) {
    uint32_t c = price_[from] + cost;
    if (c < price_[to]) {
      price_[to] = c;
      stepLen_[to] = length;
      stepDist_[to] = distance;
    }
  }

  void Parse() {
    price_.assign(n_ + 1, UNREACHED);
    stepLen_.assign(n_ + 1, 0);
    stepDist_.assign(n_ + 1, 0);
    price_[0] = 0;
    size_t i = 0;
    while (i < n_) {
      Relax(i, i + 1, LiteralCost(i), 1, 0);
      Match m[3];
      FindAll(i, m);
      Insert(i);
      size_t longest = std::max({m[0].length, m[1].length, m[2].length});
      if (longest >= size_t(opt_.niceLength)) {
        // Take a long match outright and move past it.
        int cls = m[2].length == longest ? 2 : m[1].length == longest ? 1 : 0;
        Relax(i, i + longest, TokenCost(uint32_t(longest), m[cls].distance), uint32_t(longest), m[cls].distance);
        for (size_t k = i + 1; k < i + longest; ++k) Insert(k);
        // Positions inside the match are reachable only through it.
        for (size_t k = i + 1; k < i + longest; ++k) price_[k] = UNREACHED;
        i += longest;
        continue;
      }
      for (const Match& c : m) {
        if (!c.length) continue;
        uint32_t top = std::min<uint32_t>(c.length, 40);
        for (uint32_t len = LZ_MIN_MATCH; len <= top; ++len)
          Relax(i, i + len, TokenCost(len, c.distance), len, c.distance);
        if (c.length > top) Relax(i, i + c.length, TokenCost(c.length, c.distance), c.length, c.distance);
      }
      ++i;
      // Skip positions nothing reached cheaper than via a later start.
      while (i < n_ && price_[i] == UNREACHED) {
        Insert(i);
        ++i;
      }
    }
  }

  void Emit() {
    // Walk back from the end to list the steps, then write them forward.
    std::vector<uint32_t> steps;
    for (size_t at = n_; at > 0; at -= stepLen_[at]) steps.push_back(uint32_t(at));
    size_t pos = 0;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      size_t to = *it;
      if (stepDist_[to] == 0) {
        Literal(in_[pos]);
      } else {
        Token(stepLen_[to], stepDist_[to]);
      }
      pos = to;
    }
  }

  void Literal(uint8_t b) {
    out_.push_back(b);
    if (b == escape_) out_.push_back(escape_);
  }

  void Token(uint32_t length, uint32_t distance) {
    uint32_t l = length - LZ_MIN_MATCH;
    uint32_t d = distance - 1;
    int dcode = DistanceClass(distance);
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
  int hashBits_;
  std::vector<int64_t> head_, prev_;
  std::vector<uint32_t> price_, stepLen_, stepDist_;
  uint8_t escape_ = 0;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> LzEncode(const uint8_t* data, size_t size, const LzEncodeOptions& options) {
  if (size > 0xFFFFFFF0u) return {};
  return Encoder(data, size, options).Run();
}
