/** @file graphics.h
 *  QvLib public API: graphics. Included by qvlib.h.
 *
 *  Colours are pixel values of the screen format made by MakeColor.
 *  Rectangles are x1, y1, x2, y2 with x2 and y2 exclusive. Drawing goes to
 *  the current draw target (SelectDrawScreen), clipped to its draw area
 *  (SetDrawArea), and follows the blend mode (SetBlendMode) and brightness
 *  (SetDrawBright). Drawing calls need a started engine. Every call returns 0
 *  on success and -1 on failure unless noted. */
#ifndef QVLIB_GRAPHICS_H
#define QVLIB_GRAPHICS_H
#include "qvlib/image.h"
#ifdef __cplusplus
extern "C" {
#endif

/** Draw target: the back screen, shown by the next FlipScreen. */
#define TARGET_BACK (-2)
/** Draw target: the front screen; what is drawn shows without a flip. */
#define TARGET_FRONT (-4)

/* Blend modes. D is the target colour, C the drawn colour, P the blend
 * parameter / 255. The software renderer draws modes 0-4, 10 and 11; the
 * others leave the target unchanged there. */
/** Blend mode: plain copy, D = C (param unused). */
#define BLEND_NONE 0
/** Blend mode: D = D + (C - D) * P, with P = param / 255. */
#define BLEND_ALPHA 1
/** Blend mode: D = D + C * P, saturated. */
#define BLEND_ADD 2
/** Blend mode: D = D - C * P, floored at 0. */
#define BLEND_SUB 3
/** Blend mode: D = D * C (param unused). */
#define BLEND_MUL 4
/** Blend mode: as BLEND_ADD, GPU renderer only. */
#define BLEND_ADD_HW 5
/** Blend mode: leaves colours unchanged, GPU renderer only. */
#define BLEND_DEST_ONLY 8
/** Blend mode: D = C * (1 - D), GPU renderer only. */
#define BLEND_INVDEST 9
/** Blend mode: D = D + ((1 - C) - D) * P. */
#define BLEND_INVERT 10
/** Blend mode: D = D * (1 + (C - 1) * P). */
#define BLEND_MUL_ALPHA 11
/** Blend mode: as BLEND_ALPHA with 4 * C, GPU renderer only. */
#define BLEND_ALPHA_BRIGHT4 12
/** Blend mode: as BLEND_ADD with 4 * C, GPU renderer only. */
#define BLEND_ADD_BRIGHT4 13
/** Blend mode: D = C including alpha, GPU renderer only. */
#define BLEND_SOURCE_COPY 14
/** Blend mode: D = C + D * (1 - source alpha), GPU renderer only. */
#define BLEND_PREMUL_ALPHA 15

/** Texture filtering for SetDrawMode: nearest neighbour. */
#define DRAWMODE_NEAREST 0
/** Texture filtering for SetDrawMode: bilinear. */
#define DRAWMODE_BILINEAR 1
/** Texture filtering for SetDrawMode: anisotropic. */
#define DRAWMODE_ANISOTROPIC 2

/** A rectangle; x2 and y2 are exclusive. */
typedef struct QvRect {
  int x1, /**< left edge */
      y1, /**< top edge */
      x2, /**< right edge, exclusive */
      y2; /**< bottom edge, exclusive */
} QvRect;

/* ---- colours and draw state ---------------------------------------------- */
/** Makes a colour value for the current screen format. Usable before start
 *  (it then follows the screen mode set so far; 16 bits by default).
 *  @param r red. @param g green. @param b blue. Each is taken modulo 256.
 *  @return R5G6B5 on a 16-bit screen, 0xFF000000 | r << 16 | g << 8 | b
 *  otherwise. */
unsigned int MakeColor(int r, int g, int b);
/** Splits a colour value of the screen format into 0-255 components.
 *  @param color a MakeColor value.
 *  @param r receives red; may be null. @param g receives green; may be null.
 *  @param b receives blue; may be null.
 *  @return 0. */
int SplitColor(unsigned int color, int* r, int* g, int* b);
/** Sets the blend mode for every later drawing call.
 *  @param mode a BLEND_* value (0-15). 6 and 7 name no blend and are refused.
 *  @param param the blend strength, clamped to 0-255 (255 is full).
 *  @return 0; -1 for a mode outside 0-15 and for 6 and 7 (mode and strength
 *  stay as they were). */
int SetBlendMode(int mode, int param);
/** Multiplies every later drawn colour by r/255, g/255, b/255.
 *  @param r red factor. @param g green factor. @param b blue factor. Each is
 *  clamped to 0-255; 255, 255, 255 (the default) draws colours unchanged.
 *  @return 0. */
int SetDrawBright(int r, int g, int b);
/** Sets the clipping rectangle of the current target. Corners may come in
 *  any order and are clamped to the target; selecting a target of another
 *  size resets the area to the whole target.
 *  @param x1 one corner's x. @param y1 one corner's y.
 *  @param x2 the other corner's x (exclusive). @param y2 the other corner's
 *  y (exclusive).
 *  @return 0 on success, -1 when the current target is not usable. */
int SetDrawArea(int x1, int y1, int x2, int y2);
/** Sets the texture filter used when images are scaled.
 *  @param mode a DRAWMODE_* value.
 *  @return 0. */
int SetDrawMode(int mode);
/** Restores the default draw state: BLEND_NONE, full brightness,
 *  DRAWMODE_NEAREST, a draw area covering the whole target, and the
 *  image creation settings (SetDrawableImageChannels 0, 0, 0,
 *  SetDrawableImageDepth 1, no mip levels).
 *  @return 0. */
int ResetDrawSettings(void);

/* ---- primitives ----------------------------------------------------------- */
/** Draws a line segment; the end point is not drawn.
 *  @param x1 start x. @param y1 start y. @param x2 end x. @param y2 end y.
 *  @param color a MakeColor value.
 *  @param thickness 1 for a one-pixel line; more draws a band of that width
 *  centred on the line.
 *  @return 0 on success, -1 when the engine is not started. */
int DrawLineSeg(int x1, int y1, int x2, int y2, unsigned int color, int thickness);
/** Draws a rectangle covering x1..x2-1, y1..y2-1.
 *  @param x1 left. @param y1 top. @param x2 right (exclusive).
 *  @param y2 bottom (exclusive).
 *  @param color a MakeColor value.
 *  @param fill non-zero fills it, 0 draws its one-pixel outline.
 *  @return 0 on success, -1 when the engine is not started. */
int DrawRect(int x1, int y1, int x2, int y2, unsigned int color, int fill);
/** Draws a circle.
 *  @param x centre x. @param y centre y.
 *  @param r radius in pixels; 0 lights the centre pixel only.
 *  @param color a MakeColor value.
 *  @param fill non-zero fills it, 0 draws its outline.
 *  @return 0 on success, -1 when the engine is not started. */
int DrawCircleShape(int x, int y, int r, unsigned int color, int fill);
/** Draws a triangle.
 *  @param x1 first corner x. @param y1 first corner y.
 *  @param x2 second corner x. @param y2 second corner y.
 *  @param x3 third corner x. @param y3 third corner y.
 *  @param color a MakeColor value.
 *  @param fill non-zero fills it, 0 draws its outline.
 *  @return 0 on success, -1 when the engine is not started. */
int DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3,
                      unsigned int color, int fill);

/* ---- screens ---------------------------------------------------------------- */
/** Selects where later drawing goes. A target of another size resets the
 *  draw area to the whole target.
 *  @param target TARGET_BACK, TARGET_FRONT, or a graphics handle made by
 *  MakeDrawableImage.
 *  @return 0 on success; -1 before start or for a target that cannot be
 *  drawn on (the target is then unchanged). */
int SelectDrawScreen(int target);
/** @return the current draw target (TARGET_FRONT until the program selects
 *  another). */
int GetDrawScreen(void);
/** Fills the current target, or an area of it, with the background colour
 *  (black). The draw area does not apply.
 *  @param area the rectangle to clear; null (or a negative corner) clears the
 *  whole target.
 *  @return 0 on success, -1 when there is no target to draw on. */
int ClearScreen(const QvRect* area);
/** Presents the back screen, first waiting for the vertical blank when
 *  SetWaitVSync is on. In headless runs this is what QV_FRAME_DIR dumps and
 *  QV_MAX_FRAMES counts.
 *  @return 0 on success; -1 before start or once the window is closing. */
int FlipScreen(void);
/** Presents like FlipScreen and guarantees the back screen keeps its
 *  contents (FlipScreen keeps them too on the software renderer).
 *  @return as FlipScreen. */
int FlipScreenKeepBack(void);
/** Sets the screen size and colour depth. Before StartEngine the values are
 *  stored (the default is 640 x 480, 16 bits).
 *  After start a change of mode (this call, or ChangeWindowMode) restarts
 *  graphics. By default every graphics handle and every font handle is
 *  deleted and must be loaded or made again; the draw settings return to
 *  their defaults and the draw target becomes TARGET_FRONT, so a program
 *  drawing to the back screen calls SelectDrawScreen(TARGET_BACK) again.
 *  With SetKeepImagesOnModeChange(1) graphics and font handles stay valid
 *  instead: each image is stored again for the new screen and refilled by
 *  the restore function (RestoreAllGraphics unless SetRestoreGraphCallback
 *  set another), and images with nothing to refill them from (drawable
 *  images) come back black; the draw settings and target still reset.
 *  @param width the width in pixels. @param height the height in pixels.
 *  @param colorBits 8, 16 or 32.
 *  @param refreshRate the refresh rate in Hz for full screen; 0 for any.
 *  @return 0 when the mode is set; -2 when it fell back to 640 x 480; -1 when
 *  the values are invalid or the mode could not be set (the previous mode is
 *  kept). */
int SetScreenMode(int width, int height, int colorBits, int refreshRate);
/** Reads the screen mode.
 *  @param width receives the width; may be null.
 *  @param height receives the height; may be null.
 *  @param colorBits receives the colour depth; may be null. A window on the
 *  GPU device draws in the desktop's depth (32 bits) whatever was asked for,
 *  and colour values (MakeColor) follow it.
 *  @return 0. */
int GetScreenState(int* width, int* height, int* colorBits);
/** Chooses whether FlipScreen waits for the vertical blank.
 *  @param flag non-zero waits (the default), 0 presents at once.
 *  @return 0. */
int SetWaitVSync(int flag);
/** @return 1 when FlipScreen waits for the vertical blank, 0 otherwise. */
int GetWaitVSync(void);
/** Runs a 320 x 240 program in a 640 x 480 window, each pixel doubled. Call
 *  before StartEngine.
 *  @param flag non-zero turns the emulation on.
 *  @return 0. */
int SetEmulate320x240(int flag);
/** Chooses between the GPU renderer and the software renderer. Call before
 *  StartEngine.
 *  @param flag non-zero lets the engine use the GPU when it can (the
 *  default); 0 forces the software renderer.
 *  @return 0; -1 when the engine is already started. */
int SetUseHardwareRenderer(int flag);
/** Sets the function that refills graphics handles after the GPU device
 *  was lost and made again, and after a screen-mode change made with
 *  SetKeepImagesOnModeChange(1). A default mode change deletes the handles
 *  and calls no restore function.
 *  @param callback returns 0 on success; null installs RestoreAllGraphics.
 *  @return 0. */
int SetRestoreGraphCallback(int (*callback)(void));
/** Chooses what a screen-mode change after start (SetScreenMode,
 *  ChangeWindowMode) does to graphics and font handles.
 *  @param flag 0 (the default): they are all deleted. 1: they stay valid
 *  and are refilled through the restore function, as after a lost GPU
 *  device (see SetScreenMode). May be called at any time.
 *  @return 0. */
int SetKeepImagesOnModeChange(int flag);

/* ---- graphics handles ------------------------------------------------------- */
/** Loads an image file (BMP, JPEG, PNG, TGA, DDS or the BGRA dump) into a new
 *  graphics handle. The path may lie inside an archive.
 *  @param path the file, in the engine's character encoding.
 *  @param flag accepted for compatibility; it has no effect.
 *  @return the graphics handle; -1 before start or when the file cannot be
 *  read or decoded (the log says why). */
int LoadImageFile(const char* path, int flag);
/** Makes a graphics handle showing a part of another image; both share the
 *  pixels.
 *  @param x the part's left edge in the source. @param y its top edge.
 *  @param width its width. @param height its height; both are cut to the
 *  source.
 *  @param source a graphics handle.
 *  @return the new graphics handle; -1 for a bad source or a rectangle that
 *  starts outside it or is empty. */
int DeriveImage(int x, int y, int width, int height, int source);
/** Draws an image at its own size.
 *  @param x the left edge. @param y the top edge.
 *  @param handle a graphics handle.
 *  @param trans non-zero skips transparent pixels (the alpha channel, or the
 *  transparent colour black for images without one); 0 draws every pixel.
 *  @return 0 on success (also when the draw area is empty); -1 before start
 *  or for a bad handle. */
int DrawImage(int x, int y, int handle, int trans);
/** Draws a rectangle of an image.
 *  @param x the left edge on the target. @param y the top edge.
 *  @param srcX the rectangle's left edge in the image. @param srcY its top
 *  edge. @param width its width. @param height its height (both above 0).
 *  @param handle a graphics handle.
 *  @param trans as for DrawImage.
 *  @return 0 on success; -1 before start, for a bad handle or an empty
 *  rectangle. */
int DrawImageRect(int x, int y, int srcX, int srcY, int width, int height,
                  int handle, int trans);
/** Reads the size of an image or a screen.
 *  @param handle a graphics handle, TARGET_BACK or TARGET_FRONT (the screen
 *  size).
 *  @param width receives the width; may be null.
 *  @param height receives the height; may be null.
 *  @return 0 on success, -1 for a bad handle. */
int GetImageSize(int handle, int* width, int* height);
/** Deletes a graphics handle.
 *  @param handle a graphics handle.
 *  @return 0 on success, -1 for a bad handle. */
int DeleteImage(int handle);
/* ---- images from memory ------------------------------------------------------ */
/** Makes a graphics handle from an image file held in memory (any format
 *  LoadImageFile reads). The bytes are copied, so the caller may free them
 *  at once; the copy is what RestoreAllGraphics decodes again.
 *  @param data the file image. @param size its byte count (above 0).
 *  @return the graphics handle; -1 before start, for null data or a size of
 *  0 or less, or when the bytes do not decode (the log says why). */
int LoadImageMemory(const void* data, int size);
/** Makes a graphics handle from a BASEIMAGE, so a picture built or changed
 *  with the BASEIMAGE calls of image.h can be drawn. The pixels are copied
 *  (and kept for RestoreAllGraphics); the caller still owns the image.
 *  Pixels of the transparent colour (black) become transparent for a
 *  `trans` draw unless the image has an alpha channel.
 *  @param image the picture, any format the BASEIMAGE calls make.
 *  @param alpha a picture whose alpha channel (or, without one, its red
 *  channel) becomes the image's alpha, at least as large as image; null for
 *  none.
 *  @return the graphics handle; -1 before start, for a null or empty image
 *  (or a smaller alpha picture), or when it cannot be stored. */
int MakeImageFromBaseImage(const BASEIMAGE* image, const BASEIMAGE* alpha);

/* ---- scaled, rotated and mirrored images ---------------------------------------
 * Positions are floats in pixel-edge units: (0, 0) is the top-left corner of
 * the target's top-left pixel, so DrawImageStretched(10, 20, 10 + w, 20 + h,
 * ...) covers exactly the pixels DrawImage(10, 20, ...) does. The GPU
 * renderer places images at fractional positions; the software renderer
 * rounds each edge to the nearest whole pixel. SetDrawMode chooses the
 * filter when an image is scaled or turned (DRAWMODE_NEAREST by default; the
 * software renderer always takes the nearest pixel). The blend mode and
 * SetDrawBright apply as to DrawImage; SetBlendImage does not. Each call
 * returns 0 also when the draw area is empty, and -1 before start, for a
 * bad handle (or a blend image), or for a NaN or infinite position. */
/** Mirror flag of DrawImageRotated: left and right exchanged. */
#define DRAW_FLIP_H 1
/** Mirror flag of DrawImageRotated: top and bottom exchanged. */
#define DRAW_FLIP_V 2
/** Draws a whole image scaled into a rectangle.
 *  @param x1 the left edge on the target. @param y1 the top edge.
 *  @param x2 the right edge. @param y2 the bottom edge. With x2 left of x1
 *  the image is mirrored left-right; with y2 above y1, top-bottom.
 *  @param handle a graphics handle. @param trans as for DrawImage.
 *  @return 0 on success (nothing is drawn for a rectangle without area). */
int DrawImageStretched(float x1, float y1, float x2, float y2, int handle, int trans);
/** Draws a rectangle of an image scaled into a rectangle of the target.
 *  @param x1 the left edge on the target. @param y1 the top edge.
 *  @param x2 the right edge. @param y2 the bottom edge (reversed corners
 *  mirror, as for DrawImageStretched).
 *  @param srcX the part's left edge in the image. @param srcY its top edge.
 *  @param width its width. @param height its height. The part must lie
 *  inside the image with width and height above 0.
 *  @param handle a graphics handle. @param trans as for DrawImage.
 *  @return 0 on success; -1 also for a part outside the image. */
int DrawImageRectStretched(float x1, float y1, float x2, float y2, int srcX, int srcY,
                           int width, int height, int handle, int trans);
/** Draws an image turned and scaled about a point of it.
 *  The image is first mirrored as flip says (within its own rectangle);
 *  then the point (centerX, centerY) of that picture lands on (x, y), and
 *  the picture is scaled by scale and turned by angle about it. With
 *  centerX, centerY at half the image size it turns about its middle; with
 *  angle 0 and scale 1 it is a plain draw at (x - centerX, y - centerY).
 *  @param x where the centre lands, x. @param y where it lands, y.
 *  @param centerX the centre in the image, from its left edge (pixels).
 *  @param centerY the centre from the image's top edge.
 *  @param scale the size factor (1 for the image's own size; 0 draws
 *  nothing; negative turns it half a circle more).
 *  @param angle the turn in radians; positive turns clockwise on the
 *  screen.
 *  @param handle a graphics handle. @param trans as for DrawImage.
 *  @param flip 0, DRAW_FLIP_H, DRAW_FLIP_V or both ORed.
 *  @return 0 on success; -1 also for other flip bits. On the software
 *  renderer a turned image is placed to the nearest whole pixel and may
 *  sit half a pixel off where the GPU draws it, and one both turned and
 *  mirrored may lose the pixels along one edge. */
int DrawImageRotated(float x, float y, float centerX, float centerY, float scale, float angle,
                     int handle, int trans, int flip);

/* ---- drawable images ---------------------------------------------------------
 * Images a program draws into: select one with SelectDrawScreen, draw, then
 * select the screen again and draw the image like any other. The settings
 * below are kept until ResetDrawSettings (or a screen mode change) and apply
 * to every later MakeDrawableImage. */
/** Makes an empty image that can be a draw target. Its pixels start black
 *  (alpha 0). On the GPU renderer it is a render-target texture; on the
 *  software renderer an image of the screen's format. When the GPU device
 *  is lost and made again, a drawable image comes back empty: a program that
 *  keeps one draws it again in its restore function (SetRestoreGraphCallback).
 *  @param width the width in pixels (above 0).
 *  @param height the height in pixels (above 0).
 *  @param useAlpha non-zero gives the image an alpha channel. The software
 *  renderer cannot draw into an image with alpha: SelectDrawScreen refuses it
 *  there.
 *  @return the graphics handle; -1 before start, for a bad size, or when the
 *  GPU has no format for the image's channel settings (the log says so). */
int MakeDrawableImage(int width, int height, int useAlpha);
/** Chooses the pixel storage of later drawable images on the GPU renderer:
 *  one or two channels for data such as heights or distances, or four
 *  channels wider than 8 bits, integer or floating point. Drawing writes the
 *  drawn colour's red (and green) into one- (and two-) channel images. The
 *  software renderer ignores the setting and keeps the screen's format.
 *  @param channels 0 for the ordinary colour formats, 1, 2 or 4.
 *  @param bitsPerChannel 0 (the screen's depth decides), 8, 16 or 32.
 *  @param isFloat non-zero stores floating-point channels (16 or 32 bits).
 *  0, 0, 0 (the default) gives ordinary 16- or 32-bit colour images.
 *  @return 0; -1 for values outside those listed (the setting is kept). */
int SetDrawableImageChannels(int channels, int bitsPerChannel, int isFloat);
/** Chooses whether later drawable images get a depth buffer of their own on
 *  the GPU renderer (the default). Without one, drawing into the image uses
 *  the screen's depth buffer when the image fits it, else none. 2D drawing
 *  does not use depth; the setting saves GPU memory where nothing does.
 *  @param flag non-zero gives each drawable image its own depth buffer.
 *  @return 0. */
int SetDrawableImageDepth(int flag);
/* ---- end of drawable images ------------------------------------------------- */

/** Refills every graphics handle from what was kept when it was made: its
 *  file, its copy of the file bytes (LoadImageMemory) or its copy of the
 *  base image (MakeImageFromBaseImage). The default restore function: it
 *  runs after the GPU device was lost and made again, and after a
 *  screen-mode change with SetKeepImagesOnModeChange(1). Drawable images
 *  have nothing to refill them and are left as they are.
 *  @return 0 when every handle was refilled; -1 when one could not be (its
 *  file is gone or no longer decodes: the log names it, and the other
 *  handles are still refilled). */
int RestoreAllGraphics(void);

/* ---- blend images ------------------------------------------------------------ */
/** Loads an image file as a blend image: one byte per pixel, the grey value
 *  (brightness) of the picture. A blend image is never drawn itself; set with
 *  SetBlendImage, it decides how strongly each pixel of the images drawn
 *  afterwards shows, which makes wipes and dissolves between scenes.
 *  @param path the file, in the engine's character encoding (any format
 *  LoadImageFile reads).
 *  @return a graphics handle (GetImageSize, DeriveImage and DeleteImage
 *  accept it); -1 before start or when the file cannot be read, decoded or
 *  stored (the log says why). On the GPU renderer the picture must fit one
 *  texture. */
int LoadBlendImage(const char* path);
/** Applies a blend image to the following DrawImage and DrawImageRect calls.
 *  Each pixel of the drawn image at (sx, sy) is weighed by the blend image's
 *  byte b at the same (sx, sy): with r = range + 1, the weight is
 *  clamp(b * 256 / r + 256 - border * (65536 / r + 256) / 256, 0, 255) / 255
 *  in integer steps. So the weight climbs from 0 to full over r byte steps,
 *  and border slides that ramp across the bytes: at border 0 every pixel
 *  shows, at 255 almost none, and bytes below border fade first. Raising
 *  border from 0 to 255 wipes the image away, dark parts of the blend image
 *  first.
 *  The weight multiplies with the blend parameter and the image's alpha;
 *  in BLEND_NONE the image is blended by the weight alone. An image larger
 *  than the blend image is not drawn (DrawImage returns -1). Text drawing and
 *  the shapes ignore the blend image.
 *  @param blendHandle a handle from LoadBlendImage, or -1 for none. Deleting
 *  the handle stops it applying.
 *  @param border 0-255 (clamped): 0 shows every pixel, 255 hides nearly all.
 *  @param range 0-255 (clamped): the width of the soft edge in byte steps;
 *  0 is a hard edge.
 *  @return 0 on success; -1 before start or when blendHandle is neither -1
 *  nor a blend image (the setting is then left as it was). */
int SetBlendImage(int blendHandle, int border, int range);
/* ---- end of blend images ------------------------------------------------------ */

#ifdef __cplusplus
}
#endif
#endif
