// The body every single-decoder fuzz target shares: feed the bytes to one
// decoder, then walk the decoded pixels the way consumers do (DXT decoding,
// conversion to A8R8G8B8, the alpha check) and release everything.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/file/stream.h"
#include "engine/image/baseimage.h"

using ImageDecoderFn = int (*)(StreamData* stream, BASEIMAGE* image);

inline int FuzzOneImageDecoder(ImageDecoderFn decode, const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MemStream* ms = CreateMemStream(data, int32_t(size));
  if (!ms) return 0;
  StreamData stream = {*GetMemStreamOps(), ms};
  BASEIMAGE image;
  std::memset(&image, 0, sizeof(image));
  if (decode(&stream, &image) == 0) {
    GetBaseImageDataSize(&image);
    if (DecodeBaseImageDxt(&image) == 0 && image.width > 0 && image.height > 0 &&
        image.width <= 4096 && image.height <= 4096) {
      std::vector<uint32_t> argb(size_t(image.width) * image.height);
      COLORFORMAT dst;
      SetARGB8ColorFormat(&dst);
      PixelRect r = {0, 0, image.width, image.height};
      ConvertPixels(argb.data(), image.width * 4, &dst, image.pixels, image.pitch, &image.format,
                    nullptr, 0, nullptr, 0, 0, &r, 0, 0, 0, 0, 0, 0, 0, 0);
      CheckBaseImageAlpha(&image);
    }
    ReleaseBaseImage(&image);
  }
  stream.ops.Close(stream.data);
  return 0;
}
