/* Scaled, turned and mirrored images, and images made in memory: a picture
 * file read into memory by the program, and an arrow drawn pixel by pixel
 * into a BASEIMAGE, both turned into graphics handles and drawn stretched,
 * mirrored and turned about a point.
 *
 * Usage: example_transform [media-folder]   (default "media") */
#include <stdio.h>
#include <stdlib.h>

#include "qvlib.h"

/* The whole file in a malloc'd block, or null. */
static void* ReadWholeFile(const char* path, int* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  void* data = n > 0 ? malloc((size_t)n) : NULL;
  if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
    free(data);
    data = NULL;
  }
  fclose(f);
  *size = (int)n;
  return data;
}

/* A 48 x 32 arrow pointing right on a transparent (black) ground. */
static int MakeArrow(void) {
  BASEIMAGE img;
  if (CreateXRGB8BaseImage(48, 32, &img) != 0) return -1;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) {
      int dy = y < 16 ? 15 - y : y - 16;
      int shaft = x < 30 && dy < 5;
      int head = x >= 30 && dy <= 47 - x;
      if (shaft || head)
        SetBaseImagePixel(&img, x, y, 255 - x * 3, 120 + y * 4, 60 + x * 2, 255);
      else
        SetBaseImagePixel(&img, x, y, 0, 0, 0, 255);
    }
  int handle = MakeImageFromBaseImage(&img, NULL);
  ReleaseBaseImage(&img);   /* the handle keeps its own copy */
  return handle;
}

int main(int argc, char** argv) {
  const char* media = argc > 1 ? argv[1] : "media";
  char path[512];

  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: transform");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_transform: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  /* A picture file the program holds in memory (it could come from a
   * network or its own archive): the engine copies the bytes. */
  snprintf(path, sizeof path, "%s/logo.png", media);
  int size = 0;
  void* bytes = ReadWholeFile(path, &size);
  int logo = bytes ? LoadImageMemory(bytes, size) : -1;
  free(bytes);
  int arrow = MakeArrow();
  if (logo == -1 || arrow == -1) {
    fprintf(stderr, "example_transform: cannot make the pictures from %s\n", media);
    EndEngine();
    return 1;
  }
  int lw, lh;
  GetImageSize(logo, &lw, &lh);

  for (int frame = 0; PumpMessages() == 0; ++frame) {
    ClearScreen(NULL);
    DrawRect(0, 0, 640, 480, MakeColor(24, 32, 48), 1);

    /* Stretched to half size, and mirrored by giving the corners in
     * reverse order. */
    DrawImageStretched(10, 10, 10 + lw / 2.0f, 10 + lh / 2.0f, logo, 1);
    DrawImageStretched(630, 10, 630 - lw / 2.0f, 10 + lh / 2.0f, logo, 1);
    /* A part of the logo, three times its size. */
    DrawImageRectStretched(10, 90, 10 + 3 * 60.0f, 90 + 3 * 40.0f, 0, 40, 60, 40, logo, 1);

    /* A fan of arrows turned about their tail, one every 30 degrees, with
     * one turning by the frame count. */
    for (int i = 0; i < 12; ++i)
      DrawImageRotated(420, 300, 0, 16, 1.0f, i * 0.5235988f, arrow, 1, 0);
    DrawImageRotated(420, 300, 0, 16, 2.0f, frame * 0.05f, arrow, 1, 0);

    /* The same arrow mirrored each way, half transparent. */
    SetBlendMode(BLEND_ALPHA, 160);
    DrawImageRotated(80, 300, 24, 16, 1.5f, 0, arrow, 1, 0);
    DrawImageRotated(80, 360, 24, 16, 1.5f, 0, arrow, 1, DRAW_FLIP_H);
    DrawImageRotated(80, 420, 24, 16, 1.5f, 0.3f, arrow, 1, DRAW_FLIP_V);
    SetBlendMode(BLEND_NONE, 0);

    FlipScreen();
  }

  DeleteImage(arrow);
  DeleteImage(logo);
  EndEngine();
  return 0;
}
