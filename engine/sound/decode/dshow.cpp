// The media-framework step: no filter graph exists on this platform, so it
// refuses every file and the other decoders cover WAVE, Ogg Vorbis and MP3.
#include "engine/core/memory.h"
#include "engine/sound/decode/decode_internal.h"

int OpenDshowMethod(SoundConverter* c) {
  std::memset(MethodOf<DshowMethod>(c), 0, sizeof(DshowMethod));
  return -1;
}

int ReadDshowUnit(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  int left = m->size - m->readPosition;
  if (left <= 0) return 0;
  int n = left < c->unitSize ? left : c->unitSize;
  std::memcpy(c->unit, m->pcm + m->readPosition, n);
  m->readPosition += n;
  return n;
}

int SeekDshowMethod(SoundConverter* c, int sample) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  int64_t pos = int64_t(sample) * c->outputFormat.blockAlign;
  m->readPosition = pos > m->size ? m->size : int(pos);
  c->unitValid = 0;
  c->unitOffset = 0;
  c->outputPosition = pos;
  return 0;
}

int64_t DshowMethodSize(SoundConverter* c) { return MethodOf<DshowMethod>(c)->size; }

void CloseDshowMethod(SoundConverter* c) {
  DshowMethod* m = MethodOf<DshowMethod>(c);
  if (m->pcm) QV_FREE(m->pcm);
  std::memset(m, 0, sizeof *m);
}
