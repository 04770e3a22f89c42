// The decoder chain and the load calls built on it.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/file/charset.h"
#include "engine/file/stream.h"
#include "engine/image/baseimage.h"

namespace {

constexpr int MAX_USER_DECODERS = 10;

// Decoders a caller added; tried before the built-in ones.
struct ImageLoaderRecord {
  ImageDecoder userDecoders[MAX_USER_DECODERS];
  int userCount;
};
// Shared by every load call, so adding or removing decoders changes the order every later load
// sees.
ImageLoaderRecord ImageLoader = {{}, 0};

// Tried in this order after all user decoders; the first to return 0 wins.
const ImageDecoder BUILT_IN_DECODERS[] = {DecodeBmp,  DecodeJpeg, DecodePng,
                                          DecodeBgra, DecodeTga,  DecodeDds};

// Rewinds the stream so that each decoder starts at byte 0. It clears out before and after a
// failed attempt, so no partly filled fields reach the next decoder or the caller.
bool TryDecoder(ImageDecoder decoder, StreamData* stream, BASEIMAGE* out) {
  std::memset(out, 0, sizeof(*out));
  if (stream->ops.Seek(stream->data, 0, STREAM_SEEK_SET) != 0) return false;
  if (decoder(stream, out) == 0) return true;
  std::memset(out, 0, sizeof(*out));
  return false;
}

int Finish(int decoded, BASEIMAGE* out, int reverse) {
  // With reverse 1, DXT data is first expanded to A8R8G8B8 and then ReverseBaseImageH runs.
  // Uncompressed images pass through the expansion unchanged. A failed expansion releases the
  // image.
  if (decoded != 0) return -1;
  if (reverse == 1) {
    if (DecodeBaseImageDxt(out) != 0) {
      ReleaseBaseImage(out);
      return -1;
    }
    ReverseBaseImageH(out);
  }
  return 0;
}

// "dir/name.ext" -> "dir/name_a.ext"; a name without an extension gets "_a"
// at the end. Double-byte characters are stepped over whole, so a trail byte
// that looks like '.', '\' or '/' is never taken for one.
char* AlphaPath(const char* path) {
  size_t n = std::strlen(path);
  // Two extra bytes for "_a" and one for the terminator.
  char* out = static_cast<char*>(QV_ALLOC(n + 3));
  if (!out) return nullptr;
  long dot = -1;
  for (size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLeadByte(c) && i + 1 < n) {
      i += 2;
      continue;
    }
    if (c == '.') dot = long(i);
    // A separator forgets any earlier dot, so "a.b/img" becomes "a.b/img_a", not "a_a.b/img".
    if (c == '\\' || c == '/') dot = -1;
    ++i;
  }
  size_t cut = dot < 0 ? n : size_t(dot);
  std::memcpy(out, path, cut);
  out[cut] = '_';
  out[cut + 1] = 'a';
  // The extension, dot included, is copied after the suffix.
  std::memcpy(out + cut + 2, path + cut, n - cut);
  out[n + 2] = 0;
  return out;
}

}  // namespace

int AddImageDecoder(ImageDecoder decoder) {
  // Duplicates are accepted. A full list of 10 or a null decoder gives -1.
  if (decoder == nullptr || ImageLoader.userCount >= MAX_USER_DECODERS) return -1;
  ImageLoader.userDecoders[ImageLoader.userCount++] = decoder;
  return 0;
}

int RemoveImageDecoder(ImageDecoder decoder) {
  for (int i = 0; i < ImageLoader.userCount; ++i) {
    if (ImageLoader.userDecoders[i] != decoder) continue;
    // Only the first match is removed; later entries shift down, so their order is kept.
    std::memmove(&ImageLoader.userDecoders[i], &ImageLoader.userDecoders[i + 1],
                 sizeof(ImageDecoder) * size_t(ImageLoader.userCount - i - 1));
    --ImageLoader.userCount;
    return 0;
  }
  return -1;
}

int DecodeImageStream(StreamData* stream, BASEIMAGE* out) {
  // User decoders are tried in the order they were added, then the built-in list.
  for (int i = 0; i < ImageLoader.userCount; ++i)
    if (TryDecoder(ImageLoader.userDecoders[i], stream, out)) return 0;
  for (ImageDecoder d : BUILT_IN_DECODERS)
    if (TryDecoder(d, stream, out)) return 0;
  return -1;
}

int ReadBaseImageFile(const char* path, BASEIMAGE* out, int reverse) {
  if (path == nullptr || out == nullptr) return -1;
  FileHandle fh = FileOpen(path, 0, 1, 0);
  if (fh == 0) return -1;
  StreamData stream = {*GetFileStreamOps(), reinterpret_cast<void*>(fh)};
  int decoded = DecodeImageStream(&stream, out);
  // The file is closed before Finish, whatever the decode result.
  FileClose(fh);
  return Finish(decoded, out, reverse);
}

int ReadBaseImageMem(const void* data, int size, BASEIMAGE* out, int reverse) {
  // A zero or negative size is refused before any stream is made.
  if (data == nullptr || size <= 0 || out == nullptr) return -1;
  MemStream* ms = CreateMemStream(data, size);
  if (ms == nullptr) return -1;
  StreamData stream = {*GetMemStreamOps(), ms};
  int decoded = DecodeImageStream(&stream, out);
  stream.ops.Close(stream.data);
  return Finish(decoded, out, reverse);
}

int ReadBaseImageWithAlpha(const char* path, const void* data, int size, int fromMemory,
                           const void* alphaData, int alphaSize, int alphaMode, BASEIMAGE* out,
                           BASEIMAGE* alphaOut, int reverse) {
  // Returns -1 if the main image fails, 0 if both images load, and 1 if the main image loaded but
  // no alpha image was taken.
  int loaded = fromMemory == 1 ? ReadBaseImageMem(data, size, out, reverse)
                               : ReadBaseImageFile(path, out, reverse);
  if (loaded != 0) return -1;
  if (alphaOut == nullptr) return 1;
  // Cleared first, so an alpha image that is skipped or fails leaves alphaOut all zero.
  std::memset(alphaOut, 0, sizeof(*alphaOut));
  int alphaLoaded = -1;
  if (alphaMode == 0) {
    // Mode 0 looks for a "_a" file beside path, so a main image read from memory still needs path
    // here. Modes other than 0 and 1 skip alpha.
    if (path == nullptr) return 1;
    char* alphaPath = AlphaPath(path);
    if (alphaPath == nullptr) return 1;
    alphaLoaded = ReadBaseImageFile(alphaPath, alphaOut, reverse);
    QV_FREE(alphaPath);
  } else if (alphaMode == 1) {
    alphaLoaded = ReadBaseImageMem(alphaData, alphaSize, alphaOut, reverse);
  } else {
    return 1;
  }
  return alphaLoaded == 0 ? 0 : 1;
}

// The public loaders say why they failed; the engine's own loads use the
// Read* forms above and log in their own words (a missing alpha file is
// no failure at all).
extern "C" int LoadBaseImage(const char* path, BASEIMAGE* out, int reverse) {
  // On failure, the log call's own result is returned.
  if (ReadBaseImageFile(path, out, reverse) == 0) return 0;
  return LogFormat("LoadBaseImage: %s を画像として読み込めませんでした", path ? path : "(null)");
}

extern "C" int LoadBaseImageMem(const void* data, int size, BASEIMAGE* out, int reverse) {
  if (ReadBaseImageMem(data, size, out, reverse) == 0) return 0;
  return LogFormat("LoadBaseImageMem: メモリ上の %d バイトを画像として読み込めませんでした", size);
}

extern "C" int LoadBaseImageWithAlpha(const char* path, const void* data, int size, int fromMemory,
                                      const void* alphaData, int alphaSize, int alphaMode,
                                      BASEIMAGE* out, BASEIMAGE* alphaOut, int reverse) {
  const int rc = ReadBaseImageWithAlpha(path, data, size, fromMemory, alphaData, alphaSize,
                                        alphaMode, out, alphaOut, reverse);
  // Results 0 and 1 pass through unlogged; only a failed main image is reported.
  if (rc >= 0) return rc;
  if (fromMemory == 1)
    return LogFormat("LoadBaseImageWithAlpha: メモリ上の %d バイトを画像として読み込めませんでした", size);
  return LogFormat("LoadBaseImageWithAlpha: %s を画像として読み込めませんでした", path ? path : "(null)");
}
