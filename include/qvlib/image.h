/* QvLib public API: image. Included by qvlib.h. */
#ifndef QVLIB_IMAGE_H
#define QVLIB_IMAGE_H
#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
