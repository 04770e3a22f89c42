// The whole decoder chain through LoadBaseImageMem; the first byte picks the
// reverse flag and a target format, so mirroring and the converter's loops
// are driven by decoded images of every kind.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image/baseimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const uint8_t control = data[0];
  BASEIMAGE image;
  if (LoadBaseImageMem(data + 1, int(size - 1), &image, control & 1) != 0) return 0;
  if (DecodeBaseImageDxt(&image) == 0 && image.width <= 2048 && image.height <= 2048) {
    COLORFORMAT targets[4];
    SetARGB8ColorFormat(&targets[0]);
    MakeColorFormat(&targets[1], 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
    SetRGB8ColorFormat(&targets[2]);
    SetPal8ColorFormat(&targets[3]);
    const COLORFORMAT& dst = targets[(control >> 1) & 3];
    std::vector<uint8_t> out(size_t(image.width) * image.height * 4 + 4);
    PixelRect r = {0, 0, image.width, image.height};
    ConvertPixels(out.data(), image.width * 4, &dst, image.pixels, image.pitch, &image.format,
                  nullptr, 0, nullptr, 0, 0, &r, (control >> 3) & 1, (control >> 4) & 1, 0xFF00FF,
                  (control >> 5) & 3, 0, 0, (control >> 7) & 1, 1);
    RotateBaseImage180(&image);
    CheckBaseImageAlpha(&image);
  }
  ReleaseBaseImage(&image);
  return 0;
}
