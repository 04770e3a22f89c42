// The engine-wide character encoding. The setting itself lives with the
// platform's text conversion, so every layer that meets a string (files,
// windows, the log, fonts) reads the same value.
#include "engine/core/log.h"
#include "platform/text.h"
#include "qvlib.h"

extern "C" int SetCharEncoding(int encoding) {
  if (PlatSetTextEncoding(encoding) != 0)
    return LogFormat("文字コード %d は選べません( 932 か 65001 です )", encoding);
  return 0;
}

extern "C" int GetCharEncoding(void) { return PlatTextEncoding(); }
