# Writes the bytes of IN as a C++ array (QvGlslArchive / QvGlslArchiveSize) to OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE ${OUT} "// Generated from platform/gl/shaders by the archive writer; do not edit.\n"
  "extern \"C\" const unsigned char QvGlslArchive[] = {${body}};\n"
  "extern \"C\" const unsigned long QvGlslArchiveSize = ${bytes};\n")
