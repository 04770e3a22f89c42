/* Why did it fail? Every call that returns -1 says why in a line of the
 * log, and GetLastFailureText gives that line to the program, also with
 * the log file off. This program makes a few calls fail on purpose and
 * shows each reason on the screen (in UTF-8, the encoding it chose). A
 * missing file is reported the same way, with the file's full path.
 *
 * Usage: example_failure
 * Keys: Escape quits. */
#include <stdio.h>
#include <string.h>

#include "qvlib.h"

#define LINES 5

int main(void) {
  SetCharEncoding(CHAR_ENCODING_UTF8);
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: failure");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    /* The reason a start fails is kept too. */
    fprintf(stderr, "example_failure: the engine did not start: %s\n", GetLastFailureText());
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  const char* what[LINES] = {"TakeTypedChar(NULL)", "SetScreenMode(640, 480, 24, 60)",
                             "SetBlendMode(99, 255)", "DrawImage with a deleted image",
                             "GetKeyPressCount(300)"};
  char why[LINES][256];
  int results[LINES];
  results[0] = TakeTypedChar(NULL);
  snprintf(why[0], sizeof why[0], "%s", GetLastFailureText());
  results[1] = SetScreenMode(640, 480, 24, 60);
  snprintf(why[1], sizeof why[1], "%s", GetLastFailureText());
  results[2] = SetBlendMode(99, 255);
  snprintf(why[2], sizeof why[2], "%s", GetLastFailureText());
  int image = MakeDrawableImage(16, 16, 0);
  DeleteImage(image);
  results[3] = DrawImage(0, 0, image, 0);
  snprintf(why[3], sizeof why[3], "%s", GetLastFailureText());
  results[4] = GetKeyPressCount(300);
  snprintf(why[4], sizeof why[4], "%s", GetLastFailureText());

  unsigned char keys[256];
  while (PumpMessages() == 0 && GetKeyboardStateAll(keys) == 0) {
    if (keys[KEY_INPUT_ESCAPE]) break;
    ClearScreen(NULL);
    DrawRect(0, 0, 640, 480, MakeColor(30, 20, 20), 1);
    for (int i = 0; i < LINES; ++i) {
      char line[320];
      snprintf(line, sizeof line, "%s returned %d", what[i], results[i]);
      PrintText(20, 30 + i * 84, line, MakeColor(255, 200, 0), 0);
      /* Long reasons wrap at about 70 bytes, between UTF-8 characters. */
      const char* p = why[i];
      for (int row = 0; *p && row < 3; ++row) {
        size_t n = strlen(p);
        if (n > 70) {
          n = 70;
          while (n > 0 && ((unsigned char)p[n] & 0xC0) == 0x80) n--;
        }
        char part[80];
        memcpy(part, p, n);
        part[n] = 0;
        PrintText(40, 52 + i * 84 + row * 18, part, MakeColor(255, 255, 255), 0);
        p += n;
      }
    }
    FlipScreen();
  }

  EndEngine();
  return 0;
}
