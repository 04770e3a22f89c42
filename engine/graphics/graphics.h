// Internal graphics calls used by the runtime (start, end, screen-mode
// changes, activation), by text drawing and by the graphics code itself.
#pragma once
#include <cstdint>
#include "engine/graphics/drawstate.h"
#include "qvlib/graphics.h"

struct BASEIMAGE;

// ---- life cycle (engine start / end, screen-mode changes) ----------------
int InitGraphics();
int TermGraphics();
// Mode changes with SetKeepImagesOnModeChange(1): graphics end without
// deleting the graphics handles (every stored image gives up its pixels
// and textures); after InitGraphics, RebuildAllGraphStorage stores each
// again for the new screen and renderer and runs the restore routine, as
// after a lost device. A handle that cannot be stored again is deleted;
// -1 then, or when the restore routine failed.
int KeepsImagesOnModeChange();
int TermGraphicsKeepingImages();
void ReleaseAllGraphStorage();
int RebuildAllGraphStorage();
int IsGraphicsStarted();
// The mode the next InitGraphics opens (also the setting before start).
void StoreScreenMode(int width, int height, int colorBits, int refreshRate);
// Full-screen deactivation / reactivation. The software renderer keeps
// its images, so these only close and reopen the device layer.
void ReleaseGraphicsDevice();
void RecoverGraphicsDevice();
// Window-mode reactivation: recovers the device when it reports itself lost.
void RecheckGraphicsDevice();
int RestoreGraphicsContents();
// The software renderer's screen and work images, made anew (after a device
// re-creation fell back to software); drawing goes to the screen. 0 / -1.
int UseSoftwareScreen();

// SelectDrawScreen without waiting for the application to become active
// (a deletion falling back to the front screen must not pump messages).
int ApplyDrawTarget(int target);

// ---- device layer ------------------------------------------------------------
// Keeps the platform's vertical-blank timing, records why Direct3D is not
// there and continues with the software renderer.
int OpenGraphicsDevice();
int CloseGraphicsDevice();
int MeasureRefreshInterval();
int WaitVerticalSync();

// ---- presentation --------------------------------------------------------------
// The front-screen refresh timer (window timer id 32767, 32 ms). The window
// procedure passes every PLAT_WM_TIMER with this id here.
constexpr int FRONT_SCREEN_TIMER_ID = 32767;
constexpr int FRONT_SCREEN_TIMER_MS = 32;
void FrontScreenTimer();
// Presents the back screen now (no vertical-sync wait); the window's
// repaint uses it. 0, or -1 when there is nothing to show.
int PresentBackScreen();

// ---- reading the draw target back ----------------------------------------------
// rect: x1, y1, x2, y2 inside the target; target -1 = current. The BASEIMAGE
// describes the target's pixels in place until UnlockDrawScreen.
int LockDrawScreen(const int rect[4], BASEIMAGE* image, int target, int readOnly, int cell);
int UnlockDrawScreen();

// ---- graphics handles -----------------------------------------------------------
// An image of the given size without pixels (drawable work images, caches).
int MakeEmptyImage(const ImageCreateSettings* settings, int width, int height);
// Current creation settings (what a load snapshots).
void GetImageCreateSettings(ImageCreateSettings* out);
// Mip levels of images loaded from now on whose file brings no chain (0 or 1:
// none, at most 16; -1 refuses and keeps the setting). Cleared by
// ResetDrawSettings. Internal: the public API draws images only at their own
// size, so nothing a program draws would sample the smaller levels yet.
int SetImageMipLevels(int levels);
// Writes image (and an optional alpha picture) into handle's stored image
// at (destX, destY) of its master image, over the handle's size.
int BltBaseImageToImage(const BASEIMAGE* image, const BASEIMAGE* alpha, int destX, int destY,
                        int handle, int useTransColor);
// Same, and keeps copies of the base images so RestoreAllGraphics can refill it.
int BltBaseImageToImageKeep(const BASEIMAGE* image, const BASEIMAGE* alpha, int destX,
                            int destY, int handle);
// The software image a handle shows (a view of its master image), or null.
MEMIMG* GetGraphMemImg(int handle);
// 1 when the handle's image can be a draw target.
int IsGraphDrawable(int handle);
