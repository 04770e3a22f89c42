// Golden-image helpers for tests: RGB PNGs read and written with libpng.
// A comparison that fails writes the actual image to the build folder as
// test-output/<suite>/<name>.actual.png; QV_UPDATE_GOLDEN=1 rewrites the golden images (look at
// them before committing).
#pragma once
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace golden {

struct RgbImage {
  int width = 0, height = 0;
  // Rows run top to bottom with no padding, three bytes per pixel in R, G, B order.
  std::vector<unsigned char> rgb;   // width * height * 3
};

inline bool WritePng(const std::string& path, const RgbImage& img) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; structures and file are released and false
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    return false;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y)
    png_write_row(png, const_cast<unsigned char*>(&img.rgb[static_cast<size_t>(y) * img.width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
  return true;
}

inline bool ReadPng(const std::string& path, RgbImage* img) {
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&pi, path.c_str())) return false;
  // The simplified API converts any colour type to 8-bit RGB; stride 0 below means packed rows.
  pi.format = PNG_FORMAT_RGB;
  img->width = pi.width;
  img->height = pi.height;
  img->rgb.assign(PNG_IMAGE_SIZE(pi), 0);
  bool ok = png_image_finish_read(&pi, nullptr, img->rgb.data(), 0, nullptr) != 0;
  png_image_free(&pi);
  return ok;
}

// Returns an empty string when equal, else a description of the difference.
inline std::string Compare(const std::string& goldenPath, const RgbImage& actual) {
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  // Update mode overwrites the golden image with the actual one and reports a match whatever it
  // held.
  if (update && *update == '1') {
    WritePng(goldenPath, actual);
    return {};
  }
  RgbImage expected;
  std::string actualPath = qvtest::ActualImagePath(goldenPath);
  // An unreadable golden image still gets the actual picture written beside the build for
  // inspection.
  if (!ReadPng(goldenPath, &expected)) {
    WritePng(actualPath, actual);
    return "missing golden " + goldenPath + " (actual written to " + actualPath + ")";
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    WritePng(actualPath, actual);
    return "size differs from " + goldenPath;
  }
  size_t diff = 0;
  // Counts channel values, not pixels: one pixel differing in red and green adds 2.
  for (size_t i = 0; i < expected.rgb.size(); ++i) diff += expected.rgb[i] != actual.rgb[i];
  if (diff == 0) {
    // A match deletes any actual image left by an earlier failing run.
    std::remove(actualPath.c_str());
    return {};
  }
  WritePng(actualPath, actual);
  return std::to_string(diff) + " channel values differ from " + goldenPath + " (see " +
         actualPath + ")";
}

}  // namespace golden
