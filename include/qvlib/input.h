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

/* Every other key the keyboard table maps. Keys are named by where they
 * sit on a Japanese keyboard; on other layouts a letter or digit key is
 * the key that types that letter or digit. */
#define KEY_INPUT_A 0x1E            /**< A */
#define KEY_INPUT_B 0x30            /**< B */
#define KEY_INPUT_D 0x20            /**< D */
#define KEY_INPUT_E 0x12            /**< E */
#define KEY_INPUT_F 0x21            /**< F */
#define KEY_INPUT_G 0x22            /**< G */
#define KEY_INPUT_H 0x23            /**< H */
#define KEY_INPUT_I 0x17            /**< I */
#define KEY_INPUT_J 0x24            /**< J */
#define KEY_INPUT_K 0x25            /**< K */
#define KEY_INPUT_L 0x26            /**< L */
#define KEY_INPUT_M 0x32            /**< M */
#define KEY_INPUT_N 0x31            /**< N */
#define KEY_INPUT_O 0x18            /**< O */
#define KEY_INPUT_P 0x19            /**< P */
#define KEY_INPUT_Q 0x10            /**< Q */
#define KEY_INPUT_R 0x13            /**< R */
#define KEY_INPUT_S 0x1F            /**< S */
#define KEY_INPUT_T 0x14            /**< T */
#define KEY_INPUT_U 0x16            /**< U */
#define KEY_INPUT_V 0x2F            /**< V */
#define KEY_INPUT_W 0x11            /**< W */
#define KEY_INPUT_Y 0x15            /**< Y */
#define KEY_INPUT_0 0x0B            /**< 0 on the main keyboard */
#define KEY_INPUT_1 0x02            /**< 1 on the main keyboard */
#define KEY_INPUT_2 0x03            /**< 2 on the main keyboard */
#define KEY_INPUT_3 0x04            /**< 3 on the main keyboard */
#define KEY_INPUT_4 0x05            /**< 4 on the main keyboard */
#define KEY_INPUT_5 0x06            /**< 5 on the main keyboard */
#define KEY_INPUT_6 0x07            /**< 6 on the main keyboard */
#define KEY_INPUT_7 0x08            /**< 7 on the main keyboard */
#define KEY_INPUT_8 0x09            /**< 8 on the main keyboard */
#define KEY_INPUT_9 0x0A            /**< 9 on the main keyboard */
#define KEY_INPUT_MINUS 0x0C        /**< minus, right of 0 */
#define KEY_INPUT_CARET 0x90        /**< caret, right of minus */
#define KEY_INPUT_YEN 0x7D          /**< yen, right of caret */
#define KEY_INPUT_AT 0x91           /**< at sign, right of P */
#define KEY_INPUT_LBRACKET 0x1A     /**< left bracket, right of at sign */
#define KEY_INPUT_SEMICOLON 0x27    /**< semicolon, right of L */
#define KEY_INPUT_COLON 0x92        /**< colon, right of semicolon */
#define KEY_INPUT_RBRACKET 0x1B     /**< right bracket, right of colon */
#define KEY_INPUT_COMMA 0x33        /**< comma */
#define KEY_INPUT_PERIOD 0x34       /**< period */
#define KEY_INPUT_SLASH 0x35        /**< slash */
#define KEY_INPUT_BACKSLASH 0x2B    /**< backslash (ro), right of slash */
#define KEY_INPUT_BACKSPACE 0x0E    /**< Backspace */
#define KEY_INPUT_TAB 0x0F          /**< Tab */
#define KEY_INPUT_DELETE 0xD3       /**< Delete */
#define KEY_INPUT_INSERT 0xD2       /**< Insert */
#define KEY_INPUT_HOME 0xC7         /**< Home */
#define KEY_INPUT_END 0xCF          /**< End */
#define KEY_INPUT_PAGEUP 0xC9       /**< Page Up */
#define KEY_INPUT_PAGEDOWN 0xD1     /**< Page Down */
#define KEY_INPUT_CAPSLOCK 0x3A     /**< Caps Lock */
#define KEY_INPUT_SCROLLLOCK 0x46   /**< Scroll Lock */
#define KEY_INPUT_PAUSE 0xC5        /**< Pause */
#define KEY_INPUT_LSHIFT 0x2A       /**< left Shift */
#define KEY_INPUT_RSHIFT 0x36       /**< right Shift */
#define KEY_INPUT_LCTRL 0x1D        /**< left Ctrl */
#define KEY_INPUT_RCTRL 0x9D        /**< right Ctrl */
#define KEY_INPUT_LALT 0x38         /**< left Alt */
#define KEY_INPUT_RALT 0xB8         /**< right Alt */
#define KEY_INPUT_NUMPAD0 0x52      /**< 0 on the numeric keypad */
#define KEY_INPUT_NUMPAD1 0x4F      /**< 1 on the numeric keypad */
#define KEY_INPUT_NUMPAD2 0x50      /**< 2 on the numeric keypad */
#define KEY_INPUT_NUMPAD3 0x51      /**< 3 on the numeric keypad */
#define KEY_INPUT_NUMPAD4 0x4B      /**< 4 on the numeric keypad */
#define KEY_INPUT_NUMPAD5 0x4C      /**< 5 on the numeric keypad */
#define KEY_INPUT_NUMPAD6 0x4D      /**< 6 on the numeric keypad */
#define KEY_INPUT_NUMPAD7 0x47      /**< 7 on the numeric keypad */
#define KEY_INPUT_NUMPAD8 0x48      /**< 8 on the numeric keypad */
#define KEY_INPUT_NUMPAD9 0x49      /**< 9 on the numeric keypad */
#define KEY_INPUT_NUMPADSTAR 0x37   /**< star on the numeric keypad */
#define KEY_INPUT_NUMPADPLUS 0x4E   /**< plus on the numeric keypad */
#define KEY_INPUT_NUMPADMINUS 0x4A  /**< minus on the numeric keypad */
#define KEY_INPUT_NUMPADDOT 0x53    /**< dot on the numeric keypad */
#define KEY_INPUT_NUMPADSLASH 0xB5  /**< slash on the numeric keypad */
#define KEY_INPUT_F1 0x3B           /**< F1 */
#define KEY_INPUT_F2 0x3C           /**< F2 */
#define KEY_INPUT_F3 0x3D           /**< F3 */
#define KEY_INPUT_F4 0x3E           /**< F4 */
#define KEY_INPUT_F5 0x3F           /**< F5 */
#define KEY_INPUT_F6 0x40           /**< F6 */
#define KEY_INPUT_F7 0x41           /**< F7 */
#define KEY_INPUT_F8 0x42           /**< F8 */
#define KEY_INPUT_F9 0x43           /**< F9 */
#define KEY_INPUT_F10 0x44          /**< F10 */
#define KEY_INPUT_F11 0x57          /**< F11 */
#define KEY_INPUT_F12 0x58          /**< F12 */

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
 * that must not miss short taps read GetKeyPressCount (below), or the
 * typed characters. */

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

/* ---- Key presses that are never lost -------------------------------------- */

/** How often a key went down between the last two GetKeyboardStateAll
 * calls: every press counts, a tap shorter than a frame and taps made while
 * a long load kept the program from pumping too (they count at the next
 * frame). GetKeyboardStateAll is the frame's snapshot: call it once per
 * frame, after PumpMessages, then read the counts of that frame here.
 * Holding a key counts one press, however long the system repeats it.
 * @param keyCode a key code 0..255 (KEY_INPUT_*).
 * @return presses 0..255 (more count as 255); -1 for a code outside 0..255. */
int GetKeyPressCount(int keyCode);
/** How often a key came up between the last two GetKeyboardStateAll calls,
 * counted like GetKeyPressCount.
 * @param keyCode a key code 0..255 (KEY_INPUT_*).
 * @return releases 0..255; -1 for a code outside 0..255. */
int GetKeyReleaseCount(int keyCode);

/* ---- Mouse --------------------------------------------------------------- */

/* Bits of GetMouseButtons and the button numbers of TakeMouseClick. */
#define MOUSE_INPUT_LEFT 1          /**< left button */
#define MOUSE_INPUT_RIGHT 2         /**< right button */
#define MOUSE_INPUT_MIDDLE 4        /**< middle button (wheel press) */

/** Where the pointer is, in pixels of the draw surface: a 320 x 240 screen
 * shown doubled reads 0..319, a screen stretched onto a larger window reads
 * in screen pixels. Positions outside the window read outside the screen
 * (negative, or past the width and height) while a button is held.
 * @param x receives x; may be null. @param y receives y; may be null.
 * @return 0; -1 before StartEngine (both read 0). */
int GetMousePosition(int* x, int* y);
/** Which buttons are held, from the same per-frame snapshot as the keys.
 * @return MOUSE_INPUT_* bits; 0 before StartEngine. */
int GetMouseButtons(void);
/** Takes the wheel rotation since the last call, in notches.
 * @param vertical receives notches turned away from the user (positive) or
 *   towards the user (negative); may be null.
 * @param horizontal receives notches to the right (positive) or left; may be
 *   null. A part notch of a smooth wheel stays for the next call.
 * @return 0. */
int TakeMouseWheel(int* vertical, int* horizontal);
/** Takes the oldest click of the click log: every button press is logged
 * with where it happened (up to 32 between two reads; later ones are lost
 * until the log is read), so a click shorter than a frame is never missed.
 * @param button receives MOUSE_INPUT_LEFT, _RIGHT or _MIDDLE; may be null.
 * @param x receives x in draw-surface pixels; may be null.
 * @param y receives y; may be null.
 * @return 1 when a click was taken, 0 when the log is empty. */
int TakeMouseClick(int* button, int* x, int* y);
/** Shows or hides the pointer over the window. Windowed mode shows it and
 * full screen hides it when the mode is set (ChangeWindowMode); this call
 * changes that until the next mode change.
 * @param visible 1 shows, 0 hides.
 * @return 0; -1 when the window does not exist. */
int SetMouseCursorVisible(int visible);

/* ---- Typed text ---------------------------------------------------------- */

/* Typed characters wait in a buffer of 1024 bytes until read (further ones
 * are dropped while it is full). They are the characters the keyboard's own
 * layout types with its modifiers, in the API's encoding: code page 932
 * (a character it lacks arrives as '?'), or UTF-8 after
 * SetCharEncoding(CHAR_ENCODING_UTF8). Besides text the buffer holds
 * control codes: 8 Backspace, 9 Tab, 13 Enter, 27 Escape, Ctrl+letter
 * 1..26 (some are dropped), and for the editing keys 0x10 Delete,
 * 0x1D Left, 0x1C Right, 0x1E Up, 0x1F Down, 0x1A Home, 0x19 End,
 * 0x17 Page Up, 0x15 Page Down. */
/** Takes the oldest typed character.
 * @param buffer at least 5 bytes; receives the character (1 or 2 bytes in
 *   code page 932, 1 to 4 in UTF-8) and a terminating NUL.
 * @return the character's length in bytes; 0 when no whole character is
 *   waiting; -1 when buffer is null. */
int TakeTypedChar(char* buffer);
/** Reads the oldest typed character like TakeTypedChar but leaves it in the
 * buffer. @param buffer at least 5 bytes.
 * @return as TakeTypedChar. */
int PeekTypedChar(char* buffer);
/** Drops every typed character waiting to be read. @return 0. */
int ClearTypedChars(void);
/** The input method's composition: the text being composed before it is
 * committed (committed text arrives as typed characters). Empty while
 * nothing is composed, and while the input method is off (SetUseIme).
 * @param buffer receives as much of the text as fits, cut between
 *   characters, NUL-terminated; may be null to ask for the length.
 * @param bufferSize the buffer's size in bytes.
 * @param cursor receives the cursor position in characters from the start
 *   of the composition; may be null.
 * @return the whole composition's length in bytes, 0 when there is none. */
int GetImeComposition(char* buffer, int bufferSize, int* cursor);
/** How many conversion candidates the input method offers now.
 * @param selected receives the index of the highlighted candidate, -1 when
 *   there are none; may be null.
 * @return the number of candidates, 0 when no list is open. */
int GetImeCandidateCount(int* selected);
/** One conversion candidate.
 * @param index 0..GetImeCandidateCount()-1.
 * @param buffer receives as much of it as fits, NUL-terminated; may be null.
 * @param bufferSize the buffer's size in bytes.
 * @return the candidate's length in bytes; -1 for an index out of range. */
int GetImeCandidate(int index, char* buffer, int bufferSize);

#ifdef __cplusplus
}
#endif
#endif
