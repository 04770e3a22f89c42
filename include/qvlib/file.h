/* QvLib public API: file. Included by qvlib.h. */
#ifndef QVLIB_FILE_H
#define QVLIB_FILE_H
#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
