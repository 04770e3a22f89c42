// Background music through an ordinary one-buffer sound handle, and the
// music handles: their file bytes in memory, rendered once (a MIDI file
// through the synthesizer of the media-framework step) into a sound handle
// that the mixer plays, so looping, volume, pausing and capture behave as
// for any sound.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "platform/codec.h"
#include "platform/text.h"
#include "qvlib.h"

MusicStateRecord MusicState;

void InitMusicRecord(HandleHeader* h) {
  MusicRecord* m = reinterpret_cast<MusicRecord*>(h);
  m->volume = 255;
  m->sound = -1;
}

namespace {

// Volume and pan of the PlayMusicFile music, in the sound handles' units;
// they carry over to every later music file.
struct FileMusicLevels {
  int volume = 10000;
  int pan = 0;
};
FileMusicLevels g_fileMusic;

int ClampVolume(int volume) { return volume < 0 ? 0 : volume > 10000 ? 10000 : volume; }
int ClampPan(int pan) { return pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan; }

}  // namespace

void ResetMusicLevels() { g_fileMusic = FileMusicLevels{}; }

extern "C" int PlayMusicFile(const char* path, int playType) {
  if (!SoundState.started) return LogNotStarted("PlayMusicFile");
  if (SoundState.music != -1) {
    DeleteSoundHandle(SoundState.music);
    SoundState.music = -1;
  }
  // Music always loads synchronously with one buffer; LoadSoundFile never
  // queues work in this engine.
  int music = LoadSoundFile(path, 1, -1);
  SoundState.music = music;
  if (music == -1) return -1;
  SetSoundVolume(g_fileMusic.volume, music);
  SetSoundPan(g_fileMusic.pan, music);
  PlaySoundHandle(music, playType, 1);
  return 0;
}

extern "C" int SetMusicVolume(int volume) {
  if (!SoundState.started) return LogNotStarted("SetMusicVolume");
  g_fileMusic.volume = ClampVolume(volume);
  if (SoundState.music != -1) SetSoundVolume(g_fileMusic.volume, SoundState.music);
  return 0;
}

extern "C" int GetMusicVolume(void) {
  return SoundState.started ? g_fileMusic.volume : LogNotStarted("GetMusicVolume");
}

extern "C" int SetMusicPan(int pan) {
  if (!SoundState.started) return LogNotStarted("SetMusicPan");
  g_fileMusic.pan = ClampPan(pan);
  if (SoundState.music != -1) SetSoundPan(g_fileMusic.pan, SoundState.music);
  return 0;
}

extern "C" int GetMusicPan(void) { return SoundState.started ? g_fileMusic.pan : LogNotStarted("GetMusicPan"); }

// ---------------------------------------------------------------------------
// Linear levels and the engine's hundredths of a decibel: the mixer's gain
// is 10^(hundredths / 2000), full volume 10000 being 0 dB.

extern "C" int ConvertLinearToVolume(float linear) {
  if (!(linear > 0.0f)) return 0;   // also NaN
  if (linear >= 1.0f) return 10000;
  long v = 10000 + std::lround(2000.0 * std::log10(static_cast<double>(linear)));
  return v < 0 ? 0 : static_cast<int>(v);
}

extern "C" float ConvertVolumeToLinear(int volume) {
  if (volume <= 0) return 0.0f;
  if (volume >= 10000) return 1.0f;
  return static_cast<float>(std::pow(10.0, (volume - 10000) / 2000.0));
}

extern "C" int ConvertBalanceToPan(float balance) {
  if (!(balance == balance) || balance == 0.0f) return 0;
  // The far side is turned down to 1 - |balance| of its level.
  double keep = 1.0 - std::fabs(static_cast<double>(balance));
  long atten = keep <= 0.0 ? 10000 : std::lround(-2000.0 * std::log10(keep));
  if (atten > 10000) atten = 10000;
  return static_cast<int>(balance > 0.0f ? atten : -atten);
}

extern "C" float ConvertPanToBalance(int pan) {
  int p = ClampPan(pan);
  if (p == 0) return 0.0f;
  int a = p < 0 ? -p : p;
  double far = a >= 10000 ? 0.0 : std::pow(10.0, -a / 2000.0);
  float b = static_cast<float>(1.0 - far);
  return p > 0 ? b : -b;
}

// ---------------------------------------------------------------------------
// The MIDI soundfont: the one SetMidiSoundFont chose, else QV_SOUNDFONT
// when sound starts, else the system's General MIDI soundfonts.

namespace {
std::string g_soundFontChoice;   // system paths, ':'-separated; empty: none chosen
}  // namespace

void ApplySoundFontChoice() {
  if (!g_soundFontChoice.empty()) {
    MediaSetSoundFonts(g_soundFontChoice.c_str());
    return;
  }
  const char* env = std::getenv("QV_SOUNDFONT");
  if (env && *env) MediaSetSoundFonts(env);
}

extern "C" int SetMidiSoundFont(const char* path) {
  if (!path || !*path) {
    g_soundFontChoice.clear();
    // Back to the environment's choice or the system's soundfonts.
    MediaSetSoundFonts(nullptr);
    ApplySoundFontChoice();
    return 0;
  }
  std::string chosen = PlatTextToUtf8(path);
  // A soundfont that cannot be read is refused at once, not at the next MIDI load.
  std::FILE* f = std::fopen(chosen.c_str(), "rb");
  if (!f) {
    LogFormat("音色ファイル (SoundFont) %s を開けません", path);
    return -1;
  }
  std::fclose(f);
  g_soundFontChoice = chosen;
  MediaSetSoundFonts(g_soundFontChoice.c_str());
  return 0;
}

extern "C" int IsMusicPlaying(void) {
  if (!SoundState.started) return LogNotStarted("IsMusicPlaying");
  if (SoundState.music == -1) return 0;
  return IsSoundHandlePlaying(SoundState.music);
}

extern "C" int StopMusicPlayback(void) {
  if (!SoundState.started) return LogNotStarted("StopMusicPlayback");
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
  if (!SoundState.started) return LogNotStarted("LoadMusicFile");
  if (!path) return LogFormat("LoadMusicFile: ファイル名がありません");
  char full[FILE_PATH_MAX];
  if (ConvertFullPath(path, full, nullptr) != 0) return -1;
  int handle = CreateHandle(HTYPE_MUSIC, -1);
  if (handle == -1) return -1;
  return FinishMusicLoad(handle, LoadMusicMem(handle, full, 0));
}

extern "C" int LoadMusicMemory(const void* data, int size) {
  if (!SoundState.started) return LogFormat("LoadMusicMemory: サウンドの初期化が済んでいません");
  if (!data || size <= 0) return LogFormat("LoadMusicMemory: 音楽データがありません( サイズ %d )", size);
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

namespace {
// The sound a music handle plays in, or -1.
int MusicSound(int musicHandle) {
  MusicRecord* m = GetMusicRecord(musicHandle, 0);
  return m ? m->sound : -1;
}
}  // namespace

extern "C" int SetMusicHandleVolume(int volume, int musicHandle) {
  int sound = MusicSound(musicHandle);
  return sound == -1 ? -1 : SetSoundVolume(ClampVolume(volume), sound);
}

extern "C" int GetMusicHandleVolume(int musicHandle) {
  int sound = MusicSound(musicHandle);
  return sound == -1 ? -1 : GetSoundVolume(sound);
}

extern "C" int SetMusicHandlePan(int pan, int musicHandle) {
  int sound = MusicSound(musicHandle);
  return sound == -1 ? -1 : SetSoundPan(pan, sound);
}

extern "C" int GetMusicHandlePan(int musicHandle) {
  int sound = MusicSound(musicHandle);
  return sound == -1 ? -1 : GetSoundPan(sound);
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
