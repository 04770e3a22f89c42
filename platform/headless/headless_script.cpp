// The headless input script and the per-presentation hook: frame-numbered
// and timed events drive the in-memory window; environment settings choose
// which presentations are dumped and when the run is stopped.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/gpu.h"
#include "platform/headless/headless_backend.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {
// One run's state, guarded by g_lock and reached through S(). HeadlessResetSession resets it at
// each window creation.
struct Session {
  std::vector<HeadlessEvent> events;
  // Runs parallel to events, with the same size and order. Only timed events (frame -1) are marked
  // here, each once.
  std::vector<char> timedDone;       // per event: a timed event already applied
  // Presentations made since the last reset. The events of frame presentCount have already been
  // applied.
  int presentCount = 0;
  // The QV_FRAME_EVERY, QV_MAX_FRAMES and QV_MAX_SECONDS settings. 0 turns each one off.
  int frameEvery = 0;
  int maxFrames = 0;
  double maxSeconds = 0;
  // Set once the limit close has been posted, so the limits send the window only one
  // PLAT_WM_CLOSE.
  int limitClosed = 0;
  std::string frameDir;
  std::string overrideScript;
  // Kept apart from overrideScript so that an empty override (no events) differs from no override,
  // which reads QV_INPUT_SCRIPT.
  int hasOverride = 0;
  // The window the script posts to, or 0. With no window, events only change key state and the
  // pointer position.
  PlatWindow window = 0;
  int pointerX = 0, pointerY = 0;    // client coordinates
};
// Recursive because the locked entry points nest: HeadlessOnPresent and HeadlessWindowCreated call
// functions that take the lock again.
std::recursive_mutex g_lock;
Session& S() {
  // Allocated once and never freed, so it outlives static destruction.
  static Session* s = new Session;
  return *s;
}

std::string ReadFile(const char* path) {
  std::string text;
  FILE* f = std::fopen(path, "rb");
  if (!f) return text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0 && text.size() < (16u << 20)) text.append(buf, n);
  std::fclose(f);
  return text;
}

int EnvInt(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return 0;
  long n = std::strtol(v, nullptr, 10);
  // A missing, empty, zero, negative or overflowing value gives 0, which callers read as off.
  // strtol takes the leading digits, so "30fps" gives 30.
  return n > 0 && n < 0x7fffffff ? static_cast<int>(n) : 0;
}

// Packs a point the way a Windows mouse lParam does: x in the low 16 bits and y in the high 16,
// each in two's complement. For example, (-1, 2) gives 0x0002FFFF. The uint32_t step keeps the
// result non-negative in a 64-bit intptr_t.
intptr_t PackPoint(int x, int y) {
  return static_cast<intptr_t>(static_cast<uint32_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
}

// Keys and mouse buttons update PlatSetVirtualKeyState even with no window. The rest only post or
// queue the message a Windows window would receive.
void Apply(const HeadlessEvent& e) {
  PlatWindow w = S().window;
  switch (e.kind) {
    case HEV_DOWN:
    case HEV_UP:
      PlatSetVirtualKeyState(e.vk, e.kind == HEV_DOWN);
      if (w) {
        // The keystroke lParam as on Windows: repeat count 1, and for a release the previous-state
        // bit (30) and transition bit (31) are set.
        uintptr_t lParam = e.kind == HEV_DOWN ? 1u : (1u | (1u << 30) | (1u << 31));
        PlatPostMessage(w, e.kind == HEV_DOWN ? PLAT_WM_KEYDOWN : PLAT_WM_KEYUP, static_cast<uintptr_t>(e.vk),
                        static_cast<intptr_t>(lParam));
      }
      break;
    case HEV_CLOSE:
      if (w) PlatPostMessage(w, PLAT_WM_CLOSE, 0, 0);
      break;
    // Activation and size changes arrive as sent messages, as on Windows.
    case HEV_DEACTIVATE:
      if (w) {
        PlatQueueSentMessage(w, PLAT_WM_ACTIVATE, PLAT_WA_INACTIVE, 0);
        PlatQueueSentMessage(w, PLAT_WM_ACTIVATEAPP, 0, 0);
      }
      break;
    case HEV_ACTIVATE:
      if (w) {
        PlatQueueSentMessage(w, PLAT_WM_ACTIVATEAPP, 1, 0);
        PlatQueueSentMessage(w, PLAT_WM_ACTIVATE, PLAT_WA_ACTIVE, 0);
      }
      break;
    case HEV_MINIMIZE:
      if (w) {
        PlatQueueSentMessage(w, PLAT_WM_SIZE, PLAT_SIZE_MINIMIZED, 0);
        // A nonzero high word marks the deactivation as caused by minimizing, as in Windows'
        // WM_ACTIVATE.
        PlatQueueSentMessage(w, PLAT_WM_ACTIVATE, PLAT_WA_INACTIVE | (1u << 16), 0);
        PlatQueueSentMessage(w, PLAT_WM_ACTIVATEAPP, 0, 0);
      }
      break;
    case HEV_RESTORE:
      if (w) {
        // The restore reports the current client size: right in the low word and bottom in the
        // high word.
        PlatRect r{};
        PlatGetClientRect(w, &r);
        PlatQueueSentMessage(w, PLAT_WM_ACTIVATEAPP, 1, 0);
        PlatQueueSentMessage(w, PLAT_WM_ACTIVATE, PLAT_WA_ACTIVE, 0);
        PlatQueueSentMessage(w, PLAT_WM_SIZE, PLAT_SIZE_RESTORED, static_cast<intptr_t>((r.right & 0xFFFF) | (r.bottom << 16)));
      }
      break;
    case HEV_DUMP:
      break;   // answered by HeadlessOnPresent
    case HEV_PAD:
      HeadlessApplyPadEvent(e.pad);
      break;
    case HEV_LOSE_DEVICE:
      GpuForceDeviceLost();
      break;
    case HEV_MOUSE_MOVE:
      // The pointer is stored even with no window, so later button and wheel events report this
      // position.
      S().pointerX = e.x;
      S().pointerY = e.y;
      if (w) PlatPostMessage(w, PLAT_WM_MOUSEMOVE, 0, PackPoint(e.x, e.y));
      break;
    case HEV_MOUSE_DOWN:
    case HEV_MOUSE_UP: {
      const bool down = e.kind == HEV_MOUSE_DOWN;
      PlatSetVirtualKeyState(e.vk, down);
      // vk 1 selects the left button and vk 2 the right. Any other value, and the parser only
      // produces 4, selects the middle button.
      const uint32_t message = e.vk == 1   ? (down ? PLAT_WM_LBUTTONDOWN : PLAT_WM_LBUTTONUP)
                               : e.vk == 2 ? (down ? PLAT_WM_RBUTTONDOWN : PLAT_WM_RBUTTONUP)
                                           : (down ? PLAT_WM_MBUTTONDOWN : PLAT_WM_MBUTTONUP);
      if (w) PlatPostMessage(w, message, 0, PackPoint(S().pointerX, S().pointerY));
      break;
    }
    case HEV_WHEEL:
    case HEV_HWHEEL:
      // The wheel distance goes into wParam's high word at 120 per notch. For example, -2 notches
      // gives -240, kept as the 16 bits 0xFF10.
      if (w)
        PlatPostMessage(w, e.kind == HEV_WHEEL ? PLAT_WM_MOUSEWHEEL : PLAT_WM_MOUSEHWHEEL,
                        static_cast<uintptr_t>((e.x * 120) & 0xFFFF) << 16, PackPoint(S().pointerX, S().pointerY));
      break;
    case HEV_TEXT:
      if (w) PlatPostTypedText(w, e.name.c_str());
      break;
  }
}

// Applies every event numbered for this frame, in script order. Timed events carry frame -1, so
// they never match here.
void ApplyFrame(int frame) {
  for (const HeadlessEvent& e : S().events)
    if (e.frame == frame) Apply(e);
}

void CloseForLimit() {
  Session& s = S();
  // Acts once per session, and only when a window exists to receive the close.
  if (s.limitClosed || !s.window) return;
  s.limitClosed = 1;
  PlatPostMessage(s.window, PLAT_WM_CLOSE, 0, 0);
}

bool ParseEventName(const char* word, HeadlessEventKind* kind) {
  static const struct { const char* name; HeadlessEventKind kind; } names[] = {
      {"down", HEV_DOWN}, {"up", HEV_UP}, {"close", HEV_CLOSE}, {"deactivate", HEV_DEACTIVATE},
      {"activate", HEV_ACTIVATE}, {"minimize", HEV_MINIMIZE}, {"restore", HEV_RESTORE}, {"dump", HEV_DUMP},
      {"lose-device", HEV_LOSE_DEVICE},
  };
  for (const auto& n : names)
    if (std::strcmp(word, n.name) == 0) {
      *kind = n.kind;
      return true;
    }
  return false;
}

// Accepts plain decimal digits only: no sign, no blanks, not empty, and at most 2147483647. The
// check after each digit keeps v from overflowing.
bool ParseNumber(const char* s, int64_t* out) {
  if (!*s) return false;
  int64_t v = 0;
  for (; *s; s++) {
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    v = v * 10 + (*s - '0');
    if (v > 0x7fffffff) return false;
  }
  *out = v;
  return true;
}

// Dump names become file names: letters, digits, '-', '_' and '.' only.
bool SafeName(const std::string& n) {
  // Allows 1 to 100 characters with no leading dot, so hidden names and ".." are refused and the
  // name fits the 128-byte dumpName.
  if (n.empty() || n.size() > 100 || n[0] == '.') return false;
  for (char c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return true;
}
bool ParseSigned(const std::string& s, int64_t* out) {
  // Allows one leading '-' only. "-" alone fails because ParseNumber refuses an empty string.
  if (!s.empty() && s[0] == '-') {
    if (!ParseNumber(s.c_str() + 1, out)) return false;
    *out = -*out;
    return true;
  }
  return ParseNumber(s.c_str(), out);
}

// "pad <n> <op> [args]" from the words after the time; null when it is
// well formed, else why not.
const char* ParsePadLine(const std::vector<std::string>& w, HeadlessPadEvent* e) {
  // Each action with the number of words that follow its name. For connect, the 1 is only an upper
  // bound, since its kind is optional.
  static const struct { const char* name; HeadlessPadOp op; size_t words; } ops[] = {
      {"connect", HPAD_CONNECT, 1}, {"disconnect", HPAD_DISCONNECT, 0}, {"down", HPAD_DOWN, 1},
      {"up", HPAD_UP, 1},           {"axis", HPAD_AXIS, 2},             {"pov", HPAD_POV, 1},
  };
  int64_t v = 0;
  // w[0] is "pad", w[1] the pad number and w[2] the action. args counts the words after that, so
  // "12 pad 3 axis RX -500" gives args 2.
  if (w.size() < 3) return "pad needs a pad number and an action";
  if (!ParseNumber(w[1].c_str(), &v) || v >= 16) return "pad number must be 0..15";
  e->pad = static_cast<int>(v);
  // Cleared first, so an action without an index or a value, such as disconnect, leaves zeros.
  e->index = e->value = 0;
  const std::string& op = w[2];
  size_t args = w.size() - 3;
  bool known = false;
  for (const auto& o : ops)
    if (op == o.name) {
      known = true;
      e->op = o.op;
      // connect takes an optional kind, everything else exactly its words
      if (o.op == HPAD_CONNECT ? args > 1 : args != o.words) return "wrong number of words for this pad action";
    }
  if (!known) return "unknown pad action (connect, disconnect, down, up, axis, pov)";
  switch (e->op) {
    case HPAD_CONNECT:
      // A connect without a kind plugs in a joystick.
      e->value = HPAD_JOYSTICK;
      if (args == 1) {
        static const struct { const char* name; int kind; } kinds[] = {
            {"joystick", HPAD_JOYSTICK}, {"gamepad", HPAD_GAMEPAD}, {"bare", HPAD_BARE}, {"locked", HPAD_LOCKED}};
        e->value = -1;
        for (const auto& k : kinds)
          if (w[3] == k.name) e->value = k.kind;
        if (e->value < 0) return "pad kind must be gamepad, joystick, bare or locked";
      }
      break;
    case HPAD_DOWN:
    case HPAD_UP:
      if (!ParseNumber(w[3].c_str(), &v) || v >= 32) return "button must be 0..31";
      e->index = static_cast<int>(v);
      break;
    case HPAD_AXIS: {
      static const char* const names[] = {"X", "Y", "Z", "RX", "RY", "RZ"};
      e->index = -1;
      for (int i = 0; i < 6; ++i)
        if (strcasecmp(w[3].c_str(), names[i]) == 0) e->index = i;
      if (e->index < 0) return "axis must be X, Y, Z, RX, RY or RZ";
      if (!ParseSigned(w[4], &v) || v < -32768 || v > 32767) return "axis value must be -32768..32767";
      e->value = static_cast<int>(v);
      break;
    }
    case HPAD_POV:
      if (!ParseSigned(w[3], &v) || v < -1 || v > 35999) return "pov must be -1 or 0..35999";
      e->value = static_cast<int>(v);
      break;
    default:
      break;
  }
  return nullptr;
}
// "mouse <action> [args]" from the words after the time; null when it is
// well formed, else why not.
const char* ParseMouseLine(const std::vector<std::string>& w, HeadlessEvent* e) {
  // w[0] is "mouse" and w[1] the action. Every action needs at least one more word.
  if (w.size() < 3) return "mouse needs an action (move, down, up, wheel, hwheel)";
  const std::string& op = w[1];
  int64_t v = 0;
  if (op == "move") {
    if (w.size() != 4) return "mouse move needs x and y";
    int64_t x = 0, y = 0;
    if (!ParseSigned(w[2], &x) || !ParseSigned(w[3], &y) || x < -32768 || x > 32767 || y < -32768 || y > 32767)
      return "mouse position must be -32768..32767";
    e->kind = HEV_MOUSE_MOVE;
    e->x = static_cast<int>(x);
    e->y = static_cast<int>(y);
    return nullptr;
  }
  if (w.size() != 3) return "wrong number of words for this mouse action";
  if (op == "down" || op == "up") {
    // These are the Windows virtual-key codes of the mouse buttons. Apply passes them on to
    // PlatSetVirtualKeyState.
    static const struct { const char* name; int vk; } buttons[] = {{"left", 1}, {"right", 2}, {"middle", 4}};
    e->vk = 0;
    for (const auto& b : buttons)
      if (w[2] == b.name) e->vk = b.vk;
    if (!e->vk) return "mouse button must be left, right or middle";
    e->kind = op == "down" ? HEV_MOUSE_DOWN : HEV_MOUSE_UP;
    return nullptr;
  }
  if (op == "wheel" || op == "hwheel") {
    if (!ParseSigned(w[2], &v) || v == 0 || v < -100 || v > 100) return "wheel notches must be -100..100, not 0";
    e->kind = op == "wheel" ? HEV_WHEEL : HEV_HWHEEL;
    // The notch count travels in x, and Apply scales it by 120.
    e->x = static_cast<int>(v);
    return nullptr;
  }
  return "unknown mouse action (move, down, up, wheel, hwheel)";
}

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  char word[64];
  int used = 0;
  // %n reports how far each word reached, so p steps word by word. A run longer than 63 characters
  // comes out as several words.
  for (const char* p = line.c_str(); std::sscanf(p, "%63s%n", word, &used) == 1; p += used) words.push_back(word);
  return words;
}

// A pad, mouse or text line after its time; null when it is well formed.
const char* ParseLongLine(const char* kind, const std::string& line, HeadlessEvent* e) {
  if (std::strcmp(kind, "text") == 0) {
    // The typed text is the rest of the line after one blank.
    const size_t at = line.find("text") + 4;
    std::string typed = at < line.size() ? line.substr(at + 1) : std::string();
    while (!typed.empty() && (typed.back() == '\r' || typed.back() == ' ')) typed.pop_back();
    if (typed.empty()) return "text needs the characters to type";
    e->kind = HEV_TEXT;
    e->name = typed;
    return nullptr;
  }
  const std::vector<std::string> words = Words(line);
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (std::strcmp(kind, "mouse") == 0) return ParseMouseLine(rest, e);
  // Neither text nor mouse, so the caller's test leaves "pad" as the keyword.
  e->kind = HEV_PAD;
  return ParsePadLine(rest, &e->pad);
}

bool ParseTime(const char* word, HeadlessEvent* e) {
  int64_t when = 0;
  // A word starting with '@' is a time in milliseconds and leaves frame at -1. Any other word is a
  // frame number.
  if (word[0] == '@' ? !ParseNumber(word + 1, &when) : !ParseNumber(word, &when)) return false;
  if (word[0] == '@') e->ms = when;
  else e->frame = static_cast<int>(when);
  return true;
}
}  // namespace

int HeadlessKeyNameToVk(const char* name) {
  if (!name || !*name) return -1;
  static const struct { const char* name; int vk; } keys[] = {
      {"ESCAPE", 0x1B}, {"UP", 0x26},     {"DOWN", 0x28},   {"LEFT", 0x25},   {"RIGHT", 0x27},
      {"RETURN", 0x0D}, {"SPACE", 0x20},  {"BACK", 0x08},   {"TAB", 0x09},    {"LSHIFT", 0xA0},
      {"RSHIFT", 0xA1}, {"LCONTROL", 0xA2}, {"RCONTROL", 0xA3},
  };
  for (const auto& k : keys)
    if (std::strcmp(name, k.name) == 0) return k.vk;
  // A single uppercase letter or digit is its own virtual-key code, so 'A' gives 0x41. Lowercase
  // letters are refused.
  if (name[1] == 0 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) return name[0];
  if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && name[2]) {
    char* end = nullptr;
    long v = std::strtol(name + 2, &end, 16);
    // Takes one or two hex digits in the range 0x01 to 0xFF. "0x00", "0x1G" and "0x123" all give
    // -1.
    if (*end == 0 && v > 0 && v < 256 && std::strlen(name + 2) <= 2) return static_cast<int>(v);
  }
  return -1;
}

int HeadlessParseScript(const char* text, HeadlessEvent** eventsOut, int* countOut, int* errorsOut) {
  // The returned pointer points into thread-local storage. It stays valid only until the next call
  // on the same thread, so callers copy the events out.
  static thread_local std::vector<HeadlessEvent> parsed;
  parsed.clear();
  int errors = 0;
  std::string all = text ? text : "";
  size_t pos = 0;
  int lineNumber = 0;
  // The <= means a last line without a newline is still read, and empty text runs the loop once.
  while (pos <= all.size()) {
    ++lineNumber;
    size_t end = all.find('\n', pos);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(pos, end - pos);
    pos = end + 1;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    char a[64] = "", b[64] = "", c[128] = "", extra[8] = "";
    // extra catches a fourth word: it makes n 4, which rejects a plain line. Blank and
    // comment-only lines give n <= 0 and are skipped without counting as errors.
    int n = std::sscanf(line.c_str(), "%63s %63s %127s %7s", a, b, c, extra);
    if (n <= 0) continue;
    HeadlessEvent e{-1, 0, HEV_CLOSE, 0, {}, {}};
    int64_t when = 0;
    // Pad, mouse and text lines take more words than the four scanned here. Their bad lines are
    // printed with the line number, while bad plain lines are only counted.
    if (n >= 2 && (std::strcmp(b, "pad") == 0 || std::strcmp(b, "mouse") == 0 || std::strcmp(b, "text") == 0)) {
      // Lines with more words than the others: parsed on their own.
      const char* why = ParseTime(a, &e) ? nullptr : "bad frame number or time";
      if (!why) why = ParseLongLine(b, line, &e);
      if (why) {
        std::fprintf(stderr, "qvlib: input script line %d: %s\n", lineNumber, why);
        errors++;
        continue;
      }
      parsed.push_back(e);
      continue;
    }
    // A plain line is a time and an event, plus one argument for down, up and dump.
    bool ok = n >= 2 && n <= 3;
    if (ok && a[0] == '@') {
      ok = ParseNumber(a + 1, &when);
      e.ms = when;
    } else if (ok) {
      ok = ParseNumber(a, &when);
      e.frame = static_cast<int>(when);
    }
    ok = ok && ParseEventName(b, &e.kind);
    if (ok) {
      bool wantsArg = e.kind == HEV_DOWN || e.kind == HEV_UP || e.kind == HEV_DUMP;
      ok = wantsArg == (n == 3);
      if (ok && (e.kind == HEV_DOWN || e.kind == HEV_UP)) {
        e.vk = HeadlessKeyNameToVk(c);
        ok = e.vk > 0;
      }
      if (ok && e.kind == HEV_DUMP) {
        e.name = c;
        // Dumps must carry a frame number: HeadlessOnPresent matches them by frame, so an '@' dump
        // would never be written.
        ok = SafeName(e.name) && e.frame >= 0;
      }
    }
    if (!ok) {
      errors++;
      continue;
    }
    parsed.push_back(e);
  }
  if (eventsOut) *eventsOut = parsed.data();
  if (countOut) *countOut = static_cast<int>(parsed.size());
  if (errorsOut) *errorsOut = errors;
  // Always returns 0; bad lines show only in *errors.
  return 0;
}

// Only records the text. It takes effect at the next HeadlessResetSession, which window creation
// calls.
void HeadlessLoadScript(const char* text) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  Session& s = S();
  if (text) {
    s.overrideScript = text;
    s.hasOverride = 1;
  } else {
    s.overrideScript.clear();
    s.hasOverride = 0;
  }
}

void HeadlessResetSession() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  Session& s = S();
  std::string script;
  // An override replaces QV_INPUT_SCRIPT even when it is empty.
  if (s.hasOverride) {
    script = s.overrideScript;
  } else if (const char* path = std::getenv("QV_INPUT_SCRIPT")) {
    script = ReadFile(path);
    if (script.empty()) std::fprintf(stderr, "qvlib: input script %s is missing or empty\n", path);
  }
  HeadlessEvent* events = nullptr;
  int count = 0, errors = 0;
  HeadlessParseScript(script.c_str(), &events, &count, &errors);
  if (errors) std::fprintf(stderr, "qvlib: %d input script line(s) not understood\n", errors);
  // Copies the events out of the parser's thread-local buffer.
  s.events.assign(events, events + count);
  s.timedDone.assign(s.events.size(), 0);
  // The window is left alone here; HeadlessWindowCreated sets it after the reset.
  HeadlessResetPads();
  s.presentCount = 0;
  s.limitClosed = 0;
  s.pointerX = s.pointerY = 0;
  s.frameEvery = EnvInt("QV_FRAME_EVERY");
  s.maxFrames = EnvInt("QV_MAX_FRAMES");
  const char* sec = std::getenv("QV_MAX_SECONDS");
  s.maxSeconds = sec ? std::strtod(sec, nullptr) : 0;
  // Written as a negated test, so NaN also turns the limit off. The 1e7 cap keeps the microsecond
  // product within int64.
  if (!(s.maxSeconds > 0 && s.maxSeconds < 1e7)) s.maxSeconds = 0;
  const char* dir = std::getenv("QV_FRAME_DIR");
  s.frameDir = dir ? dir : "";
  // A directory too long for HeadlessPresentInfo::frameDir turns dumping off instead of being cut
  // short.
  if (s.frameDir.size() >= sizeof(HeadlessPresentInfo::frameDir)) s.frameDir.clear();
}

void HeadlessPollTimedEvents() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  Session& s = S();
  // Timed events wait for a window. Any whose time has already passed fire at the poll
  // HeadlessWindowCreated makes.
  if (!s.window) return;
  int64_t now = HeadlessNowMicroseconds();
  for (size_t i = 0; i < s.events.size(); i++) {
    const HeadlessEvent& e = s.events[i];
    // An '@' event fires once the clock reaches ms * 1000 us, so @1500 fires at the first poll at
    // or after 1,500,000 us.
    if (e.frame >= 0 || s.timedDone[i] || now < e.ms * 1000) continue;
    s.timedDone[i] = 1;
    if (e.kind != HEV_DUMP) Apply(e);
  }
  // With QV_MAX_SECONDS=2.5, the close is posted at the first poll at or after 2,500,000 us of
  // virtual time.
  if (s.maxSeconds > 0 && now >= static_cast<int64_t>(s.maxSeconds * 1e6)) CloseForLimit();
}

void HeadlessOnPresent(HeadlessPresentInfo* info) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  Session& s = S();
  // This presentation's index, taken before it is counted.
  int frame = s.presentCount;
  HeadlessPresentInfo local;
  // info may be null; the presentation is still counted and its events applied.
  if (!info) info = &local;
  std::memset(info, 0, sizeof(*info));
  info->frame = frame;
  std::snprintf(info->frameDir, sizeof(info->frameDir), "%s", s.frameDir.c_str());
  // Nothing is dumped without QV_FRAME_DIR, whatever the script says.
  if (!s.frameDir.empty()) {
    for (const HeadlessEvent& e : s.events) {
      if (e.kind == HEV_DUMP && e.frame == frame) {
        info->dump = 1;
        std::snprintf(info->dumpName, sizeof(info->dumpName), "%s", e.name.c_str());
        break;
      }
    }
    // A named dump takes priority over the periodic one. With QV_FRAME_EVERY=30, presentations 0,
    // 30 and 60 become frame_000000, frame_000030 and frame_000060.
    if (!info->dump && s.frameEvery > 0 && frame % s.frameEvery == 0) {
      info->dump = 1;
      std::snprintf(info->dumpName, sizeof(info->dumpName), "frame_%06d", frame);
    }
  }
  s.presentCount++;
  // Once presentation N-1 is counted, presentCount is N, so this applies frame N's events.
  ApplyFrame(s.presentCount);
  // With QV_MAX_FRAMES=100, the close is posted right after presentation index 99.
  if (s.maxFrames > 0 && s.presentCount >= s.maxFrames) CloseForLimit();
  HeadlessPollTimedEvents();
}

int HeadlessPresentCount() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return S().presentCount;
}

void HeadlessWindowCreated(PlatWindow handle) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // The session is reset before the window is recorded, so the frame-0 events below reach the new
  // window with fresh state.
  HeadlessResetSession();
  S().window = handle;
  ApplyFrame(0);
  HeadlessPollTimedEvents();
}

void HeadlessWindowDestroyed(PlatWindow handle) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // Only the window the script follows is dropped; destroying an older window leaves the newer one
  // driven.
  if (S().window == handle) S().window = 0;
}

void HeadlessPointer(int* x, int* y) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (x) *x = S().pointerX;
  if (y) *y = S().pointerY;
}

PlatWindow HeadlessScriptWindow() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return S().window;
}
