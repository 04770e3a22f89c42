// Shared helpers of the file suite: a scratch folder per test (inside one
// folder per process, removed when the process ends) and byte files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/scratch.h"

namespace fs = std::filesystem;

inline fs::path ScratchDir(const std::string& tag) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = tag + "_" + (info ? std::string(info->test_suite_name()) + "_" + info->name() : "x");
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path dir = qvtest::ProcessScratch("file") / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Deterministic bytes with some repetition, so compression has work to do.
inline std::vector<uint8_t> SampleBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    if (i >= 64 && (x >> 28) < 6) v[i] = v[i - 1 - ((x >> 8) & 63)];
    else v[i] = uint8_t("abcdefgh \n\\\x81"[(x >> 16) % 12]);
  }
  return v;
}

// Mostly random bytes with some repeated stretches: large files that
// compress a little and encode quickly.
inline std::vector<uint8_t> MixedBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 7;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = uint8_t(x >> 16);
    if ((i & 4095) == 4095 && i > 8192) {   // copy a stretch from earlier
      size_t from = (x >> 8) % (i - 4096), len = std::min<size_t>(512, n - i - 1);
      for (size_t k = 0; k < len; ++k) v[i + 1 + k] = v[from + k];
      i += len;
    }
  }
  return v;
}
