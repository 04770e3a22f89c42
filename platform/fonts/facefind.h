// How the font service finds the file of a face by family name: through
// fontconfig where the build has it (facefind_fontconfig.cpp), else by
// scanning the system's font folders itself (facefind_scan.cpp). Both apply
// the engine's alias file (qvlib-fonts.conf), which maps the classic
// Japanese face names onto installed faces. Called with the font service's
// lock held; names are UTF-8.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

struct FaceFile {
  std::string path;
  int index = 0;
};

// Before the first lookup; false when faces cannot be found at all.
bool StartFaceFinder(FT_Library ft);
void StopFaceFinder();
// The regular face best matching `family` for text of language `lang`
// ("ja", "en", ...); an unknown family gets a face that covers the language.
bool FindFace(const std::string& family, const char* lang, FaceFile* out);
// The families of installed faces that cover `lang`: all of them, or only
// `family` when it is not empty.
void ListFamilies(const std::string& family, const char* lang, std::vector<std::string>* out);
