/* Typed text: a name-entry field. Characters come from the keyboard's own
 * layout (and the input method when it is on), one whole character at a
 * time; Backspace removes the last one, Enter accepts the name. While the
 * input method composes, the composition is drawn after the name with its
 * cursor, and the conversion candidates below it. The program works in
 * UTF-8 (its source is UTF-8), so any character the font has can be typed.
 *
 * Usage: example_typing
 * Keys: type a name, Backspace, Enter; F1 switches the input method on and
 * off; Escape quits. */
#include <stdio.h>
#include <string.h>

#include "qvlib.h"

#define NAME_BYTES 64

int main(void) {
  SetCharEncoding(CHAR_ENCODING_UTF8);
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: typing");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_typing: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  char name[NAME_BYTES] = "";
  char accepted[NAME_BYTES] = "";
  int ime = 0;
  const unsigned int white = MakeColor(255, 255, 255), grey = MakeColor(150, 150, 150);
  unsigned char keys[256];
  while (PumpMessages() == 0 && GetKeyboardStateAll(keys) == 0) {
    if (keys[KEY_INPUT_ESCAPE]) break;
    if (GetKeyPressCount(KEY_INPUT_F1) > 0) {
      ime = !ime;
      SetUseIme(ime);
    }
    if (GetKeyPressCount(KEY_INPUT_RETURN) > 0 && name[0]) {   /* Enter accepts */
      snprintf(accepted, sizeof accepted, "%s", name);
      name[0] = 0;
    }
    char c[5];
    while (TakeTypedChar(c) > 0) {
      size_t len = strlen(name);
      if (c[0] == 8) {                      /* Backspace: one whole character */
        while (len > 0 && ((unsigned char)name[len - 1] & 0xC0) == 0x80) name[--len] = 0;
        if (len > 0) name[--len] = 0;
      } else if ((unsigned char)c[0] >= 0x20 && len + strlen(c) < NAME_BYTES) {
        strcat(name, c);                    /* other control codes are ignored */
      }
    }

    ClearScreen(NULL);
    DrawRect(0, 0, 640, 480, MakeColor(24, 24, 32), 1);
    PrintText(40, 60, "Your name:", white, 0);
    DrawRect(40, 90, 600, 126, MakeColor(250, 250, 240), 1);
    PrintText(50, 100, name, MakeColor(0, 0, 0), 0);
    int x = 50 + GetTextWidth(name, -1);

    /* The composition, underlined, with its cursor. */
    char composition[256];
    int cursor = 0;
    if (GetImeComposition(composition, sizeof composition, &cursor) > 0) {
      PrintText(x, 100, composition, MakeColor(0, 0, 160), 0);
      DrawLineSeg(x, 118, x + GetTextWidth(composition, -1), 118, MakeColor(0, 0, 160), 1);
      int selected = -1;
      const int count = GetImeCandidateCount(&selected);
      for (int i = 0; i < count && i < 9; ++i) {
        char candidate[128];
        GetImeCandidate(i, candidate, sizeof candidate);
        PrintText(x, 140 + i * 20, candidate, i == selected ? MakeColor(255, 200, 0) : white, 0);
      }
    } else {
      DrawRect(x, 96, x + 2, 120, MakeColor(0, 0, 0), 1);   /* the caret */
    }
    if (accepted[0]) {
      char line[96];
      snprintf(line, sizeof line, "Hello, %s!", accepted);
      PrintText(40, 340, line, MakeColor(255, 200, 0), 0);
    }
    PrintText(40, 420, ime ? "F1: input method on" : "F1: input method off", grey, 0);
    FlipScreen();
  }

  EndEngine();
  return 0;
}
