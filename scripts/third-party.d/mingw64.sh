# shellcheck shell=sh
# Third-party libraries for 64-bit Windows (scripts/third-party mingw64),
# static, built with the engine's own toolchain file. zlib is Debian's mingw
# build (libz-mingw-w64-dev), linked statically as libz.a; GoogleTest is
# Debian's source copy in /usr/src/googletest (libgtest-dev).
tp_src_root=$(cd "$(dirname "$conf")/../.." && pwd)
TP_PACKAGES="libogg libvorbis libpng1.6 libjpeg-turbo freetype mpg123 googletest"
TP_CMAKE_ARGS="-DCMAKE_TOOLCHAIN_FILE=$tp_src_root/cmake/toolchains/mingw64.cmake"
tp_zlib=/usr/x86_64-w64-mingw32/lib/libz.a

tp_build_libogg() {
  tp_cmake "$1" "$2" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
}
# Vorbis decodes in floating point, so its samples depend on the compile
# flags: these are the ones Debian's build uses on Linux (the autotools flags
# -ffast-math -fsigned-char, then Debian's -O2), so that a sound decodes to
# the same bytes on both systems. CMake's plain -O3 puts single samples one
# step apart.
tp_build_libvorbis() {
  tp_cmake "$1" "$2" -DBUILD_TESTING=OFF -DCMAKE_C_FLAGS="-ffast-math -fsigned-char" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
}
tp_build_libpng1_6() {
  tp_cmake "$1" "$2" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$tp_zlib" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
}
# No SIMD: it needs nasm, and the C code decodes to the same bytes with the
# integer DCT the engine asks for.
tp_build_libjpeg_turbo() {
  tp_cmake "$1" "$2" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
}
# No PNG glyphs, shaping or other compressions: the engine opens plain font
# files. The gzip module uses the toolchain's zlib, as FreeType's own copy
# would clash with it in a static link.
tp_build_freetype() {
  tp_cmake "$1" "$2" -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$tp_zlib" \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
# Its CMake port leaves the static link's system library (the path calls
# of shlwapi) out of libmpg123.pc.
tp_build_mpg123() {
  tp_cmake "$1/ports/cmake" "$2" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF &&
    sed -i 's/^Libs.private:.*/Libs.private: -lshlwapi -lm/' "$prefix/lib/pkgconfig/libmpg123.pc"
}
# GoogleTest comes with the compiler's Debian package rather than apt-get source.
tp_source_googletest() {
  v=$(dpkg-query -W -f='${Version}' libgtest-dev 2>/dev/null) || return 1
  [ -d /usr/src/googletest ] || return 1
  echo "$v /usr/src/googletest"
}
tp_build_googletest() {
  tp_cmake "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}
