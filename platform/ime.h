// IME-shaped text composition service. The backend feeds it from its text
// events (SDL_TEXTEDITING / SDL_TEXTINPUT, or a test) and posts the IME
// window messages; the engine reads it back the way it would read an input
// method context. Strings read back are in the engine's text encoding
// (CP932 bytes, or UTF-8 in UTF-8 mode) at the time of the read.
#pragma once
#include <cstdint>

using PlatImeContext = void*;

// Which string PlatImmGetCompositionString reads (the GCS_ bit values).
constexpr unsigned PLAT_GCS_COMPATTR = 0x0010;
constexpr unsigned PLAT_GCS_COMPCLAUSE = 0x0020;
constexpr unsigned PLAT_GCS_CURSORPOS = 0x0080;
constexpr unsigned PLAT_GCS_COMPSTR = 0x0008;
constexpr unsigned PLAT_GCS_RESULTSTR = 0x0800;

PlatImeContext PlatImmGetContext(void* window);      // never null
int PlatImmReleaseContext(void* window, PlatImeContext context);
// Copies at most `bytes` bytes of the string (no terminator) and returns how
// many were copied; with bytes 0 returns the full size. GCS_CURSORPOS
// returns the cursor's byte position in that string. Negative: no such string.
long PlatImmGetCompositionString(PlatImeContext context, unsigned index, void* buf,
                                 unsigned bytes);
// Candidate list in the CANDIDATELIST layout; returns its size, 0 when none.
unsigned PlatImmGetCandidateList(PlatImeContext context, unsigned index, void* buf,
                                 unsigned bytes);
int PlatImmGetOpenStatus(PlatImeContext context);

// ---- feeding (backends and tests) ---------------------------------------------
// UTF-8 text to CP932 bytes; characters without a CP932 form become '?'.
// Returns the bytes written (out is not terminated); at most outMax.
int ImeUtf8ToCp932Chars(const char* utf8, unsigned char* out, int outMax);
// A composition in progress: UTF-8 text and the cursor in characters.
void PlatImeSetComposition(const char* utf8, int cursorChars);
// A finished string; the composition becomes empty. Finished strings queue
// up: GCS_RESULTSTR reads the oldest, which is gone once the context it was
// read through is released (one string per PLAT_WM_IME_COMPOSITION carrying it).
void PlatImeSetResult(const char* utf8);
void PlatImeSetOpenStatus(int open);
// Sets the candidate list: `count` UTF-8 strings, `selection` the chosen one.
void PlatImeSetCandidates(const char* const* utf8, int count, int selection);
void PlatImeReset();
