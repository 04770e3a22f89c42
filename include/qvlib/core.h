/** @file core.h
 *  QvLib public API: core. Included by qvlib.h.
 *
 *  Start-time settings (log switch, title, window mode, screen mode, renderer)
 *  are made before StartEngine; the program then calls PumpMessages once per
 *  frame until it returns -1 (the window was closed) and ends with EndEngine. */
#ifndef QVLIB_CORE_H
#define QVLIB_CORE_H
#ifdef __cplusplus
extern "C" {
#endif

/** Starts the engine and opens its window.
 *  Starts every subsystem in turn (files and archives, log, window, input,
 *  sound, graphics, fonts). When a step fails, whatever had started is ended
 *  again, the log says which step failed, and the engine stays stopped.
 *  Without a display the headless backend runs instead (see the guide).
 *  @return 0 on success or when already started; -1 on failure, for example
 *  a second copy of the program with the same window title, no window, or a
 *  24-bit colour depth. */
int StartEngine(void);
/** Ends the engine: frees every handle, closes the window and writes the
 *  list of memory blocks still allocated to the log. The engine may be
 *  started again afterwards.
 *  @return 0, also when the engine was not started. */
int EndEngine(void);
/** Processes window messages and runs the per-frame services (key refresh,
 *  music update, sound streaming, pending loader work). Call it once per
 *  frame. While the window is inactive or minimised it waits until the
 *  window is active again.
 *  @return 0 normally (also before StartEngine); -1 once the window has been
 *  closed, on that call and on every later one. */
int PumpMessages(void);

/** Turns the log file "Log.txt" (in the current folder) on or off. May be
 *  called at any time; call it before StartEngine to keep the start report
 *  out of the file. QV_LOG=1 in the environment forces the log on.
 *  @param enabled 0 turns the log off, any other value turns it on (the
 *  default).
 *  @return 0. */
int SetLogOutputEnabled(int enabled);
/** Sets the window title. The title is also the program's identity: a
 *  second copy with the same title refuses to start. Call before
 *  StartEngine to name the window from the start; after start it changes
 *  the caption at once.
 *  @param title the title in the engine's character encoding, at most 255
 *  bytes (longer titles are cut, never inside a double-byte character);
 *  null counts as "".
 *  @return 0. */
int SetWindowTitleText(const char* title);
/** Chooses windowed or full-screen mode (full screen is the default). Call
 *  before StartEngine; after start the screen mode is changed at once, which
 *  deletes every graphics and font handle and selects TARGET_FRONT unless
 *  SetKeepImagesOnModeChange(1) was called (see SetScreenMode).
 *  @param windowed 1 for a window, 0 for full screen.
 *  @return 0 on success; -1 when full screen is refused (no matching display
 *  mode) or the mode change fails. */
int ChangeWindowMode(int windowed);

/** Reads the millisecond clock (virtual time in headless runs). It wraps
 *  after about 24 days; compare differences, not absolute values.
 *  @return milliseconds since an arbitrary start, never negative; -1 before
 *  StartEngine. */
int GetNowCount(void);
/* ---- Delta time --------------------------------------------------------- */

/** Reads the microsecond clock, for the time a frame took: keep the value
 *  of the previous frame and move things by speed * (now - last) / 1e6.
 *  It is the clock GetNowCount derives from (virtual time in headless runs)
 *  and never goes backwards.
 *  @return microseconds since an arbitrary start; -1 before StartEngine
 *  (with a line in GetLastFailureText). */
long long GetNowMicroCount(void);

/** The engine's version.
 *  @return a static text such as "QvLib 0.2.0"; never null. */
const char* GetQvLibVersion(void);

/* ---- Why a call failed ---------------------------------------------------- */

/** The line the engine logged last, which is the reason when the call just
 *  made returned -1: every call that fails writes its reason as a log line
 *  before it returns, also while the log file is off and before
 *  StartEngine. Read it right after the failing call; a later call that
 *  logs something (a mode change, for example) replaces it. A failed
 *  StartEngine keeps its reason through the end steps it runs; a
 *  successful one empties the text.
 *  @return the line without time stamp and line end, in the API's encoding
 *  (code page 932, or UTF-8 after SetCharEncoding(CHAR_ENCODING_UTF8));
 *  "" when nothing was logged. The text stays valid until the same thread
 *  calls GetLastFailureText again; never null. */
const char* GetLastFailureText(void);

#ifdef __cplusplus
}
#endif
#endif
