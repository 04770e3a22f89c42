// Window pixels from the X server, for the SDL-backend test. Kept apart from
// the test sources: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "harness.h"

static int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Reads the window's pixels straight from the X server; false when the
// window is gone or not shown.
bool GrabWindow(unsigned long window, Frame* f) {
  XSetErrorHandler(IgnoreXError);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window w = window;
  XWindowAttributes a;
  bool ok = false;
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width >= 640) {
    if (XImage* img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
      f->width = a.width;
      f->height = a.height;
      f->rgb.resize(size_t(a.width) * size_t(a.height) * 3);
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          const unsigned long p = XGetPixel(img, x, y);
          uint8_t* o = &f->rgb[(size_t(y) * size_t(a.width) + size_t(x)) * 3];
          o[0] = uint8_t((p & img->red_mask) >> 16);
          o[1] = uint8_t((p & img->green_mask) >> 8);
          o[2] = uint8_t(p & img->blue_mask);
        }
      XDestroyImage(img);
      ok = true;
    }
  }
  XCloseDisplay(d);
  return ok;
}

