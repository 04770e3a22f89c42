/* Compares a frame a program dumped with its golden image, pixel by pixel,
 * through the engine's own image loader (no engine start is needed for it).
 * QV_UPDATE_GOLDEN=1 copies the frame over the golden image instead.
 *
 * Usage: frame_diff <frame.png> <golden.png>; exit 0 when they match. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvlib.h"

/* Copies in 64 KiB chunks and returns 0 only when both files opened, every fwrite wrote its whole
   chunk and the output closed cleanly; otherwise -1. The output is opened only after the input
   opens, so a missing frame never truncates the golden image. */
static int CopyFile(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  FILE* out = in ? fopen(to, "wb") : NULL;
  char buffer[65536];
  size_t n;
  int ok = in && out;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  if (in) fclose(in);
  /* fclose flushes buffered data, so a write that fails late is caught here. */
  if (out && fclose(out) != 0) ok = 0;
  return ok ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: frame_diff <frame.png> <golden.png>\n");
    return 2;
  }
  const char* update = getenv("QV_UPDATE_GOLDEN");
  /* Only the exact value "1" rewrites the golden image; any other value still compares. */
  if (update && strcmp(update, "1") == 0) {
    if (CopyFile(argv[1], argv[2]) != 0) {
      fprintf(stderr, "frame_diff: cannot copy %s to %s\n", argv[1], argv[2]);
      return 1;
    }
    printf("frame_diff: golden image %s rewritten; look at it before committing\n", argv[2]);
    return 0;
  }
  BASEIMAGE frame, golden;
  memset(&frame, 0, sizeof frame);
  memset(&golden, 0, sizeof golden);
  if (LoadBaseImage(argv[1], &frame, 0) != 0) {
    fprintf(stderr, "frame_diff: no frame at %s\n", argv[1]);
    return 1;
  }
  if (LoadBaseImage(argv[2], &golden, 0) != 0) {
    fprintf(stderr, "frame_diff: no golden image at %s (QV_UPDATE_GOLDEN=1 makes one)\n",
            argv[2]);
    ReleaseBaseImage(&frame);
    return 1;
  }
  /* The exit code is 0 on a match, 1 on a size or pixel mismatch or a failed load, and 2 for wrong
     arguments. */
  int result = 0;
  if (frame.width != golden.width || frame.height != golden.height) {
    fprintf(stderr, "frame_diff: %s is %d x %d, the golden image %d x %d\n", argv[1], frame.width,
            frame.height, golden.width, golden.height);
    result = 1;
  } else {
    long differ = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        /* The 0xFFFFFF mask keeps the low 24 bits, so the top byte of each packed pixel is
           ignored. */
        uint32_t a = GetBaseImagePixelPacked(&frame, x, y, NULL) & 0xFFFFFF;
        uint32_t b = GetBaseImagePixelPacked(&golden, x, y, NULL) & 0xFFFFFF;
        /* differ++ == 0 holds only on the first mismatch, so mismatches at (3,0) then (1,2) record
           (3,0). */
        if (a != b && differ++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
    if (differ) {
      fprintf(stderr, "frame_diff: %ld pixels differ from %s, the first at (%d, %d)\n", differ,
              argv[2], firstX, firstY);
      result = 1;
    }
  }
  ReleaseBaseImage(&frame);
  ReleaseBaseImage(&golden);
  return result;
}
