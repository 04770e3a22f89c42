/* QvLib public API: core. Included by qvlib.h. */
#ifndef QVLIB_CORE_H
#define QVLIB_CORE_H
#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
