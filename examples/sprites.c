/* Sprites and blend modes: a tiled background, then the same sprite drawn
 * under each blend mode the software renderer supports, with a row of
 * primitives below.
 *
 * Usage: example_sprites [media-folder]   (default "media") */
#include <stdio.h>

#include "qvlib.h"

int main(int argc, char** argv) {
  const char* media = argc > 1 ? argv[1] : "media";
  char path[512];

  /* Start-time settings come before StartEngine. A 32-bit screen keeps
   * colours exact; the default is 16 bits. */
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: sprites");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_sprites: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  snprintf(path, sizeof path, "%s/back.png", media);
  int back = LoadImageFile(path, 0);
  snprintf(path, sizeof path, "%s/logo.png", media);
  int logo = LoadImageFile(path, 0);
  if (back == -1 || logo == -1) {
    fprintf(stderr, "example_sprites: cannot load the pictures from %s\n", media);
    EndEngine();
    return 1;
  }
  /* A sprite cut out of the logo: both handles share the pixels. */
  int piece = DeriveImage(0, 0, 200, 140, logo);

  static const struct { int mode, param; } modes[] = {
      {BLEND_NONE, 0}, {BLEND_ALPHA, 128}, {BLEND_ADD, 255},
      {BLEND_SUB, 255}, {BLEND_MUL, 0},    {BLEND_INVERT, 255},
  };
  int bw, bh;
  GetImageSize(back, &bw, &bh);

  for (int frame = 0; PumpMessages() == 0; ++frame) {
    ClearScreen(NULL);
    SetBlendMode(BLEND_NONE, 0);
    for (int y = 0; y < 480; y += bh)
      for (int x = 0; x < 640; x += bw) DrawImage(x, y, back, 0);

    for (int i = 0; i < 6; ++i) {
      SetBlendMode(modes[i].mode, modes[i].param);
      DrawImage(10 + (i % 3) * 210, 10 + (i / 3) * 150, piece, 1);
    }

    /* Brightness multiplies everything drawn after it. */
    SetBlendMode(BLEND_NONE, 0);
    SetDrawBright(255, 160, 160);
    DrawImageRect(10, 320, 200, 0, 220, 140, logo, 1);
    SetDrawBright(255, 255, 255);

    /* Primitives, clipped to a draw area. A moving circle shows the frame. */
    SetDrawArea(240, 320, 630, 470);
    DrawRect(240, 320, 630, 470, MakeColor(30, 30, 60), 1);
    DrawLineSeg(250, 330, 620, 460, MakeColor(255, 255, 0), 3);
    DrawTriangleShape(300, 460, 360, 340, 420, 460, MakeColor(0, 200, 255), 0);
    DrawCircleShape(450 + frame % 60, 400, 40, MakeColor(255, 90, 0), 1);
    SetBlendMode(BLEND_ALPHA, 96);
    DrawRect(430, 340, 640, 480, MakeColor(255, 255, 255), 1);
    ResetDrawSettings();

    FlipScreen();
  }

  DeleteImage(piece);
  DeleteImage(logo);
  DeleteImage(back);
  EndEngine();
  return 0;
}
