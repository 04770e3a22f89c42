/* QvLib public API: graphics. Included by qvlib.h. */
#ifndef QVLIB_GRAPHICS_H
#define QVLIB_GRAPHICS_H
#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
