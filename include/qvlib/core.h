/* QvLib public API: core. Included by qvlib.h.
 * Start-time settings (log switch, title, window mode) are made before
 * StartEngine; the program then calls PumpMessages once per frame until it
 * returns -1 (the window was closed) and ends with EndEngine. */
#ifndef QVLIB_CORE_H
#define QVLIB_CORE_H
#ifdef __cplusplus
extern "C" {
#endif

/* Starts the engine and opens its window. 0 on success or when already
 * started, -1 on failure (for example a second copy with the same title). */
int StartEngine(void);
/* Ends the engine; 0. Safe to call when not started. */
int EndEngine(void);
/* Dispatches window messages and runs the per-frame services. 0 normally,
 * -1 once the window is closed (on that call and every later one). While
 * the window is inactive or minimised it waits until it is active again. */
int PumpMessages(void);

/* 0 turns "Log.txt" off, anything else on (on by default). QV_LOG=1 in the
 * environment forces it on. */
int SetLogOutputEnabled(int enabled);
/* Window title (CP932, at most 255 bytes; longer titles are cut). The
 * title is also the window's identity: a second copy with the same title
 * refuses to start. */
int SetWindowTitleText(const char* title);
/* 1 windowed, 0 full-screen. */
int ChangeWindowMode(int windowed);

/* Milliseconds since an arbitrary start, never negative (-1 before start). */
int GetNowCount(void);
/* The engine's version text. */
const char* GetQvLibVersion(void);

#ifdef __cplusplus
}
#endif
#endif
