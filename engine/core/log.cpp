// The engine log. The file is opened, appended to and closed on every write,
// so it is complete up to the last line even if the process dies.
#include "engine/core/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/core/sysdll.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {
struct LogRecord {
  int disabled;
  char folder[260];
  char fileName[256];
  int startTime;
  int indent;
  int lineOpen;
};
LogRecord g_log = {0, "", "Log.txt", 0, 0, 0};

// QV_LOG=1 turns the log on whatever the program asked, for diagnosing a
// program that switched it off.
bool Forced() {
  const char* v = std::getenv("QV_LOG");
  return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "stderr") == 0);
}
bool Enabled() { return !g_log.disabled || Forced(); }

// The second channel: every piece of the file also goes to stderr, in
// UTF-8 for the terminal, when QV_LOG=stderr or a debugger is attached.
// QV_LOG=stderr also forces the log on, as QV_LOG=1 does.
bool MirrorToStderr() {
  static const bool debugger = PlatDebuggerAttached() != 0;   // attaching later is not noticed
  const char* v = std::getenv("QV_LOG");
  return debugger || (v && std::strcmp(v, "stderr") == 0);
}

std::string LogPath() {
  std::string path = g_log.folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += g_log.fileName;
  return path;
}

// One piece of the log: to the file when it is open, to stderr when mirrored.
struct LogSink {
  PlatHandle file = PLAT_INVALID_HANDLE;
  bool mirror = false;
  void Write(const char* bytes, size_t n) const {
    if (!n) return;
    uint32_t done = 0;
    if (file != PLAT_INVALID_HANDLE) PlatWriteFile(file, bytes, static_cast<uint32_t>(n), &done);
    if (mirror) {
      std::string utf8 = PlatCp932ToUtf8(std::string(bytes, n).c_str());
      std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    }
  }
};

// The last line the engine wrote, kept in memory whether or not the log
// goes anywhere, so a program can show why a call failed. Kept in UTF-8 and
// converted when read, so a later SetCharEncoding does not garble it.
struct LastLineRecord {
  std::mutex lock;
  std::string open;       // the line being written in pieces
  std::string done;       // the last finished line
  int held = 0;           // >0: lines are not remembered (the end sequence)
};
LastLineRecord& LastLine() {
  static LastLineRecord* r = new LastLineRecord;   // outlives static destructors
  return *r;
}
constexpr size_t kLastLineBytes = 1023;

// Appends UTF-8 text to the line, never cutting a character in two.
void AppendBounded(std::string& line, const char* text, size_t n) {
  size_t room = line.size() < kLastLineBytes ? kLastLineBytes - line.size() : 0;
  if (n > room) {
    n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  }
  line.append(text, n);
}

void RememberLine(const char* text, size_t length) {
  // The engine's own texts are UTF-8; a caller's part (a file name) is in
  // the API's encoding.
  const std::string utf8 =
      PlatTextIsUtf8() ? std::string(text, length) : PlatCp932ToUtf8(PlatMixedToCp932(text, length).c_str());
  LastLineRecord& r = LastLine();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.held > 0) return;
  size_t start = 0;
  for (;;) {
    const size_t end = utf8.find('\n', start);
    const size_t stop = end == std::string::npos ? utf8.size() : end;
    size_t n = stop - start;
    if (n > 0 && utf8[start + n - 1] == '\r') n--;
    AppendBounded(r.open, utf8.data() + start, n);
    if (end == std::string::npos) break;
    // A line of nothing but spaces says nothing: the previous line stands.
    if (r.open.find_first_not_of(' ') != std::string::npos) r.done.swap(r.open);
    r.open.clear();
    start = end + 1;
  }
}

// Bare line feeds double at most, so a text of up to this many bytes
// converts in the stack buffer; longer ones take a block from the allocator.
constexpr size_t kStackTextBytes = 255;
}  // namespace

int SetLogOutputEnabledInternal(int enabled) {
  g_log.disabled = enabled ? 0 : 1;
  return 0;
}

extern "C" int SetLogOutputEnabled(int enabled) { return SetLogOutputEnabledInternal(enabled); }

int SetLogFolder(const char* folder) {
  if (!folder) folder = "";
  size_t n = std::strlen(folder);
  if (n >= sizeof(g_log.folder)) n = sizeof(g_log.folder) - 1;
  // Never leave half of a double-byte character at the cut.
  size_t i = 0;
  while (i < n) i += PlatIsTextLeadByte(static_cast<unsigned char>(folder[i])) ? 2 : 1;
  if (i > n) n = i - 2;
  std::memcpy(g_log.folder, folder, n);
  g_log.folder[n] = 0;
  return 0;
}

const char* GetLogFolder() { return g_log.folder; }
int GetLogIndent() { return g_log.indent; }
bool LogIsWritten() { return Enabled() && (g_log.folder[0] || MirrorToStderr()); }

int StartLog() {
  if (Enabled() && g_log.folder[0]) {
    std::string path = LogPath();
    PlatDeleteFile(path.c_str());
    PlatHandle f = PlatCreateFile(path.c_str(), PLAT_GENERIC_WRITE, 0, PLAT_CREATE_NEW, PLAT_FILE_ATTRIBUTE_NORMAL);
    if (f != PLAT_INVALID_HANDLE) PlatCloseHandle(f);
  }
  g_log.indent = 0;
  g_log.lineOpen = 0;
  g_log.startTime = ReadMillisecondClock();
  return 0;
}

int LogWrite(const char* text) {
  if (!text) return -1;
  if (*text) RememberLine(text, std::strlen(text));
  if (!IsSystemDllLoaded(SYSDLL_WINMM)) return -1;
  if (!LogIsWritten()) return -1;   // no conversion for a log that goes nowhere
  size_t length = std::strlen(text);
  if (length == 0) return -1;
  // The engine's own lines are UTF-8 and callers' texts are in the engine's
  // encoding: the file is written wholly in that encoding.
  std::string cp = PlatTextIsUtf8() ? std::string(text, length) : PlatMixedToCp932(text, length);
  // Bare line feeds become CR LF; converting stops at the first line feed
  // that already has its carriage return, the rest is taken as it is.
  size_t bufSize = cp.size() * 2 + 1;
  char small[kStackTextBytes * 2 + 1];
  char* buf = cp.size() <= kStackTextBytes ? small : static_cast<char*>(TaggedAlloc(bufSize, "", 0));
  if (!buf) return -1;
  size_t o = 0, i = 0;
  for (; i < cp.size(); i++) {
    if (cp[i] == '\n') {
      if (i > 0 && cp[i - 1] == '\r') break;
      buf[o++] = '\r';
    }
    buf[o++] = cp[i];
  }
  for (; i < cp.size(); i++) buf[o++] = cp[i];
  buf[o] = 0;

  LogSink sink;
  sink.mirror = MirrorToStderr();
  if (g_log.folder[0]) {
    std::string path = LogPath();
    sink.file = PlatCreateFile(path.c_str(), PLAT_GENERIC_WRITE, 0, PLAT_OPEN_ALWAYS, PLAT_FILE_ATTRIBUTE_NORMAL);
    if (sink.file != PLAT_INVALID_HANDLE) PlatSetFilePointer(sink.file, 0, PLAT_FILE_END);
  }
  if (sink.file != PLAT_INVALID_HANDLE || sink.mirror) {
    if (!g_log.lineOpen) {
      char stamp[32];
      int n = std::snprintf(stamp, sizeof(stamp), "%d:", ReadMillisecondClock() - g_log.startTime);
      sink.Write(stamp, static_cast<size_t>(n));
      for (int t = 0; t < g_log.indent; t++) sink.Write("\t", 1);
    }
    sink.Write(buf, o);
    g_log.lineOpen = text[length - 1] != '\n' ? 1 : 0;
  }
  if (sink.file != PLAT_INVALID_HANDLE) PlatCloseHandle(sink.file);
  if (sink.mirror) std::fflush(stderr);
  if (buf != small) TaggedFree(buf);
  return -1;
}

int LogFormatV(const char* format, va_list args) {
  char buf[1024];
  if (!format) return -1;
  int n = std::vsnprintf(buf, sizeof(buf) - 1, format, args);
  if (n < 0) return -1;
  size_t len = std::strlen(buf);
  buf[len] = '\n';
  buf[len + 1] = 0;
  return LogWrite(buf);
}

int LogFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormatV(format, args);
  va_end(args);
  return -1;
}

int LogWriteWide(const char16_t* text) {
  if (!text) return -1;
  char buf[1024];
  if (PlatWideToMultiByte(932, text, buf, sizeof(buf)) == 0 && buf[0] == 0) return -1;
  return LogWrite(buf);
}

int LogIndentIn() {
  g_log.indent++;
  return 0;
}

int LogIndentOut() {
  if (g_log.indent > 0) g_log.indent--;
  return 0;
}

void HoldLastLogLine(int hold) {
  LastLineRecord& r = LastLine();
  std::lock_guard<std::mutex> guard(r.lock);
  r.held += hold ? 1 : -1;
  if (r.held < 0) r.held = 0;
}

void ForgetLastLogLine() {
  LastLineRecord& r = LastLine();
  std::lock_guard<std::mutex> guard(r.lock);
  r.open.clear();
  r.done.clear();
}

std::string LastLogLineUtf8() {
  LastLineRecord& r = LastLine();
  std::lock_guard<std::mutex> guard(r.lock);
  // A line still open is newer than the last finished one.
  return r.open.find_first_not_of(' ') != std::string::npos ? r.open : r.done;
}

int LogNotStarted(const char* call) {
  return LogFormat("%s: ＱＶライブラリの初期化が済んでいないため使えません", call);
}

extern "C" const char* GetLastFailureText(void) {
  // Each thread reads its own copy: another thread's failure cannot change
  // the text under a caller that is printing it.
  static thread_local std::string text;
  text = PlatUtf8ToText(LastLogLineUtf8().c_str());
  return text.c_str();
}
