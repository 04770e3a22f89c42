// Input-method compositions from the page. Browsers compose only into an
// editable element, so while the engine has text input on, a transparent
// input over the canvas holds the focus; its composition events are queued
// by the page and turned here into the IME messages a desktop input method
// sends (start, composition with the string, result, end), with the
// strings in the in-memory store the engine reads them from.
#include <emscripten.h>

#include <vector>

#include "platform/ime.h"
#include "platform/web/web_backend.h"
#include "platform/window.h"

namespace {

constexpr unsigned kGcsCompositionChange = PLAT_GCS_COMPSTR | PLAT_GCS_CURSORPOS | PLAT_GCS_COMPATTR;
int g_on = 0;
int g_composing = 0;

EM_JS(void, WebImeShow, (int on), {
  var ime = Module.qvIme;
  if (!ime) {
    var canvas = document.querySelector("#canvas");
    if (!canvas || !on) return;
    var el = document.createElement("input");
    el.type = "text";
    el.setAttribute("autocomplete", "off");
    el.setAttribute("aria-hidden", "true");
    el.style.cssText = "position:absolute;opacity:0;width:1px;height:1px;border:0;padding:0;pointer-events:none;";
    canvas.parentNode.insertBefore(el, canvas.nextSibling);
    ime = Module.qvIme = {el: el, queue: []};
    el.addEventListener("compositionstart", function() { ime.queue.push([1, ""]); });
    el.addEventListener("compositionupdate", function(e) { ime.queue.push([2, e.data || ""]); });
    el.addEventListener("compositionend", function(e) {
      ime.queue.push([3, e.data || ""]);
      el.value = "";
    });
    // Characters typed without a composition came as key events already.
    el.addEventListener("input", function(e) { if (!e.isComposing) el.value = ""; });
  }
  if (on) {
    var r = document.querySelector("#canvas").getBoundingClientRect();
    ime.el.style.left = (r.left + window.scrollX) + "px";
    ime.el.style.top = (r.bottom + window.scrollY - 2) + "px";
    ime.el.focus({preventScroll: true});
  } else {
    ime.el.blur();
    ime.el.value = "";
  }
});

// The oldest queued composition event: 1 start, 2 update (text in out),
// 3 end (the result in out); 0 when none is left.
EM_JS(int, WebImeTake, (char* out, int size), {
  var ime = Module.qvIme;
  if (!ime || !ime.queue.length) return 0;
  var e = ime.queue.shift();
  stringToUTF8(e[1], out, size);
  return e[0];
});

void Update(PlatWindow window, const char* utf8) {
  if (!g_composing) {
    g_composing = 1;
    PlatPostMessage(window, PLAT_WM_IME_STARTCOMPOSITION, 0, 0);
  }
  int chars = 0;   // the cursor stands after the text, in characters
  for (const char* p = utf8; *p; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++chars;
  PlatImeSetComposition(utf8, chars);
  PlatPostMessage(window, PLAT_WM_IME_COMPOSITION, 0, kGcsCompositionChange);
}

void End(PlatWindow window, const char* utf8) {
  if (!g_composing) return;
  g_composing = 0;
  if (*utf8) {
    PlatImeSetResult(utf8);
    PlatPostMessage(window, PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_RESULTSTR | kGcsCompositionChange);
  } else {
    PlatImeSetComposition("", 0);
    PlatPostMessage(window, PLAT_WM_IME_COMPOSITION, 0, kGcsCompositionChange);
  }
  PlatPostMessage(window, PLAT_WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace

void WebImeEnable(int on) {
  g_on = on ? 1 : 0;
  PlatImeSetOpenStatus(g_on);
  WebImeShow(g_on);
}

int WebImeActive() { return g_on; }

void WebImePump(PlatWindow window) {
  std::vector<char> text(1024);
  for (;;) {
    const int kind = WebImeTake(text.data(), static_cast<int>(text.size()));
    if (kind == 0) break;
    // A composition the engine did not ask for (text input off) shows nothing.
    if (!g_on && !g_composing) continue;
    if (kind == 2 && text[0]) Update(window, text.data());
    else if (kind == 3 || kind == 2) End(window, text.data());
  }
}
