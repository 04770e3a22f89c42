// The built-in shader archive, read with the engine's in-memory archive
// reader. The generated image (QvGlslArchive, from cmake/embed_bytes.cmake)
// is an ordinary definition this file refers to, so every link of the
// engine, the static library's included, brings it along; the packing tool
// that makes it links an empty one instead (tools/qvpack/no_shaders.cpp).
#include "engine/graphics/shader_archive.h"

#include <cstdint>
#include <vector>

#include "engine/file/archive.h"
#include "engine/file/lz.h"

extern "C" const unsigned char QvGlslArchive[];
extern "C" const unsigned long QvGlslArchiveSize;

namespace {

// One copy of the image the reader may use in place, made at first use.
std::vector<uint8_t>& ArchiveCopy() {
  static std::vector<uint8_t> copy;
  if (copy.empty() && QvGlslArchiveSize > 0)
    copy.assign(QvGlslArchive, QvGlslArchive + QvGlslArchiveSize);
  return copy;
}

}  // namespace

// The reader works on the image in place (it unscrambles on open and
// restores on close), so the copy stays private to this file.
int ReadBuiltinShaderSource(const char* name, std::string* out) {
  std::vector<uint8_t>& image = ArchiveCopy();
  if (!name || image.empty()) return -1;
  ArchiveReader reader{};
  if (OpenArchiveMem(&reader, image.data(), image.size(), nullptr) < 0) return -1;
  ArchiveFileEntry entry{};
  uint64_t offset = 0;
  uint32_t stored = 0;
  int result = -1;
  if (FindArchiveEntry(&reader, name, &entry) == 0 &&
      GetArchiveEntryLocation(&reader, name, &offset, &stored) == 0 &&
      offset + stored <= image.size()) {
    const uint8_t* at = image.data() + offset;
    if (entry.storedSize == ARCHIVE_NOT_COMPRESSED) {
      out->assign(reinterpret_cast<const char*>(at), stored);
      result = 0;
    } else {
      out->assign(entry.size, '\0');
      if (LzDecode(at, stored, out->data(), out->size()) == static_cast<int64_t>(entry.size))
        result = 0;
    }
  }
  CloseArchive(&reader);
  if (result == 0 && out->empty()) result = -1;
  return result;
}
