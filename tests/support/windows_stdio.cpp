// Test programs on Windows write "\n", not "\r\n": CTest reads their test
// lists (--gtest_list_tests) line by line, and a "\r" left at the end of a
// suite's line would become part of its name. Linked into every test
// program of the Windows build (cmake/windows.cmake).
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {
struct BinaryStdio {
  BinaryStdio() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
} binaryStdio;
}  // namespace
