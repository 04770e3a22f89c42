// The engine-wide character encoding. The setting itself lives with the
// platform's text conversion, so every layer that meets a string (files,
// windows, the log, fonts) reads the same value.
#include "platform/text.h"
#include "qvlib.h"

extern "C" int SetCharEncoding(int encoding) { return PlatSetTextEncoding(encoding); }

extern "C" int GetCharEncoding(void) { return PlatTextEncoding(); }
