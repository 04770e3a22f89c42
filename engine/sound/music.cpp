// Background music through an ordinary one-buffer sound handle, and the
// MIDI music handles: their file bytes in memory plus the bookkeeping that
// stops, loops and cleans them up. Nothing here starts a MIDI sequencer.
#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "qvlib.h"

MusicStateRecord MusicState;

void InitMusicRecord(HandleHeader* h) {
  MusicRecord* m = reinterpret_cast<MusicRecord*>(h);
  m->volume = 255;
}

extern "C" int PlayMusicFile(const char* path, int playType) {
  if (!SoundState.started) return -1;
  if (SoundState.music != -1) {
    DeleteSoundHandle(SoundState.music);
    SoundState.music = -1;
  }
  // Music always loads synchronously with one buffer; LoadSoundFile never
  // queues work in this engine.
  int music = LoadSoundFile(path, 1, -1);
  SoundState.music = music;
  if (music == -1) return -1;
  PlaySoundHandle(music, playType, 1);
  return 0;
}

extern "C" int IsMusicPlaying(void) {
  if (!SoundState.started) return -1;
  if (SoundState.music == -1) return 0;
  return IsSoundHandlePlaying(SoundState.music);
}

extern "C" int StopMusicPlayback(void) {
  if (!SoundState.started) return -1;
  if (SoundState.music == -1) return 0;
  return StopSoundHandle(SoundState.music);
}

// ---------------------------------------------------------------------------
// MIDI music handles

namespace {
MusicRecord* GetMusicRecord(int handle, int allowLoading) {
  if (!SoundState.started) return nullptr;
  return CheckHandleAs<MusicRecord>(handle, HTYPE_MUSIC, allowLoading);
}
}  // namespace

int LoadMusicMemImage(int handle, const void* data, int size) {
  MusicRecord* m = GetMusicRecord(handle, 1);
  if (!m || !data || size <= 0) return -1;
  void* copy = QV_ALLOC(size);
  if (!copy) {
    LogWrite("ミュージックデータを一時的に保存しておくメモリ領域の確保に失敗しました\n");
    return -1;
  }
  std::memcpy(copy, data, size);
  if (m->data) {
    std::memset(m->data, 0, m->size);
    QV_FREE(m->data);
  }
  m->data = copy;
  m->size = size;
  m->playing = 0;
  return 0;
}

int LoadMusicMem(int handle, const char* path, int loading) {
  MusicRecord* m = GetMusicRecord(handle, loading);
  if (!m || !path) return -1;
  FileHandle fh = FileOpen(path, 0, 1, 0);
  if (!fh) {
    LogFormat("ミュージックファイル %s の読み込みに失敗しました in LoadMusicMem", path);
    return -1;
  }
  FileSeek(fh, 0, STREAM_SEEK_END);
  int32_t size = FileTell(fh);
  FileSeek(fh, 0, STREAM_SEEK_SET);
  void* block = size > 0 ? QV_ALLOC(size) : nullptr;
  if (!block) {
    FileClose(fh);
    LogFormat("ミュージックファイル %s を読み込むメモリ領域の確保に失敗しました in LoadMusicMem",
              path);
    return -1;
  }
  size_t got = FileRead(block, 1, static_cast<size_t>(size), fh);
  FileClose(fh);
  int rc = LoadMusicMemImage(handle, block, static_cast<int>(got));
  QV_FREE(block);
  return rc;
}

int OnMciNotify() {
  // With the loop flag a finished sequence would be replayed from the start;
  // without it an open device is closed. There is no sequencer device on this
  // platform, so only the flags move.
  if (MusicState.loop) {
    MusicState.mciPlaying = 1;
  } else if (MusicState.mciPlaying) {
    MusicState.mciDevice = 0;
    MusicState.mciPlaying = 0;
  }
  return 0;
}

int DeleteMusicTempFile() {
  if (!MusicState.tempExists) return 0;
  std::remove(MusicState.tempPath);
  MusicState.tempExists = 0;
  MusicState.tempPath[0] = 0;
  return 0;
}

extern "C" int StopMusicHandle(int musicHandle) {
  MusicRecord* m = GetMusicRecord(musicHandle, 0);
  if (!m) return -1;
  MusicState.loop = 0;
  OnMciNotify();
  for (int i = 0; i < 5; ++i) PumpMessages();
  m = GetMusicRecord(musicHandle, 0);
  if (!m) return -1;
  DeleteMusicTempFile();
  m->playing = 0;
  m->segmentStarted = 0;
  return 0;
}

extern "C" int IsMusicHandlePlaying(int musicHandle) {
  MusicRecord* m = GetMusicRecord(musicHandle, 0);
  if (!m) return -1;
  return SoundDefaults.directMusicMode ? m->playing : MusicState.mciPlaying;
}

int UpdateMusic() {
  // Only the DirectMusic mode polls its segments, and that mode is never on.
  return 0;
}

int TerminateMusic(HandleHeader* h) {
  MusicRecord* m = reinterpret_cast<MusicRecord*>(h);
  if (m->playing) {
    m->playing = 0;
    m->segmentStarted = 0;
  }
  m->segment = nullptr;
  if (m->data) {
    std::memset(m->data, 0, m->size);
    QV_FREE(m->data);
    m->data = nullptr;
  }
  m->size = 0;
  return 0;
}

int DeleteAllMusicHandles() { return DeleteAllHandles(HTYPE_MUSIC, nullptr); }
