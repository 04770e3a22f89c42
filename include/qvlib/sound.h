/** @file sound.h
 *  QvLib public API: sound. Included by qvlib.h.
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

/** Play type: the call returns when the sound has finished. */
#define PLAY_NORMAL 0
/** Play type: the call returns at once. */
#define PLAY_BACKGROUND 1
/** Play type: the call returns at once and the sound repeats until stopped. */
#define PLAY_LOOP 3

/** Loads a sound file into a new sound handle. Sounds up to 180 seconds are
 *  decoded into memory; longer ones are streamed from the file image. The
 *  path may lie inside an archive.
 *  @param path a WAVE, Ogg Vorbis, MP3, MIDI, FLAC, Opus, AAC / M4A, WMA or
 *  ALAC file, in the engine's character encoding.
 *  @param bufferCount 1-10 (more is reduced to 10): how many copies of the
 *  sound may play at once, each PlaySoundHandle taking the next.
 *  @param unionHandle a stream sound whose buffer a streamed load may share,
 *  or -1.
 *  @return the sound handle; -1 when sound is not started or the file cannot
 *  be read or decoded (the log says why). */
int LoadSoundFile(const char* path, int bufferCount, int unionHandle);
/** Plays a sound handle.
 *  @param handle a sound handle.
 *  @param playType PLAY_NORMAL, PLAY_BACKGROUND or PLAY_LOOP.
 *  @param topPositionFlag 1 starts from the beginning; 0 continues a stopped
 *  sound from where it stopped, and leaves a playing one alone.
 *  @return 0 on success, -1 on failure. */
int PlaySoundHandle(int handle, int playType, int topPositionFlag);
/** Stops every playing copy of a sound; its position is kept.
 *  @param handle a sound handle.
 *  @return 0 on success, -1 on failure. */
int StopSoundHandle(int handle);
/** @param handle a sound handle.
 *  @return 1 while any copy plays, 0 when none does, -1 on failure. */
int IsSoundHandlePlaying(int handle);
/** Stops and frees a sound handle.
 *  @param handle a sound handle.
 *  @return 0 on success, -1 on failure. */
int DeleteSoundHandle(int handle);

/** Sets a sound's volume (every copy).
 *  @param volume 0 (silent) .. 10000 (full) in hundredths of a decibel
 *  above -100 dB: the level is 10000 - volume hundredths of a decibel below
 *  full, so 9000 is -10 dB (about a third of the amplitude) and 5000 is
 *  -50 dB, nearly silent. The scale is not linear: ConvertLinearToVolume
 *  turns a 0-1 level into this scale.
 *  @param handle a sound handle.
 *  @return 0 on success, -1 on failure. */
int SetSoundVolume(int volume, int handle);
/** @param handle a sound handle.
 *  @return the volume 0 .. 10000, -1 on failure. */
int GetSoundVolume(int handle);
/** Sets a sound's stereo position (every copy).
 *  @param pan -10000 (left) .. 10000 (right), 0 centred; clamped. The value
 *  is how far the other side is turned down, in hundredths of a decibel: a
 *  pan of 2000 leaves the right side as it is and turns the left down 20 dB
 *  (a tenth of the amplitude). ConvertBalanceToPan turns a -1..1 balance
 *  into this scale.
 *  @param handle a sound handle.
 *  @return 0 on success, -1 on failure. */
int SetSoundPan(int pan, int handle);
/** @param handle a sound handle.
 *  @return the pan -10000 .. 10000, -1 on failure. */
int GetSoundPan(int handle);
/** Sets a sound's playback rate (every copy), which changes its pitch.
 *  @param hz the rate in Hz; -1 or 0 for the data's own rate.
 *  @param handle a sound handle.
 *  @return 0 on success, -1 on failure. */
int SetSoundFrequency(int hz, int handle);
/** @param handle a sound handle.
 *  @return the playback rate in Hz, -1 on failure. */
int GetSoundFrequency(int handle);
/** Moves a sound's play position.
 *  @param bytePosition the position in bytes of the decoded 16-bit PCM.
 *  @param handle a sound handle.
 *  @return 0 on success, -1 on failure or for a negative position. */
int SetSoundPosition(int bytePosition, int handle);
/** @param handle a sound handle.
 *  @return the play position in bytes of the decoded PCM, -1 on failure. */
int GetSoundPosition(int handle);
/** @param handle a sound handle.
 *  @return the sound's length in sample frames, -1 on failure. */
int GetSoundTotalSamples(int handle);
/** @param handle a sound handle.
 *  @return the sound's length in milliseconds, -1 on failure. */
int GetSoundTotalTime(int handle);
/** @param handle a sound handle.
 *  @return the play position in milliseconds, -1 on failure. */
int GetSoundCurrentTime(int handle);

/** Turns a loaded sound into a stream sound behind the same handle value,
 *  keeping its volume, pan, frequency and position.
 *  @param handle a sound handle.
 *  @return 0 on success (also when it already streams), -1 on failure. */
int ConvertToStreamSound(int handle);

/* Background music: one current music sound at a time. */
/** Plays a sound file as the background music, stopping and deleting the
 *  previous one.
 *  @param path any file LoadSoundFile takes.
 *  @param playType PLAY_NORMAL, PLAY_BACKGROUND or PLAY_LOOP.
 *  @return 0 on success, -1 when sound is not started or the file cannot be
 *  played. */
int PlayMusicFile(const char* path, int playType);
/** @return 1 while the background music plays, 0 when it does not or there
 *  is none, -1 when sound is not started. */
int IsMusicPlaying(void);
/** Stops the background music; it stays loaded.
 *  @return 0 on success (also with no music), -1 when sound is not started. */
int StopMusicPlayback(void);

/** Sets the volume of the PlayMusicFile music: the music playing now and
 *  every later one.
 *  @param volume 0 .. 10000 as for SetSoundVolume (clamped); 10000, the
 *  default, is full. @return 0, -1 when sound is not started. */
int SetMusicVolume(int volume);
/** @return the PlayMusicFile music's volume 0 .. 10000, -1 when sound is
 *  not started. */
int GetMusicVolume(void);
/** Sets the stereo position of the PlayMusicFile music, now and for every
 *  later one.
 *  @param pan -10000 .. 10000 as for SetSoundPan (clamped); 0, the default,
 *  is centred. @return 0, -1 when sound is not started. */
int SetMusicPan(int pan);
/** @return the PlayMusicFile music's pan, -1 when sound is not started. */
int GetMusicPan(void);

/* Levels: the volume and pan values above are hundredths of a decibel (the
 * mixer's gain is 10^(hundredths / 2000)). These convert them from and to
 * the linear levels of a volume slider. A 0-255 level converts as
 * level / 255.0f. They work before StartEngine too. */
/** Converts a linear level to a volume value.
 *  @param linear 0 (silent) .. 1 (full); 0.5 gives 9398 (-6 dB), 0.1 gives
 *  8000, and anything at or below 0.00001 gives 0. Above 1 counts as 1.
 *  @return 0 .. 10000 for SetSoundVolume and the other volume calls. */
int ConvertLinearToVolume(float linear);
/** Converts a volume value to its linear level.
 *  @param volume 0 .. 10000; 9000 gives 0.316 (-10 dB), 5000 gives 0.00316
 *  (-50 dB, nearly silent), 0 or less gives 0.
 *  @return 0 .. 1. */
float ConvertVolumeToLinear(int volume);
/** Converts a balance to a pan value.
 *  @param balance -1 (left only) .. 0 (centred) .. 1 (right only): the
 *  other side keeps 1 - |balance| of its amplitude, so 0.5 gives 602 and
 *  0.9 gives 2000. Outside -1 .. 1 counts as the nearer end.
 *  @return -10000 .. 10000 for SetSoundPan and the other pan calls. */
int ConvertBalanceToPan(float balance);
/** Converts a pan value to its balance (the inverse of ConvertBalanceToPan).
 *  @param pan -10000 .. 10000 (clamped). @return -1 .. 1. */
float ConvertPanToBalance(int pan);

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
/** Stops a music handle; it stays loaded.
 *  @param musicHandle a music handle.
 *  @return 0 on success, -1 on failure. */
int StopMusicHandle(int musicHandle);
/** @param musicHandle a music handle.
 *  @return 1 while the music handle plays, 0 when not, -1 for a bad handle. */
int IsMusicHandlePlaying(int musicHandle);
/** Sets a music handle's volume.
 *  @param volume 0 .. 10000 as for SetSoundVolume (clamped).
 *  @param musicHandle a music handle.
 *  @return 0 on success, -1 on failure. */
int SetMusicHandleVolume(int volume, int musicHandle);
/** @param musicHandle a music handle.
 *  @return its volume 0 .. 10000, -1 on failure. */
int GetMusicHandleVolume(int musicHandle);
/** Sets a music handle's stereo position.
 *  @param pan -10000 .. 10000 as for SetSoundPan (clamped).
 *  @param musicHandle a music handle.
 *  @return 0 on success, -1 on failure. */
int SetMusicHandlePan(int pan, int musicHandle);
/** @param musicHandle a music handle.
 *  @return its pan -10000 .. 10000, -1 on failure. */
int GetMusicHandlePan(int musicHandle);
/** Chooses the General MIDI soundfont (.sf2) MIDI music is rendered with,
 *  for every later MIDI load. Without a choice the engine takes the file
 *  named by the environment variable QV_SOUNDFONT when sound starts (a
 *  ':'-separated list: the first that exists), else the system's
 *  (/usr/share/sounds/sf2/FluidR3_GM.sf2, then TimGM6mb.sf2). Each MIDI
 *  load reads the soundfont once (see the guide for what that costs).
 *  @param path the soundfont file in the engine's character encoding; null
 *  or "" goes back to QV_SOUNDFONT or the system's.
 *  @return 0; -1 when the file cannot be opened (the choice is kept). Works
 *  before StartEngine too. */
int SetMidiSoundFont(const char* path);
/** Stops and frees a music handle.
 *  @param musicHandle a music handle.
 *  @return 0 on success, -1 on failure. */
int DeleteMusicHandle(int musicHandle);

#ifdef __cplusplus
}
#endif
#endif
