// The archive LZ coder against zlib level 6 on one mixed corpus: the
// repository's own sources and the game's media, each file packed on its
// own as qvpack does. Counters: bytes/s and the packed/original ratio; the
// "vs zlib" benchmark reports both ratios and their quotient in one run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/file/lz.h"
#include "lz_encode.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// IsMedia runs in parallel with Corpus, index for index, and is filled only inside Corpus's
// initializer, so Corpus() must be called before IsMedia is read.
std::vector<bool>& IsMedia() {
  static std::vector<bool> media;
  return media;
}

const std::vector<Bytes>& Corpus() {
  // The static lambda runs once, so the files are read on the first call and then shared by every
  // benchmark.
  static std::vector<Bytes> files = [] {
    std::vector<Bytes> out;
    std::vector<fs::path> paths;
    const fs::path root = QV_SOURCE_DIR;
    // The error_code overloads mean a missing directory gives an empty walk instead of an
    // exception.
    for (const char* dir : {"engine", "platform", "game", "tools", "include", "media"}) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(root / dir, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string ext = it->path().extension().string();
        // Everything under media is kept; elsewhere only .cpp and .h files are kept.
        if (std::string(dir) == "media" || ext == ".cpp" || ext == ".h") paths.push_back(it->path());
      }
    }
    // Sorting fixes the file order, so IsMedia indices and results match from run to run.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      // Only files whose immediate directory is named media count as media: media/a.png does,
      // media/snd/b.ogg does not.
      IsMedia().push_back(p.parent_path().filename() == "media");
      std::ifstream in(p, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return files;
}

size_t CorpusBytes() {
  size_t n = 0;
  for (const Bytes& f : Corpus()) n += f.size();
  return n;
}

// Stored size as an archive keeps it: packed only when that is smaller.
size_t QvPackedSize(const Bytes& f) {
  // An empty file stores as 0 bytes. Otherwise a 100-byte file that packs to 112 bytes counts as
  // 100.
  if (f.empty()) return 0;
  return std::min(f.size(), LzEncode(f.data(), f.size()).size());
}

Bytes Zlib(const Bytes& f) {
  // compressBound gives zlib's worst-case output size, so a single compress2 call fits; n then
  // holds the real length.
  uLongf n = compressBound(uLong(f.size()));
  Bytes out(n);
  compress2(out.data(), &n, f.data(), uLong(f.size()), 6);
  out.resize(n);
  return out;
}

size_t ZlibPackedSize(const Bytes& f) { return std::min(f.size(), Zlib(f).size()); }

void BM_QvpackEncode(benchmark::State& state) {
  size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const Bytes& f : Corpus()) packed += QvPackedSize(f);
  }
  // The bytes processed are the iteration count times the whole corpus size.
  state.SetBytesProcessed(int64_t(state.iterations() * CorpusBytes()));
  state.counters["ratio"] = double(packed) / double(CorpusBytes());
}
BENCHMARK(BM_QvpackEncode)->Unit(benchmark::kMillisecond);

void BM_ZlibLevel6Encode(benchmark::State& state) {
  size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const Bytes& f : Corpus()) packed += ZlibPackedSize(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * CorpusBytes()));
  state.counters["ratio"] = double(packed) / double(CorpusBytes());
}
BENCHMARK(BM_ZlibLevel6Encode)->Unit(benchmark::kMillisecond);

void BM_LzDecode(benchmark::State& state) {
  std::vector<Bytes> blocks;
  size_t out = 0;
  for (const Bytes& f : Corpus()) {
    // Blocks are the raw LzEncode output, even where it is larger than the file. dest is sized for
    // the largest file, so one buffer takes every decode.
    blocks.push_back(LzEncode(f.data(), f.size()));
    out = std::max(out, f.size());
  }
  Bytes dest(out);
  for (auto _ : state)
    for (const Bytes& b : blocks) benchmark::DoNotOptimize(LzDecode(b.data(), b.size(), dest.data(), dest.size()));
  state.SetBytesProcessed(int64_t(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_LzDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  std::vector<Bytes> blocks;
  size_t out = 0;
  for (const Bytes& f : Corpus()) {
    blocks.push_back(Zlib(f));
    out = std::max(out, f.size());
  }
  Bytes dest(out);
  for (auto _ : state)
    for (const Bytes& b : blocks) {
      // n is reset before each call, because uncompress overwrites it with the output length.
      uLongf n = uLongf(dest.size());
      benchmark::DoNotOptimize(uncompress(dest.data(), &n, b.data(), uLong(b.size())));
    }
  state.SetBytesProcessed(int64_t(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Both ratios in one run.
void BM_RatioVsZlib(benchmark::State& state) {
  size_t qv = 0, zl = 0, qvSrc = 0, zlSrc = 0, src = 0;
  for (auto _ : state) {
    qv = zl = qvSrc = zlSrc = src = 0;
    for (size_t i = 0; i < Corpus().size(); ++i) {
      const Bytes& f = Corpus()[i];
      size_t a = QvPackedSize(f), b = ZlibPackedSize(f);
      qv += a;
      zl += b;
      // Source files are summed separately, and the media figures below are the totals minus these
      // sums.
      if (!IsMedia()[i]) {
        qvSrc += a;
        zlSrc += b;
        src += f.size();
      }
    }
  }
  state.counters["src_qv_over_zlib"] = double(qvSrc) / double(zlSrc);
  state.counters["media_qv_over_zlib"] = double(qv - qvSrc) / double(zl - zlSrc);
  state.counters["src_share"] = double(src) / double(CorpusBytes());
  state.counters["qv_ratio"] = double(qv) / double(CorpusBytes());
  state.counters["zlib_ratio"] = double(zl) / double(CorpusBytes());
  state.counters["qv_over_zlib"] = double(qv) / double(zl);
  state.counters["corpus_MiB"] = double(CorpusBytes()) / 1048576.0;
  state.counters["files"] = double(Corpus().size());
}
// A single iteration is enough, since the packed sizes do not change between passes.
BENCHMARK(BM_RatioVsZlib)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
