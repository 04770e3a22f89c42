// Headless sound output: the mixer runs in virtual time. Nothing renders on
// its own; every buffer operation first renders the frames due since the last
// one (the mixer calls catchUp with its lock held), so the output depends only
// on the program's virtual timeline and two runs capture identical audio.
// QV_AUDIO_CAPTURE names a WAV file (44100 Hz stereo 16-bit) that receives it.
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/audio/mixer.h"
#include "platform/file.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_backend.h"

namespace {

struct HeadlessAudio {
  int open = 0;
  int64_t startUs = 0;
  int64_t renderedFrames = 0;
  std::FILE* capture = nullptr;
  int64_t capturedBytes = 0;
  int16_t scratch[4096 * 2];
};

HeadlessAudio& State() {
  static HeadlessAudio state;
  return state;
}

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = v >> 24;
}
void PutLe16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }

void WriteWavHeader(std::FILE* f, uint32_t dataBytes) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);
  PutLe16(h + 22, 2);
  PutLe32(h + 24, AUDIO_DEVICE_RATE);
  PutLe32(h + 28, AUDIO_DEVICE_RATE * 4);
  PutLe16(h + 32, 4);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
  std::fwrite(h, 1, sizeof h, f);
}

void CatchUp() {
  HeadlessAudio& s = State();
  if (!s.open) return;
  int64_t elapsed = HeadlessNowMicroseconds() - s.startUs;
  if (elapsed < 0) return;
  int64_t due = elapsed * AUDIO_DEVICE_RATE / 1000000;
  while (s.renderedFrames < due) {
    int64_t left = due - s.renderedFrames;
    int n = left > 4096 ? 4096 : static_cast<int>(left);
    MixerRenderLocked(s.scratch, n);
    if (s.capture) {
      // A WAV file cannot describe more than 4 GB of data.
      if (s.capturedBytes + n * 4 <= 0xFFFFFFF0ll) {
        std::fwrite(s.scratch, 4, static_cast<size_t>(n), s.capture);
        s.capturedBytes += n * 4;
      }
    }
    s.renderedFrames += n;
  }
}

void MakeParentFolders(const char* path) {
  std::string dir(path);
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  dir.resize(slash);
  PlatMakeFolders(dir.c_str());
}

int Open() {
  HeadlessAudio& s = State();
  s.startUs = HeadlessNowMicroseconds();
  s.renderedFrames = 0;
  s.capturedBytes = 0;
  s.capture = nullptr;
  const char* path = std::getenv("QV_AUDIO_CAPTURE");
  if (path && *path) {
    MakeParentFolders(path);
    s.capture = std::fopen(path, "wb");
    if (s.capture) WriteWavHeader(s.capture, 0);
    else std::fprintf(stderr, "qvlib: cannot write the sound capture %s: %s\n", path, std::strerror(errno));
  }
  // Rendering happens at the moment of each call: nothing is held ahead.
  MixerSetLeadFrames(0);
  s.open = 1;
  return 0;
}

void Close() {
  HeadlessAudio& s = State();
  {
    std::lock_guard<std::mutex> guard(MixerMutex());
    CatchUp();
    s.open = 0;
  }
  if (s.capture) {
    std::fseek(s.capture, 0, SEEK_SET);
    WriteWavHeader(s.capture, static_cast<uint32_t>(s.capturedBytes));
    std::fclose(s.capture);
    s.capture = nullptr;
  }
}

int Enumerate(AudioEnumFn fn, void* ctx) {
  if (fn) fn("headless", "Virtual-time capture output", ctx);
  return 1;
}

const char* DriverName() { return "headless"; }

const AudioBackend kHeadless = {"headless", Open, Close, CatchUp, Enumerate, DriverName};

}  // namespace

const AudioBackend* HeadlessAudioBackend() { return &kHeadless; }
