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

/* Loads a WAVE, Ogg Vorbis or MP3 file. bufferCount 1-10 (more is reduced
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

/* MIDI music handles. */
int StopMusicHandle(int musicHandle);
int IsMusicHandlePlaying(int musicHandle);

#ifdef __cplusplus
}
#endif
#endif
