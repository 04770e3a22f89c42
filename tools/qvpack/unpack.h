// Listing and extracting an archive: what qvpack --list and --extract do,
// in a library so the fuzzers drive the same code on damaged archives.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file/archive.h"

// One entry of an archive and where extracting puts it.
struct ExtractItem {
  ArchiveFileEntry entry;
  std::string inner;                  // CP932 path inside the archive, '\' separated
  std::string shown;                  // UTF-8, '/' separated, for messages
  std::filesystem::path target;       // dest / shown
};

// Opens `archive` (UTF-8 path) with `key` (empty: none); false with a message on stderr.
bool OpenArchiveForTool(ArchiveReader* r, const std::string& archive, const std::string& key);

// Writes one line per entry to `out`; false when the folder tables are damaged.
bool ListArchive(ArchiveReader* r, FILE* out);

// Every entry depth-first with its target under `dest`; false (message on
// stderr) when the tables are damaged or a name is not one safe path component.
bool PlanExtraction(ArchiveReader* r, const std::filesystem::path& dest, std::vector<ExtractItem>* plan);

// Extracts into `dest`. Without `force` it writes nothing when any file
// already exists there, and names the first such file on stderr.
bool ExtractArchive(ArchiveReader* r, const std::filesystem::path& dest, bool force);
