// Sound start and end, the service thread, sound handles and their loading,
// playing, querying and deletion, and the pause of all sounds while the
// application is inactive.
#include "engine/sound/sound.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/pump.h"
#include "platform/audio.h"
#include "qvlib.h"

SoundStateRecord SoundState;
SoundDefaultsRecord SoundDefaults = {CREATE_DECODED, 0, 2, 0, 0, 0};

namespace {

// Tried first; MEMORY_BUFFER_FLAGS_NO_FREQ, the same set without frequency control, is the
// fallback when a buffer cannot be made with it.
constexpr uint32_t MEMORY_BUFFER_FLAGS = AUDIO_BUFFER_GLOBALFOCUS | AUDIO_BUFFER_CTRLVOLUME |
                                        AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_CTRLFREQUENCY |
                                        AUDIO_BUFFER_STATIC;
constexpr uint32_t MEMORY_BUFFER_FLAGS_NO_FREQ =
    AUDIO_BUFFER_GLOBALFOCUS | AUDIO_BUFFER_CTRLVOLUME | AUDIO_BUFFER_CTRLPAN | AUDIO_BUFFER_STATIC;

// Volume, pan and frequency start at 0 in the buffer's units: SetSoundVolume stores 0 for a volume
// of 10000 and SetSoundFrequency stores 0 for -1. The stream fields start unprimed.
void InitSoundRecord(HandleHeader* h) {
  SoundRecord* r = reinterpret_cast<SoundRecord*>(h);
  r->kind = SOUND_KIND_MEMORY;
  r->volume = 0;
  r->pan = 0;
  r->frequency = 0;
  r->stream.master = -1;
  r->stream.owner = -1;
  r->stream.writeCursor = STREAM_NOT_PRIMED;
  r->stream.writeLimit = -1;
  for (auto& s : r->stream.sources) s.loopEnd = -1;
}

// Every one of the MAX_SOUND_BUFFERS slots is stopped and released, not only bufferCount of them.
// The PCM block is shared through the pcmRefs count and freed, with the count, by the last record
// to let go; a record with no count owns its block alone. Clearing the fields keeps a second call
// from freeing the PCM again.
void ReleaseMemorySound(SoundRecord* r) {
  for (int i = 0; i < MAX_SOUND_BUFFERS; ++i) {
    if (SoundBufferIsPlaying(&r->buffers[i]) == 1) SoundBufferStop(&r->buffers[i]);
    SoundBufferRelease(&r->buffers[i]);
  }
  if (r->pcmRefs) {
    if (--*r->pcmRefs <= 0) {
      if (r->pcm) QV_FREE(r->pcm);
      QV_FREE(r->pcmRefs);
    }
  } else if (r->pcm) {
    QV_FREE(r->pcm);
  }
  r->pcm = nullptr;
  r->pcmRefs = nullptr;
  r->pcmSize = 0;
  r->bufferCount = 0;
}

// Stream sounds have their own teardown; anything else is a memory sound.
int TerminateSound(HandleHeader* h) {
  SoundRecord* r = reinterpret_cast<SoundRecord*>(h);
  if (r->kind == SOUND_KIND_STREAM) return TerminateStreamSound(r);
  ReleaseMemorySound(r);
  return 0;
}

int TerminateSoftSoundCb(HandleHeader* h) { return TerminateSoftSound(h); }
int TerminateMusicCb(HandleHeader* h) { return TerminateMusic(h); }

// One pass every 10 ms refills the stream sounds and feeds the soft players until EndSound asks
// for a stop or sound ends; storing 2 tells EndSound's wait that the loop is left.
void ServiceThread(ThreadRecord*, void*) {
  while (SoundState.stopRequest.load() == 0 && SoundState.started) {
    RefillAllStreamSounds();
    ServiceAllSoftSoundPlayers();
    SleepMs(10);
  }
  SoundState.stopRequest.store(2);
}

int LogDevice(const char* module, const char* description, void*) {
  LogFormat("モジュール名:%15s  ドライバ記述:%s ", module, description);
  return 1;
}

// Logs the devices, the driver name and, when the capabilities can be read, the sample rate range,
// the memory and the supported sample formats.
void DeviceReport() {
  LogIndentIn();
  LogWrite("DirectSound デバイスを列挙します\n");
  LogIndentIn();
  AudioEnumerateDevices(LogDevice, nullptr);
  LogFormat("サウンド出力: %s", AudioGetDriverName());
  LogIndentOut();
  AudioCaps caps{};
  if (AudioGetCaps(&caps) == 0) {
    auto ok = [&](uint32_t bit) { return (caps.flags & bit) ? "OK" : "NO"; };
    LogFormat("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
              caps.maxSecondarySampleRate / 1000.0, caps.minSecondarySampleRate / 1000.0);
    LogFormat("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n",
              caps.totalHwMemBytes / 1024.0, caps.freeHwMemBytes / 1024.0);
    LogWrite("利用可能サンプリング精度\n");
    LogFormat(" プライマリ １６bit = %s  ８bit = %s ", ok(AUDIO_CAPS_PRIMARY16BIT),
              ok(AUDIO_CAPS_PRIMARY8BIT));
    LogFormat(" セカンダリ １６bit = %s  ８bit = %s \n", ok(AUDIO_CAPS_SECONDARY16BIT),
              ok(AUDIO_CAPS_SECONDARY8BIT));
    LogWrite("利用可能チャンネル\n");
    LogFormat(" プライマリ MONO = %s  STEREO = %s ", ok(AUDIO_CAPS_PRIMARYMONO),
              ok(AUDIO_CAPS_PRIMARYSTEREO));
    LogFormat(" セカンダリ MONO = %s  STEREO = %s \n", ok(AUDIO_CAPS_SECONDARYMONO),
              ok(AUDIO_CAPS_SECONDARYSTEREO));
  }
  LogIndentOut();
}

// Plays a 400-byte loop of zeros, 100 frames of 44100 Hz 16-bit stereo; a failure is only logged
// and sound starts anyway.
void CreateSilentBuffer() {
  PLAT_WAVEFORMATEX f{};
  f.formatTag = 1;
  f.channels = 2;
  f.samplesPerSec = 44100;
  f.avgBytesPerSec = 176400;
  f.blockAlign = 4;
  f.bitsPerSample = 16;
  if (SoundBufferCreate(&SoundState.silent, AUDIO_BUFFER_GLOBALFOCUS | AUDIO_BUFFER_STATIC, 400,
                        &f) != 0) {
    LogWrite("無音バッファの作成に失敗しました");
    return;
  }
  void *p1, *p2;
  uint32_t n1, n2;
  if (SoundBufferLock(&SoundState.silent, 0, 400, &p1, &n1, &p2, &n2) != 0) {
    LogWrite("無音バッファのロックに失敗しました");
    return;
  }
  std::memset(p1, 0, n1);
  if (p2) std::memset(p2, 0, n2);
  SoundBufferUnlock(&SoundState.silent, p1, n1, p2, n2);
  SoundBufferPlay(&SoundState.silent, 1);
}

// The locks are made once and kept across EndSound, so a later StartSound reuses them.
void EnsureLocks() {
  if (SoundState.locksReady) return;
  InitCriticalSection(&SoundState.soundLock);
  InitCriticalSection(&SoundState.softLock);
  SoundState.locksReady = 1;
}

}  // namespace

// ---------------------------------------------------------------------------

int StartSound() {
  // A second start without EndSound is refused.
  if (SoundState.started) return -1;
  EnsureLocks();
  LogWrite("DirectSound の初期化を行います\n");
  LogWrite("DirectSound インターフェースの取得を行います....  ");
  // Nothing has been made yet, so a failed open needs no cleanup.
  if (AudioOpenDevice() != 0) {
    LogWrite("DirectSoundインターフェースの作成に失敗しました\n");
    return -1;
  }
  LogWrite("成功\n");
  LogWrite("引き続きインターフェースの初期化処理...  ");
  LogWrite("成功\n");

  AudioBufferDesc primary{AUDIO_BUFFER_PRIMARY, 0, nullptr};
  SoundState.primary = AudioCreateBuffer(&primary);
  if (!SoundState.primary) {
    LogWrite("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    AudioCloseDevice();
    return -1;
  }
  // The primary format follows the capability flags: stereo and 16 bits where offered, the rate
  // capped at 44100; e.g. stereo 16-bit gives 4-byte frames and 176400 bytes a second. A failed
  // format set is only logged.
  AudioCaps caps{};
  AudioGetCaps(&caps);
  AudioPcmFormat pf{};
  pf.formatTag = 1;
  pf.channels = (caps.flags & AUDIO_CAPS_PRIMARYSTEREO) ? 2 : 1;
  pf.bitsPerSample = (caps.flags & AUDIO_CAPS_PRIMARY16BIT) ? 16 : 8;
  pf.samplesPerSec = caps.maxSecondarySampleRate < 44100 ? caps.maxSecondarySampleRate : 44100;
  pf.blockAlign = static_cast<uint16_t>(pf.channels * pf.bitsPerSample / 8);
  pf.avgBytesPerSec = pf.samplesPerSec * pf.blockAlign;
  if (AudioSetFormat(SoundState.primary, &pf) != 0)
    LogWrite("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");

  // Reset before creating, so a failed creation leaves an invalid buffer that EndSound skips.
  SoundState.silent = SoundBuffer{};
  CreateSilentBuffer();

  // Each start resets the load defaults, the file-music levels and the soundfont choice.
  SoundDefaults.createType = CREATE_DECODED;
  SoundDefaults.oggSampleBytes = 2;
  ResetMusicLevels();
  ApplySoundFontChoice();

  DeviceReport();

  // The three handle types are registered before the bulk deletes below, each with its record
  // size, handle cap and init and teardown callbacks.
  RegisterHandleType(HTYPE_SOUND, sizeof(SoundRecord), SOUND_HANDLE_MAX, InitSoundRecord,
                     TerminateSound, "サウンド");
  RegisterHandleType(HTYPE_SOFT_SOUND, sizeof(SoftSoundRecord), SOFT_SOUND_HANDLE_MAX, nullptr,
                     TerminateSoftSoundCb, "ソフトサウンド");
  RegisterHandleType(HTYPE_MUSIC, sizeof(MusicRecord), MUSIC_HANDLE_MAX, InitMusicRecord,
                     TerminateMusicCb, "ミュージック");
  SoundState.streams = nullptr;
  SoundState.players = nullptr;
  // started is set before the bulk deletes; DeleteAllSoundHandles also clears the file music's
  // handle.
  SoundState.started = 1;
  DeleteAllSoundHandles();
  DeleteAllSoftSoundData();
  DeleteAllSoftSoundPlayers();

  SoundState.threadCreated = 0;
  SoundState.stopRequest.store(0);
  // The service thread runs only with more than one processor; otherwise ServiceSound does the
  // same work when called. The thread is started, given its priority, then resumed, and
  // threadCreated is set only when starting succeeded.
  if (ProcessorCount > 1) {
    SoundState.thread = ThreadRecord{};
    if (StartWorkerThread(&SoundState.thread, ServiceThread, nullptr, "qv-sound") == 0) {
      SetWorkerThreadPriority(&SoundState.thread, 3);
      ResumeWorkerThread(&SoundState.thread);
      SoundState.threadCreated = 1;
    }
  }
  LogWrite("DirectSound の初期化は正常に終了しました\n");
  return 0;
}

int EndSound() {
  if (!SoundState.started) return -1;
  // The thread is stopped first so no refill or player pass runs while the handles are deleted;
  // messages are pumped while waiting for its 2.
  if (SoundState.threadCreated) {
    SoundState.stopRequest.store(1);
    while (SoundState.stopRequest.load() != 2) {
      PumpMessages();
      SleepMs(2);
    }
    JoinWorkerThread(&SoundState.thread);
    CloseWorkerThread(&SoundState.thread);
    SoundState.threadCreated = 0;
  }
  // Handles go before their types are unregistered, and the music temp file with them.
  DeleteAllSoundHandles();
  DeleteAllSoftSoundData();
  DeleteAllSoftSoundPlayers();
  DeleteAllMusicHandles();
  DeleteMusicTempFile();
  // Every MIDI stream is closed now: the kept soundfont goes with sound.
  MediaFreeKeptSoundFont();
  UnregisterHandleType(HTYPE_SOUND);
  UnregisterHandleType(HTYPE_SOFT_SOUND);
  UnregisterHandleType(HTYPE_MUSIC);
  SoundState.streams = nullptr;
  SoundState.players = nullptr;
  // The silent loop and the primary buffer go after all handles, then the device.
  if (SoundState.silent.valid) {
    SoundBufferStop(&SoundState.silent);
    SoundBufferRelease(&SoundState.silent);
  }
  if (SoundState.primary) {
    AudioStop(SoundState.primary);
    AudioReleaseBuffer(SoundState.primary);
    SoundState.primary = nullptr;
  }
  AudioCloseDevice();
  LogWrite("DirectSound の終了処理は正常に終了しました\n");
  // started is cleared only at the end; TerminateMusic tests it during the deletes above.
  SoundState.started = 0;
  SoundState.music = -1;
  return 0;
}

// The same work as one pass of the service thread.
void ServiceSound() {
  if (!SoundState.started) return;
  RefillAllStreamSounds();
  ServiceAllSoftSoundPlayers();
}

int DeleteAllSoundHandles() {
  // The file music plays in a sound handle, so its index is cleared with the rest.
  SoundState.music = -1;
  return DeleteAllHandles(HTYPE_SOUND, nullptr);
}

SoundRecord* GetSoundRecord(int handle) {
  if (!SoundState.started) return nullptr;
  return CheckHandleAs<SoundRecord>(handle, HTYPE_SOUND, 0);
}

// ---------------------------------------------------------------------------
// Loading

namespace {

}  // namespace

// Reads a whole file through the file-access table. On failure logs the
// cause and returns null.
void* ReadWholeFileImage(const char* path, int* size) {
  // The size comes from seeking to the end: a 0-byte file still gets a 1-byte block and size 0,
  // and a negative tell fails. *size is what was actually read, which may be short. The caller
  // frees the block with QV_FREE.
  FileHandle fh = FileOpen(path, 0, 1, 0);
  if (!fh) {
    LogFormat("右記のファイルのオープンに失敗しました：%s", path);
    return nullptr;
  }
  FileSeek(fh, 0, STREAM_SEEK_END);
  int32_t n = FileTell(fh);
  FileSeek(fh, 0, STREAM_SEEK_SET);
  void* image = n >= 0 ? QV_ALLOC(n > 0 ? n : 1) : nullptr;
  if (!image) {
    FileClose(fh);
    LogFormat("右記のファイルのロードに必要なメモリの確保に失敗しました：%s", path);
    return nullptr;
  }
  size_t got = n > 0 ? FileRead(image, 1, static_cast<size_t>(n), fh) : 0;
  FileClose(fh);
  *size = static_cast<int>(got);
  return image;
}

namespace {

// The first buffer is tried with frequency control, then without; the rest are duplicates of it. A
// failed duplicate ends the run, so bufferCount may fall below count but is at least 1.
int CreateMemoryBuffers(SoundRecord* r, const PLAT_WAVEFORMATEX* f, int bytes, int count) {
  if (SoundBufferCreate(&r->buffers[0], MEMORY_BUFFER_FLAGS, bytes, f) != 0 &&
      SoundBufferCreate(&r->buffers[0], MEMORY_BUFFER_FLAGS_NO_FREQ, bytes, f) != 0) {
    LogWrite("DirectSoundBuffer の作成に失敗しました\n");
    return -1;
  }
  int made = 1;
  for (; made < count; ++made)
    if (SoundBufferDuplicate(&r->buffers[made], &r->buffers[0]) != 0) break;
  r->bufferCount = made;
  r->currentBuffer = 0;
  return 0;
}

// Each buffer is locked from offset 0 for bytes and the PCM fills the locked pieces in order; any
// failure stops at that buffer.
int CopyPcmIntoBuffers(SoundRecord* r, int bytes) {
  for (int i = 0; i < r->bufferCount; ++i) {
    void *p1, *p2;
    uint32_t n1, n2;
    if (SoundBufferLock(&r->buffers[i], 0, bytes, &p1, &n1, &p2, &n2) != 0) {
      LogWrite("サウンドデータの転送に失敗しました_1");
      return -1;
    }
    std::memcpy(p1, r->pcm, n1);
    if (p2) std::memcpy(p2, static_cast<char*>(r->pcm) + n1, n2);
    if (SoundBufferUnlock(&r->buffers[i], p1, n1, p2, n2) != 0) {
      LogWrite("サウンドデータの転送に失敗しました_2");
      return -1;
    }
  }
  return 0;
}

}  // namespace

// A decoded image becomes PCM held in memory buffers or, when too long or when the buffers cannot
// be made, a stream sound. An adoptImage pointing at image lets a stream take that block instead
// of copying it; *adoptImage is then set to null.
int LoadSoundMemory(SoundLoadSettings* settings, int handle, const void* image, int size,
                    int bufferCount, int unionHandle, int loading, void** adoptImage) {
  // Over the cap is refused, not clamped; LoadSoundFile clamps before calling.
  if (bufferCount > MAX_SOUND_BUFFERS) return -1;
  // A count below one would leave the sound with no buffer to play.
  if (bufferCount < 1) bufferCount = 1;
  SoundRecord* r = CheckHandleAs<SoundRecord>(handle, HTYPE_SOUND, 1);
  // The failure is logged only when the handle itself was good.
  if (!r || !image || size <= 0) {
    if (r) LogFormat("音声ファイルのＰＣＭへの変換に失敗しました");
    return -1;
  }
  StreamData st;
  if (OpenMemStreamData(image, size, &st) != 0) {
    LogFormat("音声ファイルのＰＣＭへの変換に失敗しました");
    return -1;
  }
  SoundConverter conv;
  std::memset(&conv, 0, sizeof conv);
  if (OpenSoundConverter(&conv, &st, settings->detectFlags, settings->oggSampleBytes,
                         settings->oggVariant) != 0) {
    st.ops.Close(st.data);
    LogFormat("音声ファイルのＰＣＭへの変換に失敗しました");
    return -1;
  }
  // The converter's reported size decides before anything is decoded, so a
  // long file costs no more than opening it. A length that was not announced
  // (or was announced short) shows while decoding: the decode stops once it
  // passes the limit, and the file streams after all.
  PLAT_WAVEFORMATEX f{};
  GetSoundConverterFormat(&conv, &f);
  int64_t reported = GetSoundConverterSize(&conv);
  // A zero byte rate cannot be divided by, so such a sound streams.
  bool stream = f.avgBytesPerSec == 0 || reported / f.avgBytesPerSec > SOUND_DECODED_MAX_SECONDS;
  void* pcm = nullptr;
  int pcmSize = 0;
  int bytes = 0;
  if (!stream) {
    // One byte short of SOUND_DECODED_MAX_SECONDS + 1 seconds, the first size the division below
    // would stream; e.g. at 176400 bytes a second and a cap of N, (N + 1) * 176400 - 1 bytes still
    // divide to N.
    int64_t most = (static_cast<int64_t>(SOUND_DECODED_MAX_SECONDS) + 1) * f.avgBytesPerSec - 1;
    int rc = DecodeSoundToMemoryLimited(&conv, &f, &pcm, &pcmSize, most);
    if (rc < 0) {
      CloseSoundConverter(&conv);
      st.ops.Close(st.data);
      LogFormat("音声ファイルを格納するメモリ領域の確保に失敗しました");
      return -1;
    }
    stream = rc == 1 || static_cast<int64_t>(pcmSize) / f.avgBytesPerSec > SOUND_DECODED_MAX_SECONDS;
    // A trailing partial frame is dropped.
    bytes = f.blockAlign ? pcmSize - pcmSize % f.blockAlign : 0;
    // Memory buffers that cannot be made send the sound down the stream path.
    if (!stream && CreateMemoryBuffers(r, &f, bytes, bufferCount) != 0) stream = true;
    // The PCM is not kept for a stream.
    if (stream && pcm) QV_FREE(pcm);
  }
  if (stream) {
    // The caller's settings are changed to record the stream.
    settings->createType = CREATE_STREAM_MEMORY;
    if (adoptImage && *adoptImage == image) {
      // The open decoder and the block it reads become the stream's source:
      // a long file is scanned and opened once, and never copied.
      *adoptImage = nullptr;
      // The converter may have decoded part of the file already, so it is rewound before the
      // stream takes it.
      SeekSoundConverter(&conv, 0);
      if (AddStreamSoundConverter(settings, handle, const_cast<void*>(image), size, &st, &conv,
                                  unionHandle, loading) != 0)
        return -1;
    } else {
      // The caller keeps its image: the stream reads a copy of its own.
      // Opening costs a scan; nothing has been decoded that is thrown away.
      CloseSoundConverter(&conv);
      st.ops.Close(st.data);
      if (AddStreamSoundMemory(settings, image, size, 0, handle, STREAM_SOURCE_MEMORY,
                               unionHandle, loading) != 0)
        return -1;
    }
    PrimeStreamSound(handle, loading);
    return 0;
  }
  CloseSoundConverter(&conv);
  st.ops.Close(st.data);

  // Memory path: the decoded format and its rate become the record's.
  r->format = f;
  r->frequency = static_cast<int>(f.samplesPerSec);
  r->pcm = pcm;
  r->pcmSize = bytes;
  // This record holds the count's first reference.
  r->pcmRefs = static_cast<int*>(QV_ALLOC(sizeof(int)));
  if (!r->pcmRefs) {
    LogFormat("サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
    // Frees the buffers and the PCM together.
    ReleaseMemorySound(r);
    return -1;
  }
  *r->pcmRefs = 1;
  if (CopyPcmIntoBuffers(r, bytes) != 0) {
    ReleaseMemorySound(r);
    return -1;
  }
  return 0;
}

// A handle is made first and deleted on every failure, so the result is a usable handle or -1. In
// decoded mode the whole file is read and handed on with the offer to adopt it; otherwise the path
// goes to AddStreamSoundFile.
extern "C" int LoadSoundFile(const char* path, int bufferCount, int unionHandle) {
  if (!SoundState.started) return LogNotStarted("LoadSoundFile");
  if (!path) return LogFormat("LoadSoundFile: ファイル名がありません");
  SoundLoadSettings settings{};
  settings.createType = SoundDefaults.createType;
  settings.detectFlags = SoundDefaults.detectFlags;
  settings.oggSampleBytes = SoundDefaults.oggSampleBytes;
  settings.oggVariant = SoundDefaults.oggVariant;
  int handle = CreateHandle(HTYPE_SOUND, -1);
  if (handle == -1) return -1;
  char full[FILE_PATH_MAX];
  if (ConvertFullPath(path, full, nullptr) != 0) {
    LogFormat("右記のファイルのオープンに失敗しました：%s", path);
    LogFormat("右記の音声ファイルのロードに失敗しました_1：%s", path);
    DeleteHandle(handle);
    return -1;
  }
  int rc;
  if (settings.createType == CREATE_DECODED) {
    int size = 0;
    void* image = ReadWholeFileImage(full, &size);
    if (!image) {
      LogFormat("右記の音声ファイルのロードに失敗しました_1：%s", full);
      DeleteHandle(handle);
      return -1;
    }
    // A buffer count over the cap is clamped.
    int count = bufferCount > MAX_SOUND_BUFFERS ? MAX_SOUND_BUFFERS : bufferCount;
    rc = LoadSoundMemory(&settings, handle, image, size, count, -1, 0, &image);
    // image is null only when a stream took it; otherwise it is freed here.
    if (image) QV_FREE(image);
    if (rc != 0) LogFormat("右記の音声ファイルのロードに失敗しました_2：%s", full);
  } else {
    rc = AddStreamSoundFile(&settings, full, 0, handle, STREAM_SOURCE_FILE, unionHandle, 0);
    if (rc == 0) PrimeStreamSound(handle);
  }
  if (rc != 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

// ---------------------------------------------------------------------------
// Playing

extern "C" int IsSoundHandlePlaying(int handle) {
  // A memory sound plays if any of its buffers does; -1 for a handle that is not a sound.
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  if (r->kind == SOUND_KIND_STREAM) return IsStreamSoundPlaying(r);
  for (int i = 0; i < r->bufferCount; ++i)
    if (SoundBufferIsPlaying(&r->buffers[i]) == 1) return 1;
  return 0;
}

// Returns when the message pump reports nonzero or the handle stops playing, a deleted handle's -1
// included; always 0.
int WaitForSoundEnd(int handle) {
  for (;;) {
    if (PumpMessages() != 0) break;
    if (IsSoundHandlePlaying(handle) != 1) break;
    SleepMs(1);
  }
  return 0;
}

// Each play moves to the next buffer in turn, so with several buffers a sound can overlap itself;
// e.g. 3 buffers, current 2, the next is 0. The cursor of the buffer left is read first, and
// without topPositionFlag the new buffer starts there.
extern "C" int PlaySoundHandle(int handle, int playType, int topPositionFlag) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  WaitWhileInactive();
  r = GetSoundRecord(handle);   // the wait pumps messages: the handle may be gone
  if (!r) return -1;
  if (r->kind == SOUND_KIND_STREAM) return PlayStreamSound(handle, playType, topPositionFlag);
  if (r->bufferCount <= 0) return -1;

  uint32_t cursor = 0;
  SoundBufferGetPosition(&r->buffers[r->currentBuffer], &cursor, nullptr);
  r->currentBuffer = (r->currentBuffer + 1) % r->bufferCount;
  SoundBuffer* b = &r->buffers[r->currentBuffer];
  int playing = SoundBufferIsPlaying(b);
  if (playing == -1) return -1;
  // A buffer still playing is left alone unless topPositionFlag asks to restart it from 0.
  if (playing == 1) {
    if (!topPositionFlag) return 0;
    SoundBufferStop(b);
  }
  SoundBufferSetPosition(b, topPositionFlag ? 0 : cursor);
  // The stored levels are set again on the buffer before each start.
  SoundBufferSetVolume(b, r->volume);
  SoundBufferSetPan(b, r->pan);
  SoundBufferSetFrequency(b, r->frequency);
  if (SoundBufferPlay(b, playType == PLAY_LOOP) != 0) return -1;
  // PLAY_NORMAL blocks here until the sound ends or the pump reports nonzero.
  if (playType == PLAY_NORMAL) WaitForSoundEnd(handle);
  return 0;
}

extern "C" int StopSoundHandle(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  if (r->kind == SOUND_KIND_STREAM) return StopStreamSound(handle);
  for (int i = 0; i < r->bufferCount; ++i) {
    // Clearing the saved pause state keeps ResumeAllSounds from restarting a stopped buffer. A
    // failed query returns -1 and leaves later buffers as they were.
    r->statusSaved[i] = 0;
    r->wasPlaying[i] = 0;
    int playing = SoundBufferIsPlaying(&r->buffers[i]);
    if (playing == -1) return -1;
    if (playing == 1) SoundBufferStop(&r->buffers[i]);
  }
  return 0;
}

extern "C" int DeleteSoundHandle(int handle) {
  // Checks that the handle is a live sound before deleting it.
  if (!GetSoundRecord(handle)) return -1;
  return DeleteHandle(handle);
}

// ---------------------------------------------------------------------------
// Volume, pan, frequency, position, time

namespace {
// The buffer a setter or getter acts on: the current one of a memory sound,
// the ring of a stream sound.
SoundBuffer* CurrentBuffer(SoundRecord* r) {
  // Null when a memory sound has no buffers.
  if (r->kind == SOUND_KIND_STREAM) return StreamBufferOf(r);
  if (r->bufferCount <= 0) return nullptr;
  return &r->buffers[r->currentBuffer];
}

// Setters reach every buffer, so whichever one plays next already carries the setting.
template <class Fn>
void ForEachBuffer(SoundRecord* r, Fn fn) {
  if (r->kind == SOUND_KIND_STREAM) {
    if (SoundBuffer* b = StreamBufferOf(r)) fn(b);
    return;
  }
  for (int i = 0; i < r->bufferCount; ++i) fn(&r->buffers[i]);
}

// e.g. 88200 frames at 44100 Hz give 2000 ms; a rate of 0 gives 0.
int64_t FramesToMs(int64_t frames, const PLAT_WAVEFORMATEX& f) {
  return f.samplesPerSec ? frames * 1000 / f.samplesPerSec : 0;
}
}  // namespace

extern "C" int SetSoundVolume(int volume, int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  // Volumes of 0 to 10000 become device units 10000 below: 9000 becomes -1000 and 10000 becomes 0.
  // Anything above 10000 also gives 0, and the result never goes below AUDIO_VOLUME_MIN.
  int v = volume > 10000 ? 0 : volume - 10000;
  if (v < AUDIO_VOLUME_MIN) v = AUDIO_VOLUME_MIN;
  ForEachBuffer(r, [&](SoundBuffer* b) { SoundBufferSetVolume(b, v); });
  r->volume = v;
  return 0;
}

extern "C" int GetSoundVolume(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  SoundBuffer* b = CurrentBuffer(r);
  if (!b || !b->valid) return -1;
  // The device value is turned back: -1000 reads as 9000.
  return SoundBufferGetVolume(b) + 10000;
}

extern "C" int SetSoundPan(int pan, int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  int p = pan < AUDIO_PAN_LEFT ? AUDIO_PAN_LEFT : pan > AUDIO_PAN_RIGHT ? AUDIO_PAN_RIGHT : pan;
  ForEachBuffer(r, [&](SoundBuffer* b) { SoundBufferSetPan(b, p); });
  r->pan = p;
  return 0;
}

extern "C" int GetSoundPan(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  int p = 0;
  if (SoundBufferGetPan(CurrentBuffer(r), &p) != 0) return -1;
  return p;
}

extern "C" int SetSoundFrequency(int hz, int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  // -1 stores 0, the value a new sound starts with.
  int f = hz == -1 ? 0 : hz;
  ForEachBuffer(r, [&](SoundBuffer* b) { SoundBufferSetFrequency(b, f); });
  r->frequency = f;
  return 0;
}

extern "C" int GetSoundFrequency(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  return SoundBufferGetFrequency(CurrentBuffer(r));
}

extern "C" int SetSoundPosition(int bytePosition, int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  // A stream has its own position path; a memory sound's position is a byte offset in its current
  // buffer and cannot be negative.
  if (r->kind == SOUND_KIND_STREAM) return SetStreamSoundPosition(r, bytePosition);
  if (bytePosition < 0) return -1;
  return SoundBufferSetPosition(CurrentBuffer(r), static_cast<uint32_t>(bytePosition)) == 0 ? 0
                                                                                           : -1;
}

extern "C" int GetSoundPosition(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  if (r->kind == SOUND_KIND_STREAM) return GetStreamSoundPosition(r);
  uint32_t play = 0;
  if (SoundBufferGetPosition(CurrentBuffer(r), &play, nullptr) != 0) return -1;
  return static_cast<int>(play);
}

extern "C" int GetSoundTotalSamples(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  if (r->kind == SOUND_KIND_STREAM) return r->stream.totalFrames;
  return r->format.blockAlign ? r->pcmSize / r->format.blockAlign : 0;
}

extern "C" int GetSoundTotalTime(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  if (!r) return -1;
  // e.g. 441000 frames at 44100 Hz give 10000 ms.
  int frames = GetSoundTotalSamples(handle);
  return static_cast<int>(FramesToMs(frames, r->format));
}

extern "C" int GetSoundCurrentTime(int handle) {
  SoundRecord* r = GetSoundRecord(handle);
  // A zero block alignment would divide by zero below, so it gives -1.
  if (!r || !r->format.blockAlign) return -1;
  if (r->kind == SOUND_KIND_STREAM) {
    int pos = GetStreamSoundPosition(r);
    // The stream's byte position becomes frames, then milliseconds, clamped to the sound's length.
    int64_t ms = FramesToMs(pos / r->format.blockAlign, r->format);
    int64_t total = FramesToMs(r->stream.totalFrames, r->format);
    return static_cast<int>(ms < total ? ms : total);
  }
  uint32_t play = 0;
  if (SoundBufferGetPosition(CurrentBuffer(r), &play, nullptr) != 0) return -1;
  // e.g. a cursor at byte 176400 with 4-byte frames at 44100 Hz: 44100 frames, 1000 ms.
  return static_cast<int>(FramesToMs(play / r->format.blockAlign, r->format));
}

// ---------------------------------------------------------------------------
// Pause while inactive

int PauseAllSounds() {
  // Under soundLock, each playing buffer of each sound is stopped with its state saved; a buffer
  // already saved is skipped, so a second pause keeps the first record. The walk starts after the
  // list head and ends at a node without a record. Soft players pause afterwards.
  if (!SoundState.started) return -1;
  {
    CriticalSectionLock lock(&SoundState.soundLock);
    HandleListNode* head = GetHandleListHead(HTYPE_SOUND);
    for (HandleListNode* n = head ? head->next : nullptr; n && n->record; n = n->next) {
      SoundRecord* r = reinterpret_cast<SoundRecord*>(n->record);
      for (int i = 0; i < MAX_SOUND_BUFFERS; ++i) {
        if (!r->buffers[i].valid || r->statusSaved[i]) continue;
        int playing = SoundBufferIsPlaying(&r->buffers[i]);
        // A failed query saves nothing for that buffer.
        if (playing < 0) {
          r->statusSaved[i] = 0;
          continue;
        }
        r->statusSaved[i] = 1;
        r->wasPlaying[i] = playing;
        if (playing) SoundBufferStop(&r->buffers[i]);
      }
    }
  }
  PauseAllSoftSoundPlayers();
  return 0;
}

// Buffers saved as playing restart with their own loop flag, and every saved flag is cleared, so
// buffers paused while stopped stay stopped.
int ResumeAllSounds() {
  if (!SoundState.started) return -1;
  {
    CriticalSectionLock lock(&SoundState.soundLock);
    HandleListNode* head = GetHandleListHead(HTYPE_SOUND);
    for (HandleListNode* n = head ? head->next : nullptr; n && n->record; n = n->next) {
      SoundRecord* r = reinterpret_cast<SoundRecord*>(n->record);
      for (int i = 0; i < MAX_SOUND_BUFFERS; ++i) {
        if (!r->buffers[i].valid) continue;
        if (r->statusSaved[i] && r->wasPlaying[i])
          SoundBufferPlay(&r->buffers[i], r->buffers[i].loop);
        r->statusSaved[i] = 0;
      }
    }
  }
  ResumeAllSoftSoundPlayers();
  return 0;
}
