/** @file input.h
 *  QvLib public API: input. Included by qvlib.h.
 *  Keys are DirectInput key codes (KEY_INPUT_*), 0..255. Keys and pads are
 *  read from a started engine. */
#ifndef QVLIB_INPUT_H
#define QVLIB_INPUT_H
#ifdef __cplusplus
extern "C" {
#endif

#define KEY_INPUT_ESCAPE 0x01       /**< Escape */
#define KEY_INPUT_RETURN 0x1C       /**< Return (main keyboard) */
#define KEY_INPUT_SPACE 0x39        /**< space bar */
#define KEY_INPUT_Z 0x2C            /**< Z */
#define KEY_INPUT_X 0x2D            /**< X */
#define KEY_INPUT_C 0x2E            /**< C */
#define KEY_INPUT_NUMPADENTER 0x9C  /**< Enter on the numeric keypad */
#define KEY_INPUT_UP 0xC8           /**< cursor up */
#define KEY_INPUT_LEFT 0xCB         /**< cursor left */
#define KEY_INPUT_RIGHT 0xCD        /**< cursor right */
#define KEY_INPUT_DOWN 0xD0         /**< cursor down */

/* Bits of GetJoypadInputState: the four directions, then one bit per
 * button (pad button 0 is bit 4). The keyboard-to-pad map uses the same
 * numbering: map button 0 is down, 1 left, 2 right, 3 up, 4.. the buttons. */
#define PAD_INPUT_DOWN 0x00000001   /**< down */
#define PAD_INPUT_LEFT 0x00000002   /**< left */
#define PAD_INPUT_RIGHT 0x00000004  /**< right */
#define PAD_INPUT_UP 0x00000008     /**< up */
#define PAD_INPUT_1 0x00000010      /**< pad button 0 */
#define PAD_INPUT_2 0x00000020      /**< pad button 1 */
#define PAD_INPUT_3 0x00000040      /**< pad button 2 */
#define PAD_INPUT_4 0x00000080      /**< pad button 3 */
#define PAD_INPUT_5 0x00000100      /**< pad button 4 */
#define PAD_INPUT_6 0x00000200      /**< pad button 5 */
#define PAD_INPUT_7 0x00000400      /**< pad button 6 */
#define PAD_INPUT_8 0x00000800      /**< pad button 7 */
#define PAD_INPUT_9 0x00001000      /**< pad button 8 */
#define PAD_INPUT_10 0x00002000     /**< pad button 9 */

/* One pad's state. Axes run -1000..1000 (Y grows downward) with the dead
 * zone around the centre reading 0; a game pad's Z and Rz are its left and
 * right triggers, 0..1000. POV: hundredths of a degree clockwise from up,
 * 0xFFFFFFFF when centred or absent. Buttons: 128 while held, else 0; a
 * game pad's are A, B, X, Y, LB, RB, Back, Start, left stick, right stick,
 * Guide, and its direction pad is POV[0]. */
/** One pad's state, as GetJoypadState reads it. */
typedef struct JOYPAD_STATE {
  int X,  /**< stick X, -1000 (left) .. 1000 (right) */
      Y,  /**< stick Y, -1000 (up) .. 1000 (down) */
      Z;  /**< Z axis; a game pad's left trigger, 0..1000 */
  int Rx, /**< rotation X; a game pad's right stick X */
      Ry, /**< rotation Y; a game pad's right stick Y */
      Rz; /**< rotation Z; a game pad's right trigger, 0..1000 */
  unsigned int POV[4];       /**< hat directions in hundredths of a degree, 0xFFFFFFFF centred */
  unsigned char Buttons[32]; /**< 128 while held, else 0 */
} JOYPAD_STATE;

/* The key state is a snapshot taken once per frame (by PumpMessages and by
 * these reads, at most once a millisecond), not a queue of key events: a key
 * pressed and released between two reads is never seen as held. Programs
 * that must not miss short taps read the typed characters, or ask the
 * player to hold keys. */

/** Reads which keys are held.
 * @param keyStates 256 bytes; entry i becomes 1 while the key with code i is
 *   held, 0 otherwise. A tap that starts and ends between two calls is missed.
 * Waits while the application is inactive.
 * @return 0 on success, -1 when keyStates is null. */
int GetKeyboardStateAll(unsigned char* keyStates);
/** Whether one key is held, from the same per-frame snapshot as
 * GetKeyboardStateAll (a tap between two reads is missed).
 * @param keyCode a key code 0..255 (KEY_INPUT_*).
 * @return 1 while the key is held, else 0 (codes outside 0..255: 0). */
int IsKeyDown(int keyCode);

/** How many pads were found when input started (or at the last detection:
 * becoming active again, RedetectJoypads). Game pads come first.
 * @return the number of pads, 0..16. */
int GetJoypadNum(void);
/** Reads one pad.
 * @param pad 0..GetJoypadNum()-1.
 * @param state filled with the pad's state; a released, centred state when
 *   the call fails.
 * @return 0 on success, -1 for a bad pad number, a null state, or a pad that
 *   was unplugged (it stays in the table until the next detection). */
int GetJoypadState(int pad, JOYPAD_STATE* state);
/** The pad and the keyboard keys mapped to it (SetJoypadKeyMap), combined.
 * The first pad answers to the arrows / numeric pad, Z X C A S D Q W,
 * Escape and Space by default.
 * @param pad 0..15; keys are mapped even for a pad that is not plugged in.
 * @return PAD_INPUT_* bits; 0 for a pad number outside 0..15. */
int GetJoypadInputState(int pad);
/** Maps up to two keys onto a pad button (-1: none).
 * @param pad 0..15. @param button 0..31 (0 down, 1 left, 2 right, 3 up, 4.. buttons).
 * @param key1 key code 0..255 or -1. @param key2 key code 0..255 or -1.
 * @return 0 on success, -1 on a value out of range. */
int SetJoypadKeyMap(int pad, int button, int key1, int key2);
/** Starts vibrating a pad that has motors.
 * @param pad 0..GetJoypadNum()-1. @param power 0..1000 (0 stops).
 * @param milliseconds how long; -1 until StopJoypadVibration.
 * Vibration pauses while the application is inactive.
 * @return 0 on success, -1 for a bad pad or power, or a pad that cannot vibrate. */
int StartJoypadVibration(int pad, int power, int milliseconds);
/** Stops a pad's vibration. @param pad 0..GetJoypadNum()-1.
 * @return 0 on success, -1 for a bad pad number. */
int StopJoypadVibration(int pad);
/** Detects the pads again, picking up pads plugged in or pulled out since
 * input started. Pad numbers may change.
 * @return the number of pads, or -1 when input is not started or runs
 *   without pad support. */
int RedetectJoypads(void);

/** Switches the input method (and the system's text input) on or off for
 * the game window. It is off unless the program turns it on; typed
 * characters reach the character buffer either way.
 * @param use 1 on, 0 off. Works before and after StartEngine.
 * @return 0. */
int SetUseIme(int use);

#ifdef __cplusplus
}
#endif
#endif
