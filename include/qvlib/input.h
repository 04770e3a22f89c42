/** @file input.h
 *  QvLib public API: input. Included by qvlib.h.
 *  Keys are DirectInput key codes (KEY_INPUT_*), 0..255. Key states are
 *  refreshed by PumpMessages; they need a started engine. */
#ifndef QVLIB_INPUT_H
#define QVLIB_INPUT_H
#ifdef __cplusplus
extern "C" {
#endif

#define KEY_INPUT_ESCAPE 0x01      /**< Escape */
#define KEY_INPUT_RETURN 0x1C      /**< Return (main keyboard) */
#define KEY_INPUT_SPACE 0x39       /**< space bar */
#define KEY_INPUT_Z 0x2C           /**< Z */
#define KEY_INPUT_X 0x2D           /**< X */
#define KEY_INPUT_C 0x2E           /**< C */
#define KEY_INPUT_NUMPADENTER 0x9C /**< Enter on the numeric keypad */
#define KEY_INPUT_UP 0xC8          /**< cursor up */
#define KEY_INPUT_LEFT 0xCB        /**< cursor left */
#define KEY_INPUT_RIGHT 0xCD       /**< cursor right */
#define KEY_INPUT_DOWN 0xD0        /**< cursor down */

/** Reads the state of every key at once. Waits while the application is
 *  inactive.
 *  @param keyStates a 256-byte buffer; byte k becomes 1 while the key with
 *  code k is held, 0 otherwise.
 *  @return 0 on success, -1 for a null buffer. */
int GetKeyboardStateAll(unsigned char* keyStates);
/** Tells whether one key is held.
 *  @param keyCode a KEY_INPUT_* code.
 *  @return 1 while the key is held, else 0 (also for codes outside 0..255). */
int IsKeyDown(int keyCode);

#ifdef __cplusplus
}
#endif
#endif
