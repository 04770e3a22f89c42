/* Keyboard and pads: a square moved through pad 0, which answers to a
 * plugged-in pad and to the keys mapped onto it (the arrows, Z, X, ... by
 * default), and a panel that lights the keys being held, read both ways the
 * engine offers (all 256 states at once, or one key at a time).
 *
 * Usage: example_input
 * Keys: arrows (or the pad) move, Z (pad button 1) grows the square, Escape
 * quits. */
#include <stdio.h>

#include "qvlib.h"

struct KeyCap {
  int code, x, y;
  const char* label;
};

static const struct KeyCap kCaps[] = {
    {KEY_INPUT_UP, 520, 330, "^"},    {KEY_INPUT_LEFT, 470, 380, "<"},
    {KEY_INPUT_DOWN, 520, 380, "v"},  {KEY_INPUT_RIGHT, 570, 380, ">"},
    {KEY_INPUT_Z, 370, 380, "Z"},     {KEY_INPUT_X, 420, 380, "X"},
    {KEY_INPUT_ESCAPE, 370, 330, "Esc"},
};

int main(void) {
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: input");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_input: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  unsigned char keys[256];
  int x = 100, y = 100;
  /* PumpMessages refreshes the key states; read them after it. */
  while (PumpMessages() == 0 && GetKeyboardStateAll(keys) == 0) {
    if (keys[KEY_INPUT_ESCAPE]) break;
    int pad = GetJoypadInputState(0);
    if ((pad & PAD_INPUT_LEFT) && x > 0) x -= 4;
    if ((pad & PAD_INPUT_RIGHT) && x < 580) x += 4;
    if ((pad & PAD_INPUT_UP) && y > 0) y -= 4;
    if ((pad & PAD_INPUT_DOWN) && y < 260) y += 4;
    int size = (pad & PAD_INPUT_1) ? 60 : 40;

    ClearScreen(NULL);
    DrawRect(0, 0, 640, 320, MakeColor(10, 30, 10), 1);
    DrawRect(x, y, x + size, y + size, MakeColor(80, 220, 120), 1);

    for (size_t i = 0; i < sizeof kCaps / sizeof kCaps[0]; ++i) {
      const struct KeyCap* k = &kCaps[i];
      int held = IsKeyDown(k->code);
      DrawRect(k->x, k->y, k->x + 44, k->y + 44,
               held ? MakeColor(255, 200, 0) : MakeColor(70, 70, 70), 1);
      PrintText(k->x + 6, k->y + 14, k->label, held ? MakeColor(0, 0, 0) : MakeColor(255, 255, 255),
                0);
    }
    char line[64];
    snprintf(line, sizeof line, "square at %d, %d", x, y);
    PrintText(20, 340, line, MakeColor(255, 255, 255), 0);
    snprintf(line, sizeof line, "pads found: %d", GetJoypadNum());
    PrintText(20, 370, line, MakeColor(255, 255, 255), 0);
    /* Pad 0's bits: the four directions, then buttons 1.. */
    for (int bit = 0; bit < 8; ++bit)
      DrawRect(20 + bit * 20, 400, 36 + bit * 20, 416,
               (pad >> bit) & 1 ? MakeColor(255, 200, 0) : MakeColor(70, 70, 70), 1);
    FlipScreen();
  }

  EndEngine();
  return 0;
}
