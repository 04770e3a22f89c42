/** @file qvlib.h
 *  QvLib: a 2D game engine with a plain C API over int handles.
 * Functions return 0 on success and -1 on failure; creators return a handle
 * (a non-negative int) or -1. Strings are in the engine's character set
 * (code page 932). Include this one header; it pulls in every subsystem. */
#ifndef QVLIB_H
#define QVLIB_H

#include "qvlib/core.h"
#include "qvlib/file.h"
#include "qvlib/image.h"
#include "qvlib/graphics.h"
#include "qvlib/font.h"
#include "qvlib/sound.h"
#include "qvlib/input.h"

#endif
