// Decoding 60 seconds of Ogg Vorbis and MP3 through the sound converter
// against libvorbisfile and libmpg123 called directly, in the same run. Each
// pair decodes the same file held in memory to the same output, 16-bit
// little-endian stereo PCM at 44100 Hz, read in 64 KB pieces on both sides.
// The inputs are made once by make-bench-media.sh (sox, oggenc, lame) in
// the system's temporary folder, and made again unless both are there.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/sound/decode/converter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns a file's bytes, read once per name into a cache that lasts the process; the first call
// makes the folder's media with the script unless both inputs are present.
const Bytes& Media(const char* name) {
  static std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-bench-sounddec";
    // True only when the file opens and holds at least one byte.
    auto have = [&](const char* file) { return std::ifstream(d + "/" + file).peek() != EOF; };
    if (!have("bench60.ogg") || !have("bench60.mp3")) {
      std::string cmd = std::string("sh '") + QV_BENCH_DATA + "/make-bench-media.sh' '" + d + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "making the bench media failed\n");
    }
    return d;
  }();
  static std::vector<std::pair<std::string, Bytes>> cache;
  for (auto& e : cache)
    if (e.first == name) return e.second;
  std::ifstream in(dir + "/" + name, std::ios::binary);
  cache.emplace_back(name, Bytes((std::istreambuf_iterator<char>(in)), {}));
  return cache.back().second;
}

// Sums the PCM bytes the converter yields in 64 KB reads until a read returns zero or less; -1
// when the memory stream does not open, 0 when the converter does not.
int64_t DecodeWithConverter(const Bytes& file) {
  StreamData s;
  if (OpenMemStreamData(file.data(), int32_t(file.size()), &s) != 0) return -1;
  SoundConverter c;
  int64_t total = 0;
  if (OpenSoundConverter(&c, &s, 0, 2, 0) == 0) {
    static uint8_t buf[65536];
    for (;;) {
      int n = ReadSoundConverter(&c, buf, sizeof buf);
      if (n <= 0) break;
      total += n;
      benchmark::DoNotOptimize(buf[0]);
    }
    CloseSoundConverter(&c);
  }
  s.ops.Close(s.data);
  return total;
}

// 176400 is one second of output, 44100 frames × 2 channels × 2 bytes: 60 s gives 10,584,000 bytes
// and audio_s 60, and a decode taking 0.3 s per iteration shows x_realtime 200.
void Report(benchmark::State& state, int64_t bytes) {
  // Only the last iteration's total arrives here, so a failed or empty decode in that iteration
  // skips the result.
  if (bytes <= 0) state.SkipWithError("no audio decoded");
  state.counters["audio_s"] = double(bytes) / 176400.0;
  state.counters["x_realtime"] =
      benchmark::Counter(double(bytes) / 176400.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OggConverter(benchmark::State& state) {
  const Bytes& f = Media("bench60.ogg");
  int64_t bytes = 0;
  for (auto _ : state) bytes = DecodeWithConverter(f);
  Report(state, bytes);
}

struct MemSource {
  const Bytes* data;
  size_t pos;
};
// Behaves as fread: copies whole items only and returns their count; with 10 bytes left, size 4
// and n 3, want 12 is cut to 8 and 2 is returned.
size_t MemRead(void* p, size_t size, size_t n, void* src) {
  auto* m = static_cast<MemSource*>(src);
  size_t left = m->data->size() - m->pos, want = size * n;
  if (want > left) want = left - left % size;
  std::memcpy(p, m->data->data() + m->pos, want);
  m->pos += want;
  return want / size;
}
// Positions outside 0..size fail with -1 and leave pos unchanged.
int MemSeek(void* src, ogg_int64_t off, int whence) {
  auto* m = static_cast<MemSource*>(src);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->data->size());
  int64_t to = base + off;
  if (to < 0 || to > int64_t(m->data->size())) return -1;
  m->pos = size_t(to);
  return 0;
}
long MemTell(void* src) { return long(static_cast<MemSource*>(src)->pos); }

void BM_OggDirect(benchmark::State& state) {
  const Bytes& f = Media("bench60.ogg");
  int64_t bytes = 0;
  for (auto _ : state) {
    MemSource src{&f, 0};
    OggVorbis_File vf;
    // No close callback: the bytes belong to the Media cache.
    ov_callbacks cb = {MemRead, MemSeek, nullptr, MemTell};
    bytes = 0;
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) break;
    static char buf[65536];   // the converter's read size
    int bs;
    long n;
    while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bs)) > 0) bytes += n;
    ov_clear(&vf);
  }
  Report(state, bytes);
}

void BM_Mp3Converter(benchmark::State& state) {
  StartAcm();
  const Bytes& f = Media("bench60.mp3");
  int64_t bytes = 0;
  for (auto _ : state) bytes = DecodeWithConverter(f);
  Report(state, bytes);
}

void BM_Mp3Direct(benchmark::State& state) {
  const Bytes& f = Media("bench60.mp3");
  mpg123_init();
  int64_t bytes = 0;
  for (auto _ : state) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
    mpg123_open_feed(h);
    // The whole file is fed at once; the loop counts each decoded frame, skips the one-time
    // new-format notice and stops on the first other code, which includes running out of input.
    mpg123_feed(h, f.data(), f.size());
    bytes = 0;
    for (;;) {
      off_t num;
      unsigned char* audio;
      size_t n;
      int rc = mpg123_decode_frame(h, &num, &audio, &n);
      if (rc == MPG123_NEW_FORMAT) continue;
      if (rc != MPG123_OK) break;
      bytes += int64_t(n);
      benchmark::DoNotOptimize(audio);
    }
    mpg123_delete(h);
  }
  Report(state, bytes);
}

BENCHMARK(BM_OggConverter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Converter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Direct)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
