// Faces found without fontconfig: the system's font folders are scanned
// once (every face of every TrueType / OpenType file, with the family names
// its name table gives in any language), and lookups follow the rules the
// engine relies on from fontconfig: the family asked for, else the alias
// file's preferred families, else a regular face that covers the language.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/fonts/facefind.h"   // <ft2build.h> first: it defines the FT_*_H names
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include "qv_font_conf.h"

namespace {

struct ScannedFace {
  FaceFile file;
  std::string family;                 // the face's own (English) family name
  std::vector<std::string> names;     // every family name, lower-case ASCII folded
  int styleDistance = 0;              // 0 for a regular upright face
  std::vector<std::string> langs;     // languages whose sample characters it has
};

std::vector<ScannedFace> g_faces;
std::map<std::string, std::vector<std::string>> g_aliases;   // folded name -> preferred families
bool g_scanned = false;

std::string Fold(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A few characters every font for the language has (a kana, a common
// ideograph, a hangul syllable, Latin letters).
struct LangSample {
  const char* lang;
  uint32_t chars[3];
};
const LangSample kSamples[] = {
    {"ja", {0x3042, 0x30A2, 0x65E5}}, {"ko", {0xAC00, 0xD55C, 0xAE00}},
    {"zh-cn", {0x4E2D, 0x56FD, 0x8BED}}, {"zh-tw", {0x4E2D, 0x570B, 0x8A9E}},
    {"en", {'A', 'g', 'z'}},
};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Family names from the name table: Windows-platform UTF-16 records of
// the family and typographic family, in every language.
void ReadFamilyNames(FT_Face face, std::vector<std::string>* names) {
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; i++) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
    if (n.name_id != TT_NAME_ID_FONT_FAMILY && n.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY) continue;
    if (n.platform_id != TT_PLATFORM_MICROSOFT) continue;
    std::string utf8;
    for (FT_UInt k = 0; k + 1 < n.string_len; k += 2) {
      uint32_t unit = (uint32_t(n.string[k]) << 8) | n.string[k + 1];
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;   // no family name needs a surrogate
      AppendUtf8(utf8, unit);
    }
    if (!utf8.empty()) names->push_back(Fold(utf8));
  }
}

void ScanFile(FT_Library ft, const std::string& path) {
  FT_Face first;
  if (FT_New_Face(ft, path.c_str(), -1, &first) != 0) return;
  FT_Long faces = first->num_faces;
  FT_Done_Face(first);
  for (FT_Long i = 0; i < faces && i < 64; i++) {
    FT_Face face;
    if (FT_New_Face(ft, path.c_str(), i, &face) != 0) continue;
    if (face->family_name && FT_IS_SCALABLE(face)) {
      ScannedFace s;
      s.file.path = path;
      s.file.index = static_cast<int>(i);
      s.family = face->family_name;
      s.names.push_back(Fold(s.family));
      ReadFamilyNames(face, &s.names);
      int weight = 400;
      if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) weight = os2->usWeightClass;
      else if (face->style_flags & FT_STYLE_FLAG_BOLD) weight = 700;
      s.styleDistance = std::abs(weight - 400) + ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1000 : 0);
      FT_Select_Charmap(face, FT_ENCODING_UNICODE);
      for (const LangSample& l : kSamples) {
        bool all = true;
        for (uint32_t c : l.chars) all = all && FT_Get_Char_Index(face, c) != 0;
        if (all) s.langs.push_back(l.lang);
      }
      g_faces.push_back(std::move(s));
    }
    FT_Done_Face(face);
  }
}

bool IsFontFile(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  std::string ext = Fold(dot + 1);
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

void ScanFolder(FT_Library ft, const std::string& dir, int depth) {
  if (depth > 8) return;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> entries;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') entries.push_back(e->d_name);
  closedir(d);
  std::sort(entries.begin(), entries.end());   // the same order on every run
  for (const std::string& name : entries) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) ScanFolder(ft, path, depth + 1);
    else if (S_ISREG(st.st_mode) && IsFontFile(name.c_str())) ScanFile(ft, path);
  }
}

// Text between <tag> and </tag> from `from`, or "" (pos moves past it).
std::string Element(const std::string& text, const char* tag, size_t& pos, size_t end) {
  std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
  size_t a = text.find(open, pos);
  if (a == std::string::npos || a >= end) return "";
  size_t b = text.find(close, a);
  if (b == std::string::npos || b > end) return "";
  pos = b + close.size();
  return text.substr(a + open.size(), b - a - open.size());
}

// The alias file's <alias><family>name</family><prefer><family>...</prefer>.
void ReadAliases() {
  const std::string conf = kQvFontAliasConf;
  size_t pos = 0;
  while ((pos = conf.find("<alias", pos)) != std::string::npos) {
    size_t end = conf.find("</alias>", pos);
    if (end == std::string::npos) break;
    std::string name = Element(conf, "family", pos, end);
    size_t prefer = conf.find("<prefer>", pos);
    std::vector<std::string>& list = g_aliases[Fold(name)];
    if (prefer != std::string::npos && prefer < end) {
      for (std::string f; !(f = Element(conf, "family", prefer, end)).empty();) list.push_back(f);
    }
    pos = end;
  }
}

bool Covers(const ScannedFace& f, const char* lang) {
  return std::find(f.langs.begin(), f.langs.end(), lang) != f.langs.end();
}

// The most regular face of a family (by any of its names).
const ScannedFace* FamilyFace(const std::string& family) {
  const std::string folded = Fold(family);
  const ScannedFace* best = nullptr;
  for (const ScannedFace& f : g_faces)
    if (std::find(f.names.begin(), f.names.end(), folded) != f.names.end() &&
        (!best || f.styleDistance < best->styleDistance))
      best = &f;
  return best;
}

const ScannedFace* AliasFace(const std::string& family) {
  auto it = g_aliases.find(Fold(family));
  if (it == g_aliases.end()) return nullptr;
  for (const std::string& preferred : it->second)
    if (const ScannedFace* f = FamilyFace(preferred)) return f;
  return nullptr;
}

// Without the family: the engine's default face for Japanese text, a
// common sans face otherwise, else the most regular face covering the
// language, else any face at all.
const ScannedFace* FallbackFace(const char* lang) {
  if (std::strcmp(lang, "ja") == 0)
    if (const ScannedFace* f = AliasFace("MS Gothic")) return f;
  for (const char* sans : {"DejaVu Sans", "Noto Sans", "Liberation Sans"})
    if (const ScannedFace* f = FamilyFace(sans); f && Covers(*f, lang)) return f;
  const ScannedFace* best = nullptr;
  for (const ScannedFace& f : g_faces)
    if (Covers(f, lang) && (!best || f.styleDistance < best->styleDistance)) best = &f;
  if (!best && !g_faces.empty()) best = &g_faces.front();
  return best;
}

void AddFolder(std::vector<std::string>* dirs, const char* base, const char* sub) {
  if (base && *base) dirs->push_back(std::string(base) + sub);
}

}  // namespace

bool StartFaceFinder(FT_Library ft) {
  if (g_scanned) return !g_faces.empty();
  ReadAliases();
  std::vector<std::string> dirs;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) AddFolder(&dirs, dataHome, "/fonts");
  else AddFolder(&dirs, std::getenv("HOME"), "/.local/share/fonts");
  AddFolder(&dirs, std::getenv("HOME"), "/.fonts");
  dirs.push_back("/usr/local/share/fonts");
  dirs.push_back("/usr/share/fonts");
  for (const std::string& d : dirs) ScanFolder(ft, d, 0);
  g_scanned = true;
  return !g_faces.empty();
}

void StopFaceFinder() {
  g_faces.clear();
  g_aliases.clear();
  g_scanned = false;
}

bool FindFace(const std::string& family, const char* lang, FaceFile* out) {
  const ScannedFace* f = FamilyFace(family);
  if (!f) f = AliasFace(family);
  if (!f) f = FallbackFace(lang);
  if (!f) return false;
  *out = f->file;
  return true;
}

void ListFamilies(const std::string& family, const char* lang, std::vector<std::string>* out) {
  const std::string folded = Fold(family);
  for (const ScannedFace& f : g_faces) {
    if (!Covers(f, lang)) continue;
    if (!family.empty() && std::find(f.names.begin(), f.names.end(), folded) == f.names.end()) continue;
    if (std::find(out->begin(), out->end(), f.family) == out->end()) out->push_back(f.family);
  }
}
