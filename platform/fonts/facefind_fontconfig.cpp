// Faces found through fontconfig, with the engine's alias file added to the
// system's configuration.
#include <fontconfig/fontconfig.h>

#include "platform/fonts/facefind.h"
#include "qv_font_conf.h"

namespace {
FcConfig* g_fc = nullptr;
}  // namespace

bool StartFaceFinder(FT_Library) {
  if (g_fc) return true;
  g_fc = FcInitLoadConfigAndFonts();
  if (!g_fc) return false;
  // The alias file maps the classic Japanese face names to installed ones.
  FcConfigParseAndLoadFromMemory(g_fc, reinterpret_cast<const FcChar8*>(kQvFontAliasConf), FcFalse);
  FcConfigBuildFonts(g_fc);
  // Made current, so nothing in fontconfig loads the configuration a
  // second time on its own (FcInit would, for about 6 ms at start).
  FcConfigSetCurrent(g_fc);
  return true;
}

void StopFaceFinder() {
  if (!g_fc) return;
  FcConfigDestroy(g_fc);
  g_fc = nullptr;
  FcFini();
}

bool FindFace(const std::string& family, const char* lang, FaceFile* out) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(g_fc, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(g_fc, pat, &res);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* file = nullptr;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FcPatternGetInteger(match, FC_INDEX, 0, &out->index);
  bool ok = file != nullptr;
  if (ok) out->path = reinterpret_cast<const char*>(file);
  FcPatternDestroy(match);
  return ok;
}

void ListFamilies(const std::string& family, const char* lang, std::vector<std::string>* out) {
  FcPattern* pat = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(g_fc, pat, os);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  if (!set) return;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* fam = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
      out->push_back(reinterpret_cast<const char*>(fam));
  }
  FcFontSetDestroy(set);
}
