// Sound handles, the sound device records and the entry points the engine's
// start, end and message processing call.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/file/stream.h"
#include "engine/sound/decode/converter.h"
#include "engine/sound/ringbuffer.h"

struct AudioBuffer;

constexpr int MAX_SOUND_BUFFERS = 10;
constexpr int MAX_STREAM_SOURCES = 3;
constexpr int STREAM_NOT_PRIMED = -800;
constexpr int SOUND_HANDLE_MAX = 32768;
constexpr int SOFT_SOUND_HANDLE_MAX = 8192;
constexpr int MUSIC_HANDLE_MAX = 256;
// A decoded sound longer than this many whole seconds is streamed instead.
constexpr int SOUND_DECODED_MAX_SECONDS = 180;

enum { SOUND_KIND_MEMORY = 0, SOUND_KIND_STREAM = 1 };
enum { CREATE_DECODED = 0, CREATE_STREAM_FILE = 1, CREATE_STREAM_MEMORY = 2 };
enum { STREAM_SOURCE_DECODED = 0, STREAM_SOURCE_MEMORY = 2, STREAM_SOURCE_FILE = 3 };

#ifndef PLAY_NORMAL
#define PLAY_NORMAL 0
#define PLAY_BACKGROUND 1
#define PLAY_LOOP 3
#endif

// One device buffer: each call answers -1 while the buffer is not valid.
struct SoundBuffer {
  int valid;
  AudioBuffer* buffer;
  int loop;        // of the last play
};

struct StreamSource {
  int8_t playCount;        // plays playCount + 1 times; -1 forever
  int kind;
  void* data;              // kinds 0 and 2: the block the converter reads
  int dataSize;
  StreamData stream;
  int loopStart;           // frames
  int loopEnd;             // frames; -1 none
  SoundConverter converter;
  int converterOpen;
};

struct SoundRecord;

struct StreamPart {
  int playType;
  int master;              // stream sound whose buffer this one uses, or -1
  int users;               // sounds sharing this one's buffer
  int owner;               // sound allowed to use this buffer now, or -1
  int deletionPending;
  int ringSize;
  int writeCursor;         // STREAM_NOT_PRIMED before the first fill
  int writeLimit;
  StreamSource sources[MAX_STREAM_SOURCES];
  int sourceCount, currentSource, playsDone, bytesDelivered;
  int totalFrames;
  int position;            // bytes played
  int lastCursor;
  uint8_t active, endFlag, markerPending, restartFlag;
  int restartPosition, marker;
  int endWriteOffset, endPlayCursor;
  uint8_t streamOwned[MAX_STREAM_SOURCES];
  SoundRecord* prev;       // stream list
  SoundRecord* next;
};

struct SoundRecord {
  HandleHeader header;
  int statusSaved[MAX_SOUND_BUFFERS];
  int wasPlaying[MAX_SOUND_BUFFERS];
  SoundBuffer buffers[MAX_SOUND_BUFFERS];
  PLAT_WAVEFORMATEX format;
  int kind;
  StreamPart stream;
  int pcmSize;
  void* pcm;
  int* pcmRefs;
  int sharesData[MAX_SOUND_BUFFERS];
  int bufferCount, currentBuffer;
  int volume, pan, frequency;
};

struct SoftSoundRecord {
  HandleHeader header;
  int player;
  PLAT_WAVEFORMATEX format;
  int frames;                // data handles
  void* samples;
  SoftSoundRecord* prev;     // player list
  SoftSoundRecord* next;
  int queuedFrames;
  RingBuffer queue;
  int statusSaved, wasPlaying;
  SoundBuffer buffer;
  int ringSize;
  int writeOffset;
  int stopOffset;            // -1 none
  int lastCursor;
  int stopReached;
  int leadBig, leadSmall;    // 51/256 s and 12/256 s in bytes
  int playing;
};

struct MusicRecord {
  HandleHeader header;
  int playing;
  int segmentStarted;
  int volume;                // 255 on creation
  void* data;                // a private copy of the file
  int size;
  void* segment;             // sequencer object of the DirectMusic mode
  int sound;                 // the sound handle the synthesizer's rendering plays in, or -1
};

struct MusicStateRecord {
  int mciDevice;
  int loop;
  int mciPlaying;
  char tempPath[FILE_PATH_MAX];
  int tempExists;
  void* loader;              // DirectMusic mode only
  void* performance;
};
extern MusicStateRecord MusicState;

struct SoundDefaultsRecord {
  int createType;
  int detectFlags;
  int oggSampleBytes;
  int oggVariant;
  int softwareBuffers;       // never set: buffers are created static
  int directMusicMode;       // never set
};

struct SoundStateRecord {
  int started;
  AudioBuffer* primary;
  SoundBuffer silent;
  ThreadRecord thread;
  std::atomic<int> stopRequest;   // 0 run, 1 stop requested, 2 stopped
  int threadCreated;
  int music;                       // current music sound handle, -1 none
  SoundRecord* streams;            // list heads
  SoftSoundRecord* players;
  CriticalSection soundLock;       // stream state and pause bookkeeping
  CriticalSection softLock;        // soft sound players
  int locksReady;
};

extern SoundStateRecord SoundState;
extern SoundDefaultsRecord SoundDefaults;

// Engine start / end and per-frame service.
int StartSound();
// The PlayMusicFile music's volume and pan back to full and centred (sound start).
void ResetMusicLevels();
// Hands the chosen MIDI soundfont (SetMidiSoundFont, else QV_SOUNDFONT) to
// the media step; with neither it leaves the system's soundfonts.
void ApplySoundFontChoice();
int EndSound();
void ServiceSound();          // one refill pass of streams and players
int DeleteAllSoundHandles();
int PauseAllSounds();
int ResumeAllSounds();
SoundRecord* GetSoundRecord(int handle);   // valid loaded sound or null

// Buffer operations.
int SoundBufferCreate(SoundBuffer* b, uint32_t flags, uint32_t bytes, const PLAT_WAVEFORMATEX* f);
int SoundBufferDuplicate(SoundBuffer* dst, const SoundBuffer* src);
int SoundBufferRelease(SoundBuffer* b);
int SoundBufferPlay(SoundBuffer* b, int loop);
int SoundBufferStop(SoundBuffer* b);
int SoundBufferIsPlaying(SoundBuffer* b);          // 1 / 0 / -1
int SoundBufferLock(SoundBuffer* b, uint32_t offset, uint32_t bytes, void** p1,
                    uint32_t* n1, void** p2, uint32_t* n2);
int SoundBufferUnlock(SoundBuffer* b, void* p1, uint32_t n1, void* p2, uint32_t n2);
int SoundBufferSetVolume(SoundBuffer* b, int v);
int SoundBufferGetVolume(SoundBuffer* b);          // -1 is also a volume: check valid first
int SoundBufferSetPan(SoundBuffer* b, int p);
int SoundBufferGetPan(SoundBuffer* b, int* p);
int SoundBufferSetFrequency(SoundBuffer* b, int hz);
int SoundBufferGetFrequency(SoundBuffer* b);
int SoundBufferGetPosition(SoundBuffer* b, uint32_t* play, uint32_t* write);
int SoundBufferSetPosition(SoundBuffer* b, uint32_t pos);

// Loading.
void* ReadWholeFileImage(const char* path, int* size);   // logs its failures
// With `adoptImage` pointing at `image` (a tagged block), a load that ends
// up streaming keeps the block and its open decoder rather than copying and
// reopening them, and sets *adoptImage to null; the caller frees what is left.
int LoadSoundMemory(SoundLoadSettings* settings, int handle, const void* image, int size,
                    int bufferCount, int unionHandle, int loading, void** adoptImage = nullptr);

// Streams.
int AddSreamSound(SoundLoadSettings* settings, StreamData* stream, int playCount, int handle,
                  int kind, int* canCloseStream, int unionHandle, int loading);
int AddStreamSoundFile(SoundLoadSettings* settings, const char* path, int playCount, int handle,
                       int kind, int unionHandle, int loading);
int AddStreamSoundMemory(SoundLoadSettings* settings, const void* image, int size, int playCount,
                         int handle, int kind, int unionHandle, int loading);
// Adds a source that is already open: `image` (a tagged block), the memory
// stream over it and the converter reading that stream. Takes all three,
// on failure too.
int AddStreamSoundConverter(SoundLoadSettings* settings, int handle, void* image, int size,
                            StreamData* stream, SoundConverter* converter, int unionHandle,
                            int loading);
int PrimeStreamSound(int handle, int fromQueuedLoad = 0);
int PlayStreamSound(int handle, int playType, int topPositionFlag);
int StopStreamSound(int handle);
int RefillStreamSound(int handle);
int RefillAllStreamSounds();
int IsStreamSoundPlaying(SoundRecord* r);
int SetStreamSoundPosition(SoundRecord* r, int bytes);
int GetStreamSoundPosition(SoundRecord* r);
SoundBuffer* StreamBufferOf(SoundRecord* r);   // own or master's, null when none
int TerminateStreamSound(SoundRecord* r);      // 1: keep the record for now
void UnlinkStream(SoundRecord* r);

// Soft sounds.
int QueueSoftSoundPlayer(int handle, const void* data, int bytes);
int StartSoftSoundPlayer(int handle);
int LoadSoftSoundFile(SoundLoadSettings* settings, int handle, const char* path,
                      const void* image, int size);
int AddSoftSoundData(int handle, int player, int channels, int bits, int rate, int frames);
int ServiceSoftSoundPlayer(SoftSoundRecord* p);
int ServiceAllSoftSoundPlayers();
int PauseAllSoftSoundPlayers();
int ResumeAllSoftSoundPlayers();
int TerminateSoftSound(HandleHeader* h);
int DeleteAllSoftSoundData();
int DeleteAllSoftSoundPlayers();

// Music handles.
int LoadMusicMem(int handle, const char* path, int loading);
int LoadMusicMemImage(int handle, const void* data, int size);
int UpdateMusic();
int OnMciNotify();
int DeleteAllMusicHandles();
int TerminateMusic(HandleHeader* h);
void InitMusicRecord(HandleHeader* h);
int DeleteMusicTempFile();
