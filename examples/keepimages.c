/* Images that survive a screen-mode change. By default a change of screen
 * mode (SetScreenMode, or ChangeWindowMode after start) deletes every
 * graphics and font handle; with SetKeepImagesOnModeChange(1) they stay
 * valid and are refilled from their files, memory copies or base images.
 * The program starts at 640 x 480 x 16, switches to 800 x 600 x 32 at frame
 * 5 and keeps drawing the same handles.
 *
 * Usage: example_keepimages [media-folder]   (default "media") */
#include <stdio.h>

#include "qvlib.h"

int main(int argc, char** argv) {
  const char* media = argc > 1 ? argv[1] : "media";
  char path[512];

  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: keepimages");
  ChangeWindowMode(1);
  SetKeepImagesOnModeChange(1);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_keepimages: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  snprintf(path, sizeof path, "%s/logo.png", media);
  int logo = LoadImageFile(path, 0);
  int piece = DeriveImage(0, 0, 140, 140, logo);
  int font = CreateFontToHandle(0, -1, NULL, 28, -1, -1, -1, -1, -1, -1, 0);
  if (logo == -1 || piece == -1 || font == -1) {
    fprintf(stderr, "example_keepimages: cannot load %s\n", path);
    EndEngine();
    return 1;
  }

  for (int frame = 0; PumpMessages() == 0; ++frame) {
    if (frame == 5) {
      /* The handles stay; the draw target and draw settings start again,
       * so the back screen is selected anew. */
      SetScreenMode(800, 600, 32, 0);
      SelectDrawScreen(TARGET_BACK);
    }
    int w, h, bits;
    GetScreenState(&w, &h, &bits);
    ClearScreen(NULL);
    DrawRect(0, 0, w, h, MakeColor(30, 40, 70), 1);
    DrawImage(20, 20, logo, 1);
    DrawImageStretched(20, 200, 20 + 280, 200 + 280, piece, 1);
    char text[64];
    snprintf(text, sizeof text, "%d x %d, %d bits: same handles", w, h, bits);
    DrawStringWithFont(20, 520, text, MakeColor(255, 255, 255), font, 0, 0);
    FlipScreen();
  }

  DeleteFontHandle(font);
  DeleteImage(piece);
  DeleteImage(logo);
  EndEngine();
  return 0;
}
