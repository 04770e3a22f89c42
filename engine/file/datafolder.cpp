// EnterDataFolder: the data beside the program, or in its install tree.
#include <cstdio>
#include <string>

#include "engine/file/archive.h"
#include "platform/file.h"
#include "qvlib/file.h"

extern "C" {

int EnterDataFolder(const char* programName, const char* dataName) {
  if (!programName || !*programName || !dataName || !*dataName) return -1;
  const std::string archive = std::string(dataName) + "." + ArchiveFileExtension();
  const char* names[] = {dataName, archive.c_str()};
  char tried[4096];
  if (PlatEnterDataFolder(programName, names, 2, tried, sizeof(tried))) return 0;
  // On stderr rather than in the log: the log is usually off, and a program
  // without its pictures and sounds otherwise starts silently blank.
  std::fprintf(stderr, "%s: no %s found: neither ./%s nor ./%s%s%s exists; pictures and sounds will be missing\n",
               programName, dataName, dataName, archive.c_str(), tried[0] ? " nor " : "", tried);
  return -1;
}

}  // extern "C"
