/* QvLib public API: input. Included by qvlib.h.
 * Keys are DirectInput key codes (KEY_INPUT_*), 0..255. */
#ifndef QVLIB_INPUT_H
#define QVLIB_INPUT_H
#ifdef __cplusplus
extern "C" {
#endif

#define KEY_INPUT_ESCAPE 0x01
#define KEY_INPUT_RETURN 0x1C
#define KEY_INPUT_SPACE 0x39
#define KEY_INPUT_Z 0x2C
#define KEY_INPUT_X 0x2D
#define KEY_INPUT_C 0x2E
#define KEY_INPUT_NUMPADENTER 0x9C
#define KEY_INPUT_UP 0xC8
#define KEY_INPUT_LEFT 0xCB
#define KEY_INPUT_RIGHT 0xCD
#define KEY_INPUT_DOWN 0xD0

/* Fills 256 bytes with 1 for every key code whose key is held, 0 otherwise.
 * Waits while the application is inactive. Returns 0. */
int GetKeyboardStateAll(unsigned char* keyStates);
/* 1 while the key with this code is held, else 0 (codes outside 0..255: 0). */
int IsKeyDown(int keyCode);

#ifdef __cplusplus
}
#endif
#endif
