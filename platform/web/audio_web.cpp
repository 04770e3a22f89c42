// Sound through Web Audio: a script processor on the page's audio context
// pulls the engine's mixer, AUDIO_DEVICE_RATE stereo, one period at a time,
// between the program's own turns (the page has one thread; the mixer is
// never mid-render when the program yields). Browsers start an audio
// context only after a user gesture: until the first key press, click or
// touch the context stays suspended, pulls nothing, and every play cursor
// waits where it is, so the music starts from its position once the user
// is there. window.qvlibAudio counts what was played (frames, the loudest
// sample) for the page and its tests.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/web/web_backend.h"

namespace {

constexpr int kPeriodFrames = 2048;   // the smallest period Chromium plays without gaps here
std::vector<int16_t> g_period(kPeriodFrames * 2);
bool g_open = false;

// The browser's audio thread asks for a period; the mixer writes it as
// interleaved s16 into g_period.
void Render(int frames) {
  if (!g_open || frames <= 0 || frames > kPeriodFrames) return;
  MixerRender(g_period.data(), frames);
}

// EM_JS names each parameter by its last word: a function pointer's
// declarator would come out as "(render)(int)", hence the alias.
using RenderFn = void (*)(int);

EM_JS(int, WebAudioOpen, (int rate, int frames, RenderFn render, int16_t* period), {
  var AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return -1;
  var ctx;
  try {
    ctx = new AC({sampleRate: rate});
  } catch (e) {
    return -1;
  }
  var stats = window.qvlibAudio = window.qvlibAudio || {};
  stats.rate = ctx.sampleRate;
  stats.frames = stats.frames || 0;
  stats.nonSilentFrames = stats.nonSilentFrames || 0;
  stats.peak = stats.peak || 0;
  var node = ctx.createScriptProcessor(frames, 0, 2);
  var pull = wasmTable.get(render);
  node.onaudioprocess = function(ev) {
    var out = ev.outputBuffer, n = out.length;
    var left = out.getChannelData(0), right = out.getChannelData(1);
    pull(n);
    var pcm = HEAP16.subarray(period >> 1, (period >> 1) + n * 2);
    var peak = 0, loud = 0;
    for (var i = 0; i < n; i++) {
      var l = pcm[2 * i], r = pcm[2 * i + 1];
      left[i] = l / 32768;
      right[i] = r / 32768;
      var m = Math.max(Math.abs(l), Math.abs(r));
      if (m > 0) loud++;
      if (m > peak) peak = m;
    }
    stats.frames += n;
    stats.nonSilentFrames += loud;
    if (peak > stats.peak) stats.peak = peak;
  };
  node.connect(ctx.destination);
  // The first gesture starts the context; until then it stays suspended.
  var events = ["keydown", "mousedown", "pointerdown", "touchstart"];
  function start() {
    if (ctx.state !== "closed") ctx.resume();
    events.forEach(function(t) { window.removeEventListener(t, start, true); });
  }
  events.forEach(function(t) { window.addEventListener(t, start, true); });
  ctx.onstatechange = function() { stats.state = ctx.state; };
  stats.state = ctx.state;
  Module.qvAudio = {ctx: ctx, node: node, start: start, events: events};
  return 0;
});

EM_JS(void, WebAudioClose, (), {
  var a = Module.qvAudio;
  if (!a) return;
  a.events.forEach(function(t) { window.removeEventListener(t, a.start, true); });
  a.node.onaudioprocess = null;
  a.node.disconnect();
  a.ctx.close();
  Module.qvAudio = null;
});

int Open() {
  if (g_open) return 0;
  if (WebAudioOpen(AUDIO_DEVICE_RATE, kPeriodFrames, Render, g_period.data()) != 0) return -1;
  g_open = true;
  MixerSetLeadFrames(kPeriodFrames);
  return 0;
}

void Close() {
  if (!g_open) return;
  g_open = false;
  WebAudioClose();
}

void CatchUp() {}

int Enumerate(AudioEnumFn fn, void* ctx) {
  if (!g_open) return 0;
  if (fn) fn("webaudio", "Web Audio", ctx);
  return 1;
}

const char* DriverName() { return "webaudio"; }

const AudioBackend kWeb = {"web", Open, Close, CatchUp, Enumerate, DriverName};

}  // namespace

const AudioBackend* WebAudioBackend() { return &kWeb; }
