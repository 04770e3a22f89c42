// How the hardware renderer stores an image: texture kinds, the cut of an
// image into power-of-two texture cells, the per-handle draw cells over
// them, and the clipping of a textured quad to the draw area.
// Everything here is arithmetic on sizes, so it is shared by image
// creation, restore after device loss and the tests.
#pragma once
#include <cstdint>

struct ImageFormatRequest;

// Texture kinds (one device format each, chosen when the device opens).
enum TextureKind {
  TEXKIND_RGB16 = 0, TEXKIND_RGB32 = 1,
  TEXKIND_ALPHA16 = 2, TEXKIND_ALPHA32 = 3,
  TEXKIND_ALPHATEST16 = 4, TEXKIND_ALPHATEST32 = 5,
  TEXKIND_DXT1 = 6,          // 6-10: DXT1-DXT5
  TEXKIND_DRAW16 = 11, TEXKIND_DRAW32 = 12, TEXKIND_DRAWALPHA32 = 13,
  TEXKIND_DRAW_ABGR16I = 14, TEXKIND_DRAW_ABGR16F = 15, TEXKIND_DRAW_ABGR32F = 16,
  TEXKIND_DRAW_1CH = 17,     // 17-20: 8i, 16i, 16f, 32f
  TEXKIND_DRAW_2CH = 21,     // 21-24: 8i, 16i, 16f, 32f
};

// Channel settings of drawable images (0 = the plain kinds 11-13).
struct DrawableChannels {
  int Channels;
  int BitsPerChannel;
  int Float;
};

// The kind a request stores its pixels in (first matching rule wins).
int SelectTextureKind(const ImageFormatRequest& request, const DrawableChannels& channels);

// Cell sizes along one axis: fills out[] (room for TEXCELL_MAX_AXIS) and
// returns how many (-1 when more would be needed). deviceMax 0 counts as 256; maxOverride 0 = deviceMax.
constexpr int TEXCELL_MAX_AXIS = 64;
int DivideTextureSize(int size, int* out, int maxOverride, int deviceMax, int needPow2);
// The smallest power of two not below v (1 for v <= 1).
int PowerOfTwoAtLeast(int v);

// One texture of a master image.
struct TextureCellLayout {
  int X, Y;                  // where the cell starts in the master image
  int UsedWidth, UsedHeight; // pixels of the master image it holds
  int TexWidth, TexHeight;   // texture size
};

// The device facts the cut depends on.
struct TextureLimits {
  int MaxTextureSize;        // 0 reads as 256
  int NeedPow2;              // textures must be powers of two
  int Pow2Conditional;       // ...unless the image is drawable
  int SquareOnly;
};

// Lays out the cells of a width x height master image row by row; a
// square-only device gets every non-square cell split into squares of its
// smaller side, appended after the others. Returns the count, or -1 when
// more than `capacity` cells would be needed.
int LayoutTextureCells(int width, int height, int drawable, int userMax,
                       const TextureLimits& limits, TextureCellLayout* out, int capacity);

// The part of one texture cell a handle shows.
struct DrawCellLayout {
  int DestX, DestY;          // offset inside the handle's image
  int SrcX, SrcY;            // inside the texture
  int Width, Height;
  float X[2], Y[2];          // left/right and top/bottom edge, relative to the handle
  float U[2], V[2];          // texture coordinates of those edges
  int Cell;                  // index into the master's cells
};

// One draw cell per texture cell overlapping the handle's rectangle
// (srcX, srcY, width, height) of the master image. Returns the count, or
// -1 when more than `capacity` would be needed.
int BuildDrawCells(const TextureCellLayout* cells, int cellCount, int srcX, int srcY, int width,
                   int height, DrawCellLayout* out, int capacity);

// A screen-space textured quad: edges and texture coordinates.
struct TexQuad {
  float X1, Y1, X2, Y2;
  float U1, V1, U2, V2;
};

// Cuts a quad to the draw area (x1, y1, x2, y2 in pixel-edge coordinates),
// moving each cut edge's texture coordinate by the same number of texels,
// so the part left shows unstretched. 0 when nothing remains.
int ClipTexQuad(TexQuad* quad, const float area[4], int texWidth, int texHeight);
