/* QvLib public API: input. Included by qvlib.h. */
#ifndef QVLIB_INPUT_H
#define QVLIB_INPUT_H
#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
