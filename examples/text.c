/* Text: the default font, font handles of each type, measuring to centre a
 * line, letter spacing, and both character encodings. Strings crossing the
 * API are code page 932 unless SetCharEncoding chooses UTF-8; this program
 * chooses UTF-8 (its source file is UTF-8) and switches back to CP932 for
 * one line to show the same text written as CP932 bytes.
 *
 * Usage: example_text */
#include <stdio.h>

#include "qvlib.h"

/* "日本語のテキスト" in CP932. */
static const char kJapaneseCp932[] =
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67";

int main(void) {
  SetCharEncoding(CHAR_ENCODING_UTF8);   /* before or after start */
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: text");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_text: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  /* Face null: the engine's default face. -1 picks a default for the rest. */
  int big = CreateFontToHandle(0, 0, NULL, 40, 8, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1, 0);
  int edged = CreateFontToHandle(0, 0, NULL, 28, -1, FONT_TYPE_ANTIALIAS_EDGE, -1, 2, 0, -1, 0);
  int plain = CreateFontToHandle(0, 0, NULL, 20, -1, FONT_TYPE_NORMAL, -1, -1, 0, -1, 0);
  if (big == -1 || edged == -1 || plain == -1) {
    fprintf(stderr, "example_text: no font could be made\n");
    EndEngine();
    return 1;
  }
  SetFontSpacing(4, plain);

  const unsigned int white = MakeColor(255, 255, 255), yellow = MakeColor(255, 220, 0);
  const char* title = "QvLib text";
  int titleWidth = GetTextWidth(title, big);

  while (PumpMessages() == 0) {
    ClearScreen(NULL);
    DrawRect(0, 0, 640, 70, MakeColor(20, 40, 90), 1);
    DrawStringWithFont((640 - titleWidth) / 2, 14, title, white, big, 0, 0);

    PrintText(20, 100, "PrintText draws with the default font (size 16).", white, 0);
    DrawStringWithFont(20, 140, "An outlined font", yellow, edged, MakeColor(200, 0, 0), 0);
    DrawStringWithFont(20, 200, "wide letter spacing", white, plain, 0, 0);
    DrawStringWithFont(20, 240, "UTF-8: 日本語のテキスト, Grüße", white, edged,
                       MakeColor(0, 0, 160), 0);
    SetCharEncoding(CHAR_ENCODING_CP932);
    DrawStringWithFont(20, 280, kJapaneseCp932, white, edged, MakeColor(0, 120, 0), 0);
    SetCharEncoding(CHAR_ENCODING_UTF8);

    /* Text follows the blend mode like any other drawing. */
    SetBlendMode(BLEND_ALPHA, 100);
    DrawStringWithFont(20, 320, "half transparent", white, big, 0, 0);
    SetBlendMode(BLEND_NONE, 0);

    char line[64];
    snprintf(line, sizeof line, "The title is %d pixels wide.", titleWidth);
    PrintText(20, 400, line, MakeColor(160, 255, 160), 0);
    FlipScreen();
  }

  DeleteFontHandle(plain);
  DeleteFontHandle(edged);
  DeleteFontHandle(big);
  EndEngine();
  return 0;
}
