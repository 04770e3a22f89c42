// The graphics side's process-wide records: screen mode, renderer choice,
// draw target and draw state. Text drawing and the runtime read them;
// only engine/graphics writes them (through the calls of graphics.h and
// qvlib/graphics.h).
#pragma once
#include <cstdint>

struct MEMIMG;

constexpr int GRAPH_TARGET_BACK = -2;
constexpr int GRAPH_TARGET_FRONT = -4;

struct ScreenSettingsRecord {
  int Ready;                 // 1 between InitGraphics and TermGraphics
  int Width, Height;         // 0: not yet set (640 x 480 at start)
  int ColorBits;             // 8, 16 or 32; 0: not yet set (16 at start)
  int RefreshRate;           // full-screen refresh in Hz; 0 = default
};
extern ScreenSettingsRecord ScreenSettings;

struct RendererStateRecord {
  int UseHardware;           // 1 while the 3D device draws, 0 for the software renderer
  int ForceSoftware;
  int BackgroundRed, BackgroundGreen, BackgroundBlue;
  int64_t RefreshInterval;   // us; -1 while not measured
  int64_t LastVSyncTime;     // us
  int VBlankOpen;            // the platform's blank timing is available
};
extern RendererStateRecord RendererState;

struct DrawTargetStateRecord {
  int Current;               // TARGET_BACK, TARGET_FRONT or a drawable graphics handle
  int TargetWidth, TargetHeight;
};
extern DrawTargetStateRecord DrawTargetState;

// Settings a load snapshots when it starts.
struct ImageCreateSettings {
  uint32_t TransColor;       // 0x00RRGGBB
  int AlphaTest;
  int Drawable;
  int DrawableAlpha;
  int DepthSurface;
  int ManagedPool;
  int ColorBits;             // 0: from the screen
  int MaxTextureSize;        // 0: device maximum
  int KeepRestoreData;
  // Storage of drawable images on the device (0, 0, 0: the colour kinds).
  int Channels;              // 0, 1, 2 or 4
  int ChannelBits;           // 0 (from the depth), 8, 16 or 32
  int ChannelFloat;
  // Mip levels of loaded images whose file brings no chain (0 or 1: none).
  int MipLevels;
};

struct DrawStateRecord {
  int BlendMode;
  int BlendParam;            // 0-255
  uint32_t Bright;           // 0x00RRGGBB
  int DrawArea[4];
  float DrawAreaF[4];
  int DrawAreaEmpty;
  int RequestedDrawArea[4];
  int DrawMode;
  int MaxAnisotropy;
  float DrawZ;
  uint32_t TransparentColor; // 0x00RRGGBB
  int BlendGraph;            // -1: none
  int BlendGraphBorder, BlendGraphRange;
  ImageCreateSettings Create;
  // These survive ResetDrawSettings.
  int NoWaitVSync;           // WaitVSync stored inverted
  int FlipInProgress;
  int CreateDefaultsSet;
};
extern DrawStateRecord DrawState;

// The software renderer's current target (the screen image or a drawable
// handle's image) and the screen-sized work images of text drawing (one
// opaque, one with alpha). Null while graphics are not started.
MEMIMG* GetSoftDrawTarget();
MEMIMG* GetScreenMemImage();
MEMIMG* GetTextWorkImage(int withAlpha);

// Size of a draw target value (screen for TARGET_BACK / TARGET_FRONT):
// 0, or -1 when the value names no target.
int GetTargetSize(int target, int* width, int* height);
