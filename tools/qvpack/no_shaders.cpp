// The packing tool makes the engine's built-in shader archive, so it cannot
// contain it: the engine objects it links find an empty archive here
// (engine/graphics/shader_archive.cpp) and the tool needs no shaders.
extern "C" const unsigned char QvGlslArchive[] = {0};
extern "C" const unsigned long QvGlslArchiveSize = 0;
