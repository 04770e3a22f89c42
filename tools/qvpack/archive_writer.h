// Builds an archive image from a folder tree held in memory, and the same
// from a folder on disk (UTF-8 names stored as CP932).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PackNode {
  std::string name;            // CP932 bytes
  bool folder = false;
  std::vector<uint8_t> data;   // files
  uint64_t writeTime = 0;      // FILETIME
  std::vector<PackNode> children;
};

struct PackOptions {
  int version = 5;
  std::string key;             // empty: no key
  bool compress = true;
  int chainDepth = 96;
};

// The archive bytes; false with a message when the tree does not fit the format.
bool BuildArchive(const PackNode& root, const PackOptions& options, std::vector<uint8_t>* out,
                  std::string* error);
// Reads a folder from disk into a tree (children sorted by name).
bool LoadFolderTree(const std::string& utf8Path, PackNode* root, std::string* error);
