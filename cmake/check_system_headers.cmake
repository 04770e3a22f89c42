# Fails when a file under engine/ or game/ includes a header of the system
# (<unistd.h>, <windows.h>, <SDL.h>, ...): everything the machine offers is
# reached through platform/, so the engine and the game build unchanged for
# every backend. Allowed: the C and C++ standard headers, the compiler's SIMD
# intrinsics (behind their feature macros), and the image and sound
# libraries the engine itself is written on.
cmake_minimum_required(VERSION 3.25)
# Usage: cmake -DSOURCE=<source dir> -P check_system_headers.cmake
set(cxx_headers algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
  complex concepts condition_variable coroutine deque exception execution expected filesystem
  format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric
  optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
  source_location span sstream stack stdexcept stop_token streambuf string string_view
  syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
  unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype)
set(c_headers assert.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h
  math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h
  stdlib.h stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h)
set(intrinsics_regex "^(x86intrin|immintrin|emmintrin|xmmintrin|pmmintrin|tmmintrin|smmintrin|nmmintrin|arm_neon|wasm_simd128)\\.h$")
set(library_regex "^(png\\.h|pngconf\\.h|jpeglib\\.h|jerror\\.h|zlib\\.h|ogg/.*|vorbis/.*)$")

file(GLOB_RECURSE files ${SOURCE}/engine/*.cpp ${SOURCE}/engine/*.h ${SOURCE}/game/*.cpp ${SOURCE}/game/*.h)
set(found "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    if(header IN_LIST cxx_headers OR header IN_LIST c_headers OR header MATCHES "${intrinsics_regex}"
       OR header MATCHES "${library_regex}")
      continue()
    endif()
    file(RELATIVE_PATH rel ${SOURCE} ${file})
    string(APPEND found "  ${rel}: <${header}>\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "system headers above the platform layer (reach them through platform/):\n${found}")
endif()
list(LENGTH files count)
message(STATUS "${count} files under engine/ and game/ include no system header")
