// Decode times of 1024 x 768 pictures through the engine's chain next to the
// libraries called directly (libpng, libjpeg-turbo) and stb_image, in the same
// run; and the converter's throughput for two common pairs.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "engine/image/baseimage.h"

namespace {

// Every encoder writes this size and every benchmark counts kW * kH = 786432 pixels per decode, so
// the items-per-second figures compare directly.
constexpr int kW = 1024, kH = 768;

// A picture with smooth areas, edges and some noise, as game art has.
std::vector<uint8_t> SourceRGB() {
  // Packed R, G, B rows with no padding; the fixed seed makes the picture the same on every run.
  std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Bits 16 to 19 of the state give noise from 0 to 15; the uint8_t casts keep the low byte,
      // so sums past 255 wrap.
      uint8_t noise = uint8_t((seed >> 16) & 15);
      uint8_t* p = &rgb[(size_t(y) * kW + x) * 3];
      p[0] = uint8_t(x / 4 + noise);
      // Green alternates between 200 and 40 in 32 x 32 squares, giving sharp edges; red and blue
      // are gradients across x and y.
      p[1] = uint8_t(((x / 32 + y / 32) & 1) ? 200 : 40);
      p[2] = uint8_t(y / 3 + noise);
    }
  return rgb;
}

// libpng's write callback: appends each piece of output to the vector given as the io pointer, so
// the PNG is built in memory.
void PngWrite(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered outside the vector, so flushing has nothing to do.
void PngFlush(png_structp) {}

// 8-bit RGB, no interlace, default compression and filters; rows are written one at a time from
// the packed source.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kH; ++y) png_write_row(png, const_cast<uint8_t*>(&rgb[size_t(y) * kW * 3]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Quality 90 into a buffer that jpeg_mem_dest allocates and grows; it is copied into the vector
// and then released with free().
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  // next_scanline advances by one per jpeg_write_scanlines call, so rows go in order until the
  // last.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * kW * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

// 24-bit uncompressed BMP: a 14-byte file header plus a 40-byte info header gives the 54-byte
// pixel offset, and unwritten fields stay zero. Rows are 1024 * 3 = 3072 bytes, already a multiple
// of four, so no row padding is needed.
std::vector<uint8_t> EncodeBmp(const std::vector<uint8_t>& rgb) {
  const uint32_t stride = kW * 3, dataSize = stride * kH;
  std::vector<uint8_t> out(54 + dataSize);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, kW);
  // A positive height marks the rows bottom-up, hence source row kH - 1 - y goes to file row y.
  put32(22, kH);
  put16(26, 1);
  put16(28, 24);
  put32(34, dataSize);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* s = &rgb[(size_t(kH - 1 - y) * kW + x) * 3];
      uint8_t* d = &out[54 + size_t(y) * stride + size_t(x) * 3];
      // BMP stores each pixel as B, G, R.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  return out;
}

// 18-byte header with no ID field or palette, type 2 (uncompressed true colour), 24 bits per
// pixel; width and height are little-endian, so 1024 becomes 0x00, 0x04 and 768 becomes 0x00,
// 0x03.
std::vector<uint8_t> EncodeTga(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out(18 + size_t(kW) * kH * 3);
  out[2] = 2;
  out[12] = kW & 0xFF;
  out[13] = kW >> 8;
  out[14] = kH & 0xFF;
  out[15] = kH >> 8;
  out[16] = 24;
  out[17] = 0x20;   // top-down
  // Pixels go out in B, G, R order from the top row down, as the descriptor byte declares.
  for (size_t i = 0; i < size_t(kW) * kH; ++i) {
    out[18 + i * 3] = rgb[i * 3 + 2];
    out[18 + i * 3 + 1] = rgb[i * 3 + 1];
    out[18 + i * 3 + 2] = rgb[i * 3];
  }
  return out;
}

// All four files come from the one source picture, so every decoder sees the same content.
struct Files {
  std::vector<uint8_t> png, jpeg, bmp, tga;
  Files() {
    auto rgb = SourceRGB();
    png = EncodePng(rgb);
    jpeg = EncodeJpeg(rgb);
    bmp = EncodeBmp(rgb);
    tga = EncodeTga(rgb);
  }
};
// The function-local static encodes the files once, on the first call, and every benchmark shares
// them; each benchmark fetches its file before its loop, so encoding is never timed.
const Files& TestFiles() {
  static Files files;
  return files;
}

// Each iteration decodes the whole file into a new BASEIMAGE and releases it, so allocation is
// part of the measured cost; a nonzero return marks the case failed.
void Engine(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    BASEIMAGE img;
    if (LoadBaseImageMem(file.data(), int(file.size()), &img, 0) != 0) state.SkipWithError("load");
    benchmark::DoNotOptimize(img.pixels);
    ReleaseBaseImage(&img);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_Engine_Png(benchmark::State& s) { Engine(s, TestFiles().png); }
void BM_Engine_Jpeg(benchmark::State& s) { Engine(s, TestFiles().jpeg); }
void BM_Engine_Bmp(benchmark::State& s) { Engine(s, TestFiles().bmp); }
void BM_Engine_Tga(benchmark::State& s) { Engine(s, TestFiles().tga); }

// libpng alone, with the same transforms and one block for the pixels.
struct PngReader {
  // A read cursor over the in-memory file for libpng's read callback.
  const uint8_t* data;
  size_t size, pos;
};
void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // Written as n > size - pos rather than pos + n > size so the test cannot overflow; pos never
  // passes size, since it only grows by reads that passed this check.
  if (n > r->size - r->pos) png_error(png, "short");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

void BM_Libpng_Png(benchmark::State& state) {
  const auto& file = TestFiles().png;
  for (auto _ : state) {
    PngReader reader = {file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, PngRead);
    png_read_info(png, info);
    // Set after png_read_info and before png_read_update_info, so png_get_rowbytes below reports
    // the row size after these transforms; for this 8-bit RGB file that is 3072 bytes.
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // One malloc for the whole picture with row pointers into it, the single pixel block a loader
    // hands back.
    uint8_t* pixels = static_cast<uint8_t*>(malloc(rowBytes * h));
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_Libjpeg_Jpeg(benchmark::State& state) {
  const auto& file = TestFiles().jpeg;
  for (auto _ : state) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    // The file was encoded as RGB, so output_components is 3 and the stride is 3072 bytes.
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    const size_t stride = size_t(c.output_width) * c.output_components;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(stride * c.output_height));
    // One scanline per call; output_scanline counts the rows already delivered.
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = pixels + stride * c.output_scanline;
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// Requested channels 0 keeps the file's own count; stb returns packed rows that stbi_image_free
// releases.
void Stb(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    int w, h, n;
    stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 0);
    if (!p) state.SkipWithError("stb");
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
void BM_Stb_Png(benchmark::State& s) { Stb(s, TestFiles().png); }
void BM_Stb_Jpeg(benchmark::State& s) { Stb(s, TestFiles().jpeg); }

// BMP and TGA: stb_image hands out R, G, B while the engine keeps the files'
// B, G, R order (its R8G8B8 format). The peer swaps each pixel back, so both
// sides turn the same file into the same top-down B, G, R bytes; the setup
// checks that once before timing.
void SwapRedBlue(stbi_uc* p, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) std::swap(p[i * 3], p[i * 3 + 2]);
}
// Decodes the file both ways and requires equal size, three bytes per pixel on each side and
// identical rows once stb's red and blue are swapped.
bool SameOutput(const std::vector<uint8_t>& file) {
  BASEIMAGE img;
  if (LoadBaseImageMem(file.data(), int(file.size()), &img, 0) != 0) return false;
  int w, h, n;
  stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 0);
  bool same = p && n == 3 && w == img.width && h == img.height && img.format.pixelBytes == 3;
  if (same) {
    SwapRedBlue(p, size_t(w) * size_t(h));
    // The engine's rows are read through its pitch because they may be padded, while stb's are
    // packed at w * 3; the loop stops at the first differing row.
    for (int y = 0; y < h && same; ++y)
      same = std::memcmp(static_cast<uint8_t*>(img.pixels) + size_t(y) * size_t(img.pitch), p + size_t(y) * size_t(w) * 3,
                         size_t(w) * 3) == 0;
  }
  // Reached on every path past the engine load, including when stb failed or the sizes disagreed.
  stbi_image_free(p);
  ReleaseBaseImage(&img);
  return same;
}
void StbEngineOrder(benchmark::State& state, const std::vector<uint8_t>& file) {
  // The check runs once, untimed; after a disagreement the case is marked failed and its timed
  // loop is not entered.
  if (!SameOutput(file)) state.SkipWithError("stb and the engine disagree");
  for (auto _ : state) {
    int w, h, n;
    stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 0);
    if (!p) state.SkipWithError("stb");
    // The swap stays inside the timed loop, so stb pays for producing the engine's byte order.
    if (p) SwapRedBlue(p, size_t(w) * size_t(h));
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
void BM_Stb_Bmp(benchmark::State& s) { StbEngineOrder(s, TestFiles().bmp); }
void BM_Stb_Tga(benchmark::State& s) { StbEngineOrder(s, TestFiles().tga); }

// Both buffers are tightly packed, pitch kW * pixelBytes, and the whole 1024 x 768 rectangle is
// converted on each iteration.
void Convert(benchmark::State& state, const COLORFORMAT& src, const COLORFORMAT& dst) {
  std::vector<uint8_t> in(size_t(kW) * kH * src.pixelBytes), out(size_t(kW) * kH * dst.pixelBytes);
  // A fixed, varied byte pattern, so the converter works on mixed input rather than a constant.
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 2654435761u >> 13);
  PixelRect r = {0, 0, kW, kH};
  for (auto _ : state) {
    ConvertPixels(out.data(), kW * dst.pixelBytes, &dst, in.data(), kW * src.pixelBytes, &src,
                  nullptr, 0, nullptr, 0, 0, &r, 0, 0, 0, 0, 0, 0, 0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_Convert_XRGB8888_to_RGB565(benchmark::State& state) {
  COLORFORMAT s, d;
  SetXRGB8ColorFormat(&s);
  // Masks 0xF800, 0x07E0 and 0x001F place red, green and blue as 5, 6 and 5 bits of a 16-bit
  // pixel, with no alpha mask.
  MakeColorFormat(&d, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
  Convert(state, s, d);
}
void BM_Convert_RGB888_to_ARGB8888(benchmark::State& state) {
  COLORFORMAT s, d;
  SetRGB8ColorFormat(&s);
  SetARGB8ColorFormat(&d);
  Convert(state, s, d);
}
// The same pair through the dithered pixel-by-pixel rule, for scale.
void BM_Convert_XRGB8888_to_RGB565_Dither(benchmark::State& state) {
  COLORFORMAT s, d;
  SetXRGB8ColorFormat(&s);
  MakeColorFormat(&d, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
  std::vector<uint8_t> in(size_t(kW) * kH * 4), out(size_t(kW) * kH * 2);
  PixelRect r = {0, 0, kW, kH};
  for (auto _ : state) {
    // Same call as in Convert except that the fourth argument after the rectangle is 1; the input
    // here stays zero-filled.
    ConvertPixels(out.data(), kW * 2, &d, in.data(), kW * 4, &s, nullptr, 0, nullptr, 0, 0, &r, 0,
                  0, 0, 1, 0, 0, 0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

}  // namespace

// Each format's engine case comes first, then the peers that decode the same file.
BENCHMARK(BM_Engine_Png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libpng_Png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb_Png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libjpeg_Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb_Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Bmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb_Bmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Tga)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb_Tga)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_XRGB8888_to_RGB565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_RGB888_to_ARGB8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_XRGB8888_to_RGB565_Dither)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
