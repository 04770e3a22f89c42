// Background music through an ordinary one-buffer sound handle, and the
// music handles: their file bytes in memory, rendered once (a MIDI file
// through the synthesizer of the media-framework step) into a sound handle
// that the mixer plays, so looping, volume, pausing and capture behave as
// for any sound.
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
  m->sound = -1;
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
  if (m->sound != -1) StopSoundHandle(m->sound);
  m->playing = 0;
  m->segmentStarted = 0;
  return 0;
}

extern "C" int IsMusicHandlePlaying(int musicHandle) {
  MusicRecord* m = GetMusicRecord(musicHandle, 0);
  if (!m) return -1;
  if (m->sound != -1) {
    // The mixer is the sequencer: the handle plays while its sound does.
    m->playing = IsSoundHandlePlaying(m->sound) == 1;
    return m->playing;
  }
  return SoundDefaults.directMusicMode ? m->playing : MusicState.mciPlaying;
}

namespace {
// Renders the handle's bytes into a one-buffer sound (a stream for long
// music). 0 / -1 with the loader's log lines.
int RenderMusic(MusicRecord* m) {
  SoundLoadSettings settings{};
  settings.createType = CREATE_DECODED;
  settings.detectFlags = SoundDefaults.detectFlags;
  settings.oggSampleBytes = SoundDefaults.oggSampleBytes;
  settings.oggVariant = SoundDefaults.oggVariant;
  int sound = CreateHandle(HTYPE_SOUND, -1);
  if (sound == -1) return -1;
  if (LoadSoundMemory(&settings, sound, m->data, m->size, 1, -1, 0) != 0) {
    DeleteHandle(sound);
    return -1;
  }
  m->sound = sound;
  return 0;
}

// A new music handle over a loaded byte image; -1 (and no handle) on failure.
int FinishMusicLoad(int handle, int loadResult) {
  MusicRecord* m = loadResult == 0 ? GetMusicRecord(handle, 0) : nullptr;
  if (!m || RenderMusic(m) != 0) {
    LogWrite("ミュージックデータの読み込みに失敗しました\n");
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}
}  // namespace

extern "C" int LoadMusicFile(const char* path) {
  if (!SoundState.started || !path) return -1;
  char full[FILE_PATH_MAX];
  if (ConvertFullPath(path, full, nullptr) != 0) return -1;
  int handle = CreateHandle(HTYPE_MUSIC, -1);
  if (handle == -1) return -1;
  return FinishMusicLoad(handle, LoadMusicMem(handle, full, 0));
}

extern "C" int LoadMusicMemory(const void* data, int size) {
  if (!SoundState.started || !data || size <= 0) return -1;
  int handle = CreateHandle(HTYPE_MUSIC, -1);
  if (handle == -1) return -1;
  return FinishMusicLoad(handle, LoadMusicMemImage(handle, data, size));
}

extern "C" int PlayMusicHandle(int musicHandle, int playType) {
  MusicRecord* m = GetMusicRecord(musicHandle, 0);
  if (!m || m->sound == -1) return -1;
  MusicState.loop = playType == PLAY_LOOP;
  m->playing = 1;
  m->segmentStarted = 1;
  int sound = m->sound;
  // PLAY_NORMAL returns when the music has ended, as for any sound.
  if (PlaySoundHandle(sound, playType, 1) != 0) return -1;
  m = GetMusicRecord(musicHandle, 0);
  if (m) m->playing = IsSoundHandlePlaying(sound) == 1;
  return 0;
}

extern "C" int DeleteMusicHandle(int musicHandle) {
  if (!GetMusicRecord(musicHandle, 0)) return -1;
  return DeleteHandle(musicHandle);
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
  // At the end of sound every sound handle is already gone; the delete
  // then just refuses.
  if (m->sound != -1 && SoundState.started) DeleteSoundHandle(m->sound);
  m->sound = -1;
  if (m->data) {
    std::memset(m->data, 0, m->size);
    QV_FREE(m->data);
    m->data = nullptr;
  }
  m->size = 0;
  return 0;
}

int DeleteAllMusicHandles() { return DeleteAllHandles(HTYPE_MUSIC, nullptr); }
