// Keyboard state, joypads and typed characters: the engine-internal side.
// The public reads are GetKeyboardStateAll / IsKeyDown (qvlib/input.h).
#pragma once
#include <cstdint>

// ---- keyboard -------------------------------------------------------------
constexpr int KEY_STATE_COUNT = 256;
constexpr int PAD_MAX = 16;
constexpr int PAD_BUTTON_MAX = 32;

// One pair of the Windows virtual-key -> DirectInput key-code table.
struct VirtualKeyEntry {
  uint16_t virtualKey;   // 0xFFFF ends the table
  uint16_t dik;
  uint16_t extended;     // kept with the pair; the keyboard code does not read it
};
extern const VirtualKeyEntry VirtualKeyTable[];

struct InputRecord {
  void* xinputModule;
  void* xinputGetState;
  void* xinputSetState;
  int directInputOff;          // neither DirectInput 7 nor 8 usable
  int directInput8;
  int directInputOnVista;      // 0: keyboard from the Windows key state on Vista+
  intptr_t directInput;        // object; -1: started without it; 0: not started
  void* mouseDevice;
  void* keyboardDevice;
  void* keyboardEvent;
  int lastRefreshTime;
  uint8_t KeyStateBuffer[KEY_STATE_COUNT];   // bit 7 while held
  int mouseButtons[3];         // left, right, middle from the last Windows-state read
  int mouseButtonsValid;
  uint8_t refreshGuard;        // the refresh pumps messages, whose loop refreshes again
  int KeyToPadMap[PAD_MAX][PAD_BUTTON_MAX][2];
  int keyToPadMapSet;
};
extern InputRecord Input;

// Presses and releases between the last two snapshots (GetKeyboardStateAll),
// from the platform's running totals by virtual key.
struct KeyTransitionRecord {
  uint32_t pressTotals[KEY_STATE_COUNT];     // by virtual key, at the last snapshot
  uint32_t releaseTotals[KEY_STATE_COUNT];
  uint8_t pressed[KEY_STATE_COUNT];          // by key code, 255 at most
  uint8_t released[KEY_STATE_COUNT];
};
extern KeyTransitionRecord KeyTransitions;
// Takes the counts since the last call as the new frame's (counting 0: only
// sets the starting point).
void LatchKeyTransitions(int counting);

// Windows key state (256 bytes by virtual key) -> key states by DIK code.
void MapVirtualKeyState(const uint8_t* virtualKeys, uint8_t* keyStates);

int StartInput();
int EndInput();
int RefreshKeyboardState(int pumpFirst);
// After the application's activation changes: devices are acquired again.
int ReacquireInputDevices(int active);
int IsInputStarted();

// ---- mouse ------------------------------------------------------------------
// The pointer in client coordinates, as the last mouse message placed it.
struct MouseRecord {
  int x, y;
  int known;                   // 0 until the first mouse message
};
extern MouseRecord Mouse;
// PLAT_WM_MOUSEMOVE and the button messages; others are ignored.
void MouseInputOnMessage(unsigned message, intptr_t lParam);
void ResetMouseInput();

// ---- joypads --------------------------------------------------------------
struct JoypadRecord {
  int xinputIndex;             // 0..3, or -1 for any other pad
  void* device;
  void* sineEffect;
  void* constantEffect;
  void* event;
  char instanceName[260];
  char productName[260];
  int vibrationActive, vibrationStrength, vibrationApplied;
  int vibrationStart, vibrationTime;
  int deadZone;
  uint8_t state[80];
};
constexpr int PAD_SEEN_MAX = 32;
struct JoypadTable {
  int count;
  JoypadRecord pads[PAD_MAX];
  // Every device attached at the last detection, refused ones too: the
  // table is stale only when this set changes.
  int seen[PAD_SEEN_MAX];
  int seenCount;
};
extern JoypadTable Joypads;

int StartJoypads();
int ReleaseJoypads();
int GetJoypadCount();
// Activation change: pads are acquired again (becoming active also picks up
// pads plugged in or pulled out since the last detection).
int ReacquireJoypads(int active);
// Per frame: ends vibrations whose time has run out.
int UpdateJoypadVibration();
// After an activation change: the motors stop while the application is in
// the background and run again, for the time left, when it comes back.
int ApplyJoypadVibrationState();
// Sets the keyboard-to-pad defaults once per process.
void SetKeyToPadDefaults();

// ---- character input --------------------------------------------------------
constexpr int CHAR_BUFFER_SLOTS = 1025;   // one slot always stays free

struct CharInputBuffer {
  uint8_t slots[CHAR_BUFFER_SLOTS];
  int write;
  int read;
};
extern CharInputBuffer CharInput;

struct EditKeyEntry {
  uint8_t virtualKey;          // 0 ends the table
  uint8_t code;
};
extern const EditKeyEntry EditKeyTable[];

int PushCharCode(uint8_t code);
int ReadCharCode(uint8_t out[2], int take);
// One whole character in the API's encoding (UTF-8 mode: up to 4 bytes),
// NUL-terminated: its byte count, 0 when the ring holds none.
int ReadTypedChar(char out[5], int take);
void ClearCharInput();
int StartCharInput();
int EndCharInput();
int ProcessCharInput();
int DeleteAllKeyInputHandles();
// PLAT_WM_CHAR and the editing keys of PLAT_WM_KEYDOWN; other messages are ignored.
void CharInputOnMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

// ---- IME --------------------------------------------------------------------
constexpr int IME_STRING_BYTES = 1024;
constexpr int IME_CLAUSE_BYTES = 4096;
constexpr int IME_ATTR_BYTES = 1024;

struct ImeStateRecord {
  char composition[IME_STRING_BYTES];
  int cursor;                  // in characters
  uint8_t clause[IME_CLAUSE_BYTES];
  int clauseCount;
  uint8_t attr[IME_ATTR_BYTES];
  int attrLength;
  void* candidateList;
  int candidateSize;
  int composing;
  int openStatus;
  int useIme;
  int openStatusGuard;
  int activeKeyInput;
  // The text encoding the composition and the candidate list were read in
  // (PLAT_TEXT_*): a program that switches encodings reads them converted.
  int compositionCodePage;
  int candidateCodePage;
};
extern ImeStateRecord ImeState;

intptr_t ImeWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
