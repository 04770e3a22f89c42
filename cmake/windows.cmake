# Windows builds: cross-compiled with Debian's mingw-w64 compilers
# (cmake/toolchains/mingw64.cmake), run under wine. Everything Windows-only
# in the build is here; on other systems this file does nothing.
#
#   scripts/third-party mingw64          # the libraries, once; prints a prefix
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw64.cmake \
#     -DQV_THIRD_PARTY_PREFIX=<that prefix>
# (scripts/build-windows does both and packs the game.)
if(NOT WIN32)
  return()
endif()

# The headless backend is the only one on Windows so far: the desktop
# window, the GPU device and the font finder's fontconfig are Linux's.
set(QV_BACKENDS headless CACHE STRING "Platform backends to build, in the order they are tried")
set(QV_GPU_DEVICE none CACHE STRING "GPU device to build")
set(QV_FONTCONFIG OFF CACHE BOOL "Find font faces through fontconfig")
if(NOT QV_BACKENDS STREQUAL "headless" OR NOT QV_GPU_DEVICE STREQUAL "none" OR QV_FONTCONFIG)
  message(FATAL_ERROR "Windows builds have the headless backend only: "
    "-DQV_BACKENDS=headless -DQV_GPU_DEVICE=none -DQV_FONTCONFIG=OFF")
endif()
if(QV_SANITIZE OR QV_FUZZ)
  message(FATAL_ERROR "QV_SANITIZE and QV_FUZZ are for the Linux builds")
endif()

# The third-party prefix (scripts/third-party mingw64): static libpng,
# libjpeg, libogg, libvorbis, FreeType, mpg123 and GoogleTest; zlib is the
# toolchain's own.
set(QV_THIRD_PARTY_PREFIX "" CACHE PATH "Prefix of scripts/third-party's libraries for this target")
if(NOT QV_THIRD_PARTY_PREFIX OR NOT EXISTS ${QV_THIRD_PARTY_PREFIX}/.complete)
  message(FATAL_ERROR "QV_THIRD_PARTY_PREFIX ('${QV_THIRD_PARTY_PREFIX}') is not a finished "
    "scripts/third-party prefix for this target")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${QV_THIRD_PARTY_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${QV_THIRD_PARTY_PREFIX})
# Static archives before import libraries: a program needs no DLL but ours.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config sees the target's modules only, and always their static link
# lines (libpng's zlib, FreeType's and mpg123's system libraries).
set(QV_WIN_GENERATED ${CMAKE_BINARY_DIR}/generated/windows)
file(MAKE_DIRECTORY ${QV_WIN_GENERATED}/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR}
  "${QV_THIRD_PARTY_PREFIX}/lib/pkgconfig:${QV_WIN_GENERATED}/pkgconfig:/usr/${QV_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
find_program(QV_HOST_PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
file(CONFIGURE OUTPUT ${QV_WIN_GENERATED}/pkg-config-static
  CONTENT "#!/bin/sh\nexec '${QV_HOST_PKG_CONFIG}' --static \"$@\"\n")
file(CHMOD ${QV_WIN_GENERATED}/pkg-config-static
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(PKG_CONFIG_EXECUTABLE ${QV_WIN_GENERATED}/pkg-config-static CACHE FILEPATH "" FORCE)

# The libraries the engine opens at their first use are only declared at
# build time. Their headers describe the same functions on every system, so
# the build machine's copies (from the packages the Linux build uses) serve,
# in a folder of their own so that no other Linux header comes along.
set(QV_LOADED_HEADERS ${QV_WIN_GENERATED}/loaded-include)
foreach(entry fluidsynth.h fluidsynth x86_64-linux-gnu/libavcodec x86_64-linux-gnu/libavformat
    x86_64-linux-gnu/libavutil x86_64-linux-gnu/libswresample)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing (scripts/install-deps)")
  endif()
  file(COPY /usr/include/${entry} DESTINATION ${QV_LOADED_HEADERS})
endforeach()
foreach(module fluidsynth libavformat libavcodec libswresample libavutil)
  file(CONFIGURE OUTPUT ${QV_WIN_GENERATED}/pkgconfig/${module}.pc
    CONTENT "Name: ${module}\nDescription: headers only (opened at run time)\nVersion: 0\nCflags: -I${QV_LOADED_HEADERS}\n")
endforeach()

# Test programs run under wine (the cross-compiling emulator): a wrapper in
# the build folder that gives this build its own wine prefix, made on first
# use. scripts/test-windows makes it before the tests and ends it after.
# The build itself runs one program under it too: qvpack packs the shader
# archive.
find_program(QV_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QV_WINE64 NAMES wine64)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  if(NOT QV_WINE64)
    message(FATAL_ERROR "wine64 is missing (scripts/install-deps): the build runs qvpack under it")
  endif()
  set(QV_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
# Test lists are read when CTest runs, not while building, so a build
# needs no wine for the test programs.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The DLL exports the C API and nothing else, through a module-definition
# file made from the same list as Linux's version script; its import library
# is libqvlib.dll.a beside the static libqvlib.a. Runs when the top folder
# has been read, as the library targets are made after this file.
function(qv_windows_library_targets)
  # The static library is the engine's objects as they are: binutils cannot
  # yet merge this many PE objects into one (ld -r leaves .pdata relocations
  # that overflow), so on Windows the engine's own global names stay visible
  # in libqvlib.a, as the DLL's do not.
  set_property(TARGET qvlib PROPERTY SOURCES
    $<TARGET_OBJECTS:qv_objects> $<TARGET_OBJECTS:qv_glsl>)
  if(TARGET qvlib_shared)
    get_target_property(options qvlib_shared LINK_OPTIONS)
    list(FILTER options EXCLUDE REGEX "--version-script")
    set_target_properties(qvlib_shared PROPERTIES LINK_OPTIONS "${options}" LINK_DEPENDS ""
      PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
    file(STRINGS ${QV_EXPORT_LIST} names)
    list(JOIN names "\n  " lines)
    file(CONFIGURE OUTPUT ${QV_WIN_GENERATED}/qvlib.def CONTENT "LIBRARY qvlib.dll\nEXPORTS\n  ${lines}\n")
    target_sources(qvlib_shared PRIVATE ${QV_WIN_GENERATED}/qvlib.def)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qv_windows_library_targets)

# The tests, examples and fuzz drivers call a few POSIX functions the
# Windows C runtime lacks: a small header supplies them, put before each of
# their sources (the engine's own objects never see it).
function(qv_windows_compat_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY")
      target_compile_options(${target} PRIVATE
        -include ${CMAKE_SOURCE_DIR}/tests/support/windows_compat.h)
    endif()
    if(type STREQUAL "EXECUTABLE" AND dir MATCHES "/tests(/|$)")
      target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/windows_stdio.cpp)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qv_windows_compat_targets(${sub})
  endforeach()
endfunction()
function(qv_windows_test_targets)
  get_property(subdirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(dir ${subdirs})
    if(dir MATCHES "/(tests|examples|fuzz)$")
      qv_windows_compat_targets(${dir})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qv_windows_test_targets)
