/* QvLib public API: font. Included by qvlib.h. */
#ifndef QVLIB_FONT_H
#define QVLIB_FONT_H
#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
