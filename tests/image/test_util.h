// Shared helpers of the image tests.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/image/baseimage.h"

// Reads the whole file in binary mode. A path that cannot be opened yields an empty vector rather
// than an error.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// QV_TEST_DATA comes from the build and supplies the root of the test data.
inline std::string DataPath(const std::string& name) { return std::string(QV_TEST_DATA) + "/data/" + name; }

// The image as rows of R, G, B, A bytes (alpha 255 where the format has none).
inline std::vector<uint8_t> ToRGBA(BASEIMAGE* image) {
  // Decodes DXT data in place first, so after this call the image is no longer compressed.
  DecodeBaseImageDxt(image);
  const int w = image->width, h = image->height;
  std::vector<uint8_t> argb(size_t(w) * h * 4);
  COLORFORMAT dst;
  SetARGB8ColorFormat(&dst);
  PixelRect r = {0, 0, w, h};
  ConvertPixels(argb.data(), w * 4, &dst, image->pixels, image->pitch, &image->format, nullptr, 0,
                nullptr, 0, 0, &r, 0, 0, 0, 0, 0, 0, 0, 0);
  std::vector<uint8_t> rgba(argb.size());
  // The ARGB8 buffer is taken as B, G, R, A bytes in memory. Swapping bytes 0 and 2 of each pixel
  // gives R, G, B, A.
  for (size_t i = 0; i < argb.size(); i += 4) {
    rgba[i] = argb[i + 2];
    rgba[i + 1] = argb[i + 1];
    rgba[i + 2] = argb[i];
    rgba[i + 3] = argb[i + 3];
  }
  return rgba;
}

// Builds a 16-bit masked format from the given masks. An alpha mask of 0 means the format has no
// alpha; Format32 does the same for 32 bits.
inline COLORFORMAT Format16(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0) {
  COLORFORMAT f;
  MakeColorFormat(&f, 16, r, g, b, a, 0, 0, 0);
  return f;
}
inline COLORFORMAT Format32(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0) {
  COLORFORMAT f;
  MakeColorFormat(&f, 32, r, g, b, a, 0, 0, 0);
  return f;
}
