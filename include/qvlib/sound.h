/* QvLib public API: sound. Included by qvlib.h. */
#ifndef QVLIB_SOUND_H
#define QVLIB_SOUND_H
#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
