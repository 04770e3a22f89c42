/* QvLib public API: sound. Included by qvlib.h.
 *
 * A sound handle holds one decoded sound in 1-10 buffers so that it can
 * overlap itself; sounds longer than 180 seconds are streamed from their
 * file image instead. Every call returns -1 when sound is not started or the
 * handle is not a sound handle. */
#ifndef QVLIB_SOUND_H
#define QVLIB_SOUND_H
#ifdef __cplusplus
extern "C" {
#endif

/* Play types. */
#define PLAY_NORMAL 0     /* returns when the sound has finished */
#define PLAY_BACKGROUND 1 /* returns at once */
#define PLAY_LOOP 3       /* returns at once and repeats until stopped */

/* Loads a WAVE, Ogg Vorbis, MP3, MIDI, FLAC, Opus, AAC / M4A, WMA or ALAC file. bufferCount 1-10 (more is reduced
 * to 10); unionHandle: a stream sound whose buffer a streamed load may
 * share, or -1. Returns the new handle or -1. */
int LoadSoundFile(const char* path, int bufferCount, int unionHandle);
/* topPositionFlag 1 starts from the beginning; 0 continues a stopped
 * sound, and leaves a playing one alone. */
int PlaySoundHandle(int handle, int playType, int topPositionFlag);
int StopSoundHandle(int handle);
int IsSoundHandlePlaying(int handle);   /* 1 playing, 0 not, -1 error */
int DeleteSoundHandle(int handle);

int SetSoundVolume(int volume, int handle);        /* 0 (silent) .. 10000 (full) */
int GetSoundVolume(int handle);
int SetSoundPan(int pan, int handle);              /* -10000 left .. 10000 right */
int GetSoundPan(int handle);
int SetSoundFrequency(int hz, int handle);         /* -1 or 0: the data's own rate */
int GetSoundFrequency(int handle);
int SetSoundPosition(int bytePosition, int handle);
int GetSoundPosition(int handle);                  /* bytes */
int GetSoundTotalSamples(int handle);              /* sample frames */
int GetSoundTotalTime(int handle);                 /* milliseconds */
int GetSoundCurrentTime(int handle);               /* milliseconds */

/* Turns a loaded sound into a stream sound behind the same handle value. */
int ConvertToStreamSound(int handle);

/* Background music: one current music sound at a time. */
int PlayMusicFile(const char* path, int playType);
int IsMusicPlaying(void);        /* 1 playing, 0 not or none, -1 sound not started */
int StopMusicPlayback(void);

/* Music handles: a music file (a standard MIDI file, or any file
 * LoadSoundFile takes) held in memory and rendered once at load; MIDI plays
 * through a General MIDI soundfont at 44100 Hz in the engine's mixer. */

/** Loads a music file into a new music handle.
 *  @param path the file (relative paths follow the current directory).
 *  @return the music handle, or -1 when sound is not started, the file
 *  cannot be read or decoded, or MIDI is asked for with no soundfont
 *  installed (the log says which). */
int LoadMusicFile(const char* path);
/** Loads a music file from memory (the bytes are copied).
 *  @param data the file image. @param size its byte count.
 *  @return the music handle, or -1 on failure. */
int LoadMusicMemory(const void* data, int size);
/** Plays a music handle from its start.
 *  @param musicHandle a handle from LoadMusicFile / LoadMusicMemory.
 *  @param playType PLAY_NORMAL (returns when it has ended), PLAY_BACKGROUND
 *  or PLAY_LOOP. @return 0 on success, -1 on failure. */
int PlayMusicHandle(int musicHandle, int playType);
/** Stops a music handle; it stays loaded. @return 0 on success, -1 on failure. */
int StopMusicHandle(int musicHandle);
/** @return 1 while the music handle plays, 0 when not, -1 for a bad handle. */
int IsMusicHandlePlaying(int musicHandle);
/** Stops and frees a music handle. @return 0 on success, -1 on failure. */
int DeleteMusicHandle(int musicHandle);

#ifdef __cplusplus
}
#endif
#endif
