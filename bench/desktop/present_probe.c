/* Preloaded into the measured game: writes the monotonic time of the first
 * presentation (nanoseconds) to the file named by QV_PROBE_FILE: the first
 * SDL_RenderPresent of the software path or SDL_GL_SwapWindow of the GPU
 * device. It also closes the engine's start trace (QV_START_TRACE) with a
 * "presented" mark. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Window SDL_Window;

static void NoteFirstPresent(void) {
  static int seen = 0;
  if (seen) return;
  seen = 1;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const char* path = getenv("QV_PROBE_FILE");
  FILE* f = path ? fopen(path, "w") : NULL;
  if (!f) return;
  const long long ns = (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
  fprintf(f, "%lld\n", ns);
  fclose(f);
  const char* trace = getenv("QV_START_TRACE");
  FILE* t = trace && *trace ? fopen(trace, "a") : NULL;
  if (!t) return;
  fprintf(t, "presented %lld\n", ns);
  fclose(t);
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static void (*real)(SDL_Renderer*) = NULL;
  if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  if (real) real(renderer);
  NoteFirstPresent();
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  static void (*real)(SDL_Window*) = NULL;
  if (!real) real = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  if (real) real(window);
  NoteFirstPresent();
}
