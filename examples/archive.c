/* Loading from an archive: the program reads "assets/hello.txt" and
 * "assets/logo.png" by their plain paths. When the folder "assets" is
 * missing but "assets.QVA" (made with `qvpack assets`) lies beside it, the
 * same calls read from the archive; the program does not change.
 *
 * Usage: example_archive   (run in the folder that holds assets/ or assets.QVA) */
#include <stdio.h>
#include <string.h>

#include "qvlib.h"

int main(void) {
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: archive");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_archive: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  /* A file handle reads any file, plain or packed. */
  char text[256] = "(assets/hello.txt is missing)";
  int file = OpenFileToHandle("assets/hello.txt", 0);
  int size = -1;
  if (file != -1) {
    size = GetFileHandleSize(file);
    int got = ReadFileHandle(file, text, (int)sizeof text - 1);
    text[got > 0 ? got : 0] = '\0';
    char* end = strchr(text, '\n');
    if (end) *end = '\0';
    CloseFileHandle(file);
  }
  /* So does every loader. */
  int logo = LoadImageFile("assets/logo.png", 0);

  char sizeLine[64];
  snprintf(sizeLine, sizeof sizeLine, "hello.txt holds %d bytes", size);
  while (PumpMessages() == 0) {
    ClearScreen(NULL);
    if (logo != -1) DrawImage(110, 40, logo, 1);
    PrintText(20, 240, text, MakeColor(255, 255, 255), 0);
    PrintText(20, 270, sizeLine, MakeColor(180, 180, 255), 0);
    FlipScreen();
  }

  if (logo != -1) DeleteImage(logo);
  EndEngine();
  return 0;
}
