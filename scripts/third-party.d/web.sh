# scripts/third-party web: the browser build's libraries, compiled with
# Debian's emscripten (its own ports cannot be fetched here).
TP_PACKAGES="zlib libpng1.6 libjpeg-turbo libogg libvorbis mpg123 freetype"
TP_CMAKE_ARGS="-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake"
# Debian's emscripten finds acorn and friends only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# Debian's zlib source leaves out win32/, which zlib's CMake file names for
# every build; its own configure builds the static library alone.
tp_build_zlib() {
  rm -rf "$2" && mkdir -p "$2" && cp -R "$1/." "$2/"
  (cd "$2" && CHOST=wasm32 emconfigure ./configure --static --prefix="$prefix" >"$2.log" 2>&1 &&
    emmake make -j "$jobs" libz.a >>"$2.log" 2>&1 &&
    emmake make install >>"$2.log" 2>&1) || { tail -30 "$2.log" >&2; return 1; }
}

tp_build_libpng1_6() {
  tp_cmake "$1" "$2" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF
}

# This emscripten's CMake cannot read type sizes back from a test program,
# so wasm32's are preset (check_type_size skips a type whose HAVE_ is set).
tp_sizes() {
  for ts in "$@"; do
    echo "-DHAVE_${ts%=*}=TRUE -D$ts"
  done
}
tp_build_libjpeg_turbo() {
  # shellcheck disable=SC2046
  tp_cmake "$1" "$2" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    $(tp_sizes SIZE_T=4 UNSIGNED_LONG=4)
}
tp_build_libogg() {
  # shellcheck disable=SC2046
  tp_cmake "$1" "$2" -DINSTALL_DOCS=OFF \
    $(tp_sizes INT16_SIZE=2 UINT16_SIZE=2 INT32_SIZE=4 UINT32_SIZE=4 INT64_SIZE=8 \
               SHORT_SIZE=2 INT_SIZE=4 LONG_SIZE=4 LONG_LONG_SIZE=8)
}
# FreeType takes the prefix's zlib: without one it compiles in its own copy,
# whose symbols then clash with zlib's at the link.
tp_build_freetype() {
  tp_cmake "$1" "$2" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

# mpg123 builds with its own configure (from the upstream tarball; the
# Debian tree only adds patches) for a generic wasm32 host: no assembler
# decoders, no audio outputs, the library alone.
tp_build_mpg123() {
  rm -rf "$2" && mkdir -p "$2"
  (cd "$2" && emconfigure "$1/configure" --host=wasm32 --prefix="$prefix" \
      --with-cpu=generic --disable-shared --enable-static --disable-components \
      --enable-libmpg123 --disable-modules --disable-network --disable-largefile \
      >"$2.log" 2>&1 &&
    emmake make -j "$jobs" >>"$2.log" 2>&1 &&
    emmake make install >>"$2.log" 2>&1) || { tail -30 "$2.log" >&2; return 1; }
}
