// The screen on the hardware renderer: the draw target as a render
// target, clearing, presentation through the swap chain, reading the
// target back, and the graphics side of device loss.
#pragma once
#include "qvlib/image.h"

int HwInitScreen();          // after the device opened: batch, target, first clear
void HwTermScreen();         // before the device closes
int HwApplyDrawTarget(int target);
int HwSetViewportToDrawArea();
int HwClearScreen(const int* area);    // x1, y1, x2, y2, or null for all
int HwPresent();
// Full screen: drawing goes to a persistent render target from now on.
void HwKeepBackBuffer();
int HwLockDrawScreen(const int rect[4], BASEIMAGE* image, int target, int readOnly, int cell);
int HwUnlockDrawScreen();

// Device loss. Release: every device object of the graphics side goes.
// Restore (after the device opened again): textures are made anew, the
// target and states re-applied, the screen cleared and flipped twice, and
// the contents refilled by the restore routine.
void HwReleaseDeviceObjects();
void HwRestoreDeviceObjects();
// Device objects owned outside the graphics code (the glyph sheets of
// fonts): their owner registers how to let them go, and the release and
// the end of the screen call it before the device closes. Null: none.
void SetForeignDeviceObjectRelease(void (*release)());
// The same owner's rebuild for the software renderer, run when a device
// re-creation fell back to it (fonts move their glyphs to memory caches).
void SetForeignSoftwareFallback(void (*rebuild)());
// A device re-creation fell back to the software renderer: the graphics
// side goes on there with a memory screen, every image moved into memory
// and refilled by the restore routine, the target, draw area and fonts as
// they were.
void HwFallBackToSoftware();
