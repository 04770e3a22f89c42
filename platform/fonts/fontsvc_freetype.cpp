// The glyph service over FreeType; faces are found by the build's face
// finder (platform/fonts/facefind.h).
//
// Metrics follow the desktop convention the engine was written against: a
// positive height is the cell height (ascent + descent from the face's
// OS/2 "win" metrics), the internal leading is what the cell holds above the
// em square, and glyph origins are measured up from the baseline.
#include "platform/fontsvc.h"

#include <pthread.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <atomic>
#include <map>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fonts/facefind.h"
#include "platform/text.h"

namespace {

std::mutex g_lock;                 // FreeType library and face finder state
FT_Library g_ft = nullptr;
bool g_finderReady = false;
std::atomic<long> g_outlineCalls{0};

bool EnsureLibraries() {
  if (g_ft && g_finderReady) return true;
  if (!g_ft && FT_Init_FreeType(&g_ft) != 0) return false;
  if (!g_finderReady) g_finderReady = StartFaceFinder(g_ft);
  return g_finderReady;
}

}  // namespace

void PlatPrepareFontService() {
#ifdef __EMSCRIPTEN__
  // A page has no second thread: the first font call prepares the libraries.
#else
  std::thread([] {
    pthread_setname_np(pthread_self(), "qv-font-prep");
    std::lock_guard<std::mutex> lock(g_lock);
    EnsureLibraries();
  }).detach();
#endif
}

namespace {

// Code page of a character set's two-byte codes.
int CodePageOf(int charset) {
  switch (charset) {
    case PLAT_HANGUL_CHARSET: return 949;
    case PLAT_CHINESEBIG5_CHARSET: return 950;
    case PLAT_GB2312_CHARSET: return 936;
    default: return 932;
  }
}

// A glyph code (byte, or lead * 256 + trail, in the font's set) to a code point.
uint32_t CodeToUnicode(unsigned code, int charset) {
  if (code & PLAT_GLYPH_UNICODE) return code & ~PLAT_GLYPH_UNICODE;
  if (code < 0x80) return code;
  char bytes[3] = {0, 0, 0};
  if (code > 0xFF) {
    bytes[0] = static_cast<char>(code >> 8);
    bytes[1] = static_cast<char>(code & 0xFF);
  } else {
    bytes[0] = static_cast<char>(code);
  }
  char16_t wide[4] = {0, 0, 0, 0};
  if (PlatMultiByteToWide(CodePageOf(charset), bytes, wide, 4) <= 1) return 0;
  return wide[0];
}

const char* LangForCharset(int charset) {
  switch (charset) {
    case PLAT_HANGUL_CHARSET: return "ko";
    case PLAT_GB2312_CHARSET: return "zh-cn";
    case PLAT_CHINESEBIG5_CHARSET: return "zh-tw";
    case PLAT_ANSI_CHARSET: return "en";
    default: return "ja";   // the engine's own character set is code page 932
  }
}

// Face lookups are remembered: a program that switches its default font size
// every frame re-creates fonts twice a frame, and matching is the dearest
// step of a creation.
std::map<std::pair<std::string, int>, FaceFile> g_matches;

bool MatchFace(const std::string& family, int charset, FaceFile* out) {
  auto key = std::make_pair(family, charset);
  auto it = g_matches.find(key);
  if (it != g_matches.end()) {
    *out = it->second;
    return true;
  }
  if (!FindFace(family, LangForCharset(charset), out)) return false;
  g_matches[key] = *out;
  return true;
}

}  // namespace

struct PlatFont {
  FT_Face face = nullptr;
  PlatTextMetrics tm{};
  bool emboldenX = false;    // synthetic bold: one extra pixel to the right
  bool italic = false;
  int charset = PLAT_DEFAULT_CHARSET;
};

namespace {

// Fills the text metrics and sets the pixel size from the requested height.
void SizeFace(PlatFont* f, int height) {
  FT_Face face = f->face;
  double upem = face->units_per_EM ? face->units_per_EM : 1000;
  double asc = face->ascender, desc = -face->descender;
  double lineGap = face->height - (face->ascender - face->descender);
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    }
  }
  if (asc + desc <= 0) asc = upem, desc = 0;
  double emPixels;
  int cell;
  if (height > 0) {
    cell = height;
    emPixels = height * upem / (asc + desc);
  } else {
    emPixels = height < 0 ? -height : 16;
    cell = static_cast<int>(std::lround((asc + desc) * emPixels / upem));
  }
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(emPixels * 64)), 72, 72);
  double scale = emPixels / upem;
  PlatTextMetrics& tm = f->tm;
  tm.height = cell;
  tm.ascent = static_cast<int>(std::lround(asc * scale));
  tm.descent = cell - tm.ascent;
  tm.internalLeading = cell - static_cast<int>(std::lround(emPixels));
  if (tm.internalLeading < 0) tm.internalLeading = 0;
  double extra = (face->ascender - face->descender + lineGap) - (asc + desc);
  tm.externalLeading = extra > 0 ? static_cast<int>(std::lround(extra * scale)) : 0;
  tm.maxCharWidth = static_cast<int>(std::ceil(face->max_advance_width * scale));
  tm.aveCharWidth = static_cast<int>(std::lround(emPixels / 2));
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
    if (os2->xAvgCharWidth > 0) tm.aveCharWidth = static_cast<int>(std::lround(os2->xAvgCharWidth * scale));
  if (f->emboldenX) tm.maxCharWidth += 1, tm.aveCharWidth += 1;
}

}  // namespace

PlatFont* PlatCreateFont(const char* face, int height, int weight, int italic,
                         int charset) {
  std::string family = face && *face ? PlatTextToUtf8(face) : "MS Gothic";
  std::lock_guard<std::mutex> lock(g_lock);
  if (!EnsureLibraries()) return nullptr;
  FaceFile file;
  if (!MatchFace(family, charset, &file)) return nullptr;
  PlatFont* f = new PlatFont;
  if (FT_New_Face(g_ft, file.path.c_str(), file.index, &f->face) != 0) {
    delete f;
    return nullptr;
  }
  FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
  f->emboldenX = weight >= 600 && !(f->face->style_flags & FT_STYLE_FLAG_BOLD);
  f->italic = italic != 0;
  f->charset = charset;
  if (f->italic && !(f->face->style_flags & FT_STYLE_FLAG_ITALIC)) {
    FT_Matrix shear = {0x10000, 0x366A, 0, 0x10000};   // about 12 degrees
    FT_Set_Transform(f->face, &shear, nullptr);
  }
  SizeFace(f, height);
  f->tm.weight = weight;
  return f;
}

void PlatDeleteFont(PlatFont* font) {
  if (!font) return;
  std::lock_guard<std::mutex> lock(g_lock);
  FT_Done_Face(font->face);
  delete font;
}

int PlatGetTextMetrics(PlatFont* font, PlatTextMetrics* out) {
  if (!font || !out) return -1;
  *out = font->tm;
  return 0;
}

int PlatGetGlyphOutline(PlatFont* font, unsigned code, int format, PlatGlyphMetrics* m,
                        unsigned bufferSize, void* buffer) {
  if (!font || !m) return -1;
  if (format != PLAT_GGO_METRICS && format != PLAT_GGO_BITMAP && format != PLAT_GGO_GRAY4)
    return -1;
  ++g_outlineCalls;
  uint32_t codePoint = CodeToUnicode(code, font->charset);
  std::lock_guard<std::mutex> lock(g_lock);
  FT_Face face = font->face;
  // Index 0 is the face's missing-glyph shape, used for characters it lacks.
  FT_UInt glyph = FT_Get_Char_Index(face, codePoint);
  bool mono = format != PLAT_GGO_GRAY4;
  FT_Int32 flags = mono ? (FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP)
                        : (FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP);
  if (FT_Load_Glyph(face, glyph, flags) != 0) return -1;
  if (FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
    return -1;
  const FT_Bitmap& bm = face->glyph->bitmap;
  int extra = font->emboldenX && bm.width > 0 ? 1 : 0;
  int w = bm.width ? static_cast<int>(bm.width) + extra : 0;
  int h = bm.width ? static_cast<int>(bm.rows) : 0;
  m->blackBoxX = w;
  m->blackBoxY = h;
  m->originX = face->glyph->bitmap_left;
  m->originY = face->glyph->bitmap_top;
  m->cellIncX = static_cast<int>((face->glyph->advance.x + 32) >> 6) + (font->emboldenX ? 1 : 0);
  m->cellIncY = 0;
  if (format == PLAT_GGO_METRICS || w == 0 || h == 0) return 0;

  int pitch = mono ? ((w + 31) / 32) * 4 : (w + 3) & ~3;
  unsigned need = static_cast<unsigned>(pitch * h);
  if (!buffer) return static_cast<int>(need);
  if (bufferSize < need) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  std::memset(out, 0, need);
  for (int y = 0; y < h; ++y) {
    const unsigned char* src = bm.buffer + static_cast<long>(y) * bm.pitch;
    unsigned char* dst = out + static_cast<long>(y) * pitch;
    int prev = 0;
    for (int x = 0; x < w; ++x) {
      int v = 0;
      if (x < static_cast<int>(bm.width))
        v = mono ? ((src[x >> 3] >> (7 - (x & 7))) & 1) : (src[x] * 16 + 127) / 255;
      // Synthetic bold smears each row one pixel to the right.
      int shown = extra ? (v > prev ? v : prev) : v;
      prev = v;
      if (mono) {
        if (shown) dst[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
      } else {
        dst[x] = static_cast<unsigned char>(shown);
      }
    }
  }
  return static_cast<int>(need);
}

int PlatEnumFontFaces(const char* face, int charset, PlatFaceCallback cb, void* user) {
  std::vector<std::string> names;
  std::string family = face && *face ? PlatTextToUtf8(face) : std::string();
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!EnsureLibraries()) return 0;
    std::vector<std::string> families;
    ListFamilies(family, LangForCharset(charset), &families);
    for (const std::string& f : families) names.push_back(PlatUtf8ToText(f.c_str()));
  }
  int count = 0;
  for (const auto& n : names) {
    ++count;
    if (!cb(n.c_str(), user)) break;
  }
  return count;
}

void PlatShutdownFontService() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_matches.clear();
  if (g_finderReady) {
    StopFaceFinder();
    g_finderReady = false;
  }
  if (g_ft) {
    FT_Done_FreeType(g_ft);
    g_ft = nullptr;
  }
}

long PlatGlyphOutlineCalls() { return g_outlineCalls.load(); }
