# The browser build: everything that only an emscripten build needs. The
# top-level CMakeLists.txt includes this file before it checks the backend
# choice; outside emscripten it does nothing. scripts/build-web configures
# with it (the toolchain file, QV_WEB_PREFIX from scripts/third-party web).
#
# The page lands in <build>/page: index.html and loader.js (web/), the
# game's quadrix.js and quadrix.wasm, and quadrix.data, the packed file
# system (the game's media/ and the Japanese face the default font maps to).
if(NOT EMSCRIPTEN)
  return()
endif()

set(QV_WEB_PREFIX "" CACHE PATH "Third-party prefix built by 'scripts/third-party web'")
if(NOT EXISTS "${QV_WEB_PREFIX}/lib/pkgconfig")
  message(FATAL_ERROR "QV_WEB_PREFIX='${QV_WEB_PREFIX}' holds no libraries: run scripts/build-web, "
                      "or pass the prefix 'scripts/third-party web' prints")
endif()
set(QV_WEB_FONT "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf" CACHE FILEPATH
    "The face packed into the page for the default font (Debian's fonts-ipafont-gothic)")
set(QV_WEB_FONT_LICENCE "/usr/share/doc/fonts-ipafont-gothic/copyright" CACHE FILEPATH
    "The packed face's licence (the IPA Font License), shipped beside the page")

if(NOT "web" IN_LIST QV_KNOWN_BACKENDS)
  list(APPEND QV_KNOWN_BACKENDS web)
endif()
set(QV_BACKEND_PACKAGES_web "")
# WebGL 2 comes with emscripten's own GL library; no loader or EGL.
set(QV_GPU_PACKAGES_gl "")
if("sdl" IN_LIST QV_BACKENDS)
  message(FATAL_ERROR "QV_BACKENDS: the browser build has no SDL backend (web, headless)")
endif()

# pkg-config's answers are cached: a new prefix asks again.
if(NOT QV_WEB_PREFIX STREQUAL QV_WEB_PREFIX_CHECKED)
  unset(__pkg_config_checked_QVDEPS CACHE)
  unset(__pkg_config_checked_QVLOADED CACHE)
  get_cmake_property(cached CACHE_VARIABLES)
  foreach(var ${cached})
    if(var MATCHES "^pkgcfg_lib_QV")
      unset(${var} CACHE)
    endif()
  endforeach()
  set(QV_WEB_PREFIX_CHECKED "${QV_WEB_PREFIX}" CACHE INTERNAL "")
endif()
# Libraries come from the third-party prefix only, never from the host.
list(APPEND CMAKE_FIND_ROOT_PATH "${QV_WEB_PREFIX}")
# The engine's loaded libraries (FluidSynth, FFmpeg) cannot be opened in a
# page, but their code is built as everywhere: their headers come from the
# host, each one alone in a folder of its own so that no host C library
# header comes with it, through stand-in pkg-config files.
set(qv_web_pc "${CMAKE_BINARY_DIR}/web/pkgconfig")
set(qv_web_inc "${CMAKE_BINARY_DIR}/web/loaded-include")
file(MAKE_DIRECTORY "${qv_web_pc}" "${qv_web_inc}")
foreach(entry "fluidsynth.h" "fluidsynth" "x86_64-linux-gnu/libavcodec" "x86_64-linux-gnu/libavformat"
              "x86_64-linux-gnu/libavutil" "x86_64-linux-gnu/libswresample")
  get_filename_component(leaf "${entry}" NAME)
  if(NOT EXISTS "/usr/include/${entry}")
    message(FATAL_ERROR "/usr/include/${entry} is missing (scripts/install-deps installs it)")
  endif()
  file(CREATE_LINK "/usr/include/${entry}" "${qv_web_inc}/${leaf}" SYMBOLIC)
endforeach()
foreach(module fluidsynth libavformat libavcodec libswresample libavutil)
  file(WRITE "${qv_web_pc}/${module}.pc"
       "Name: ${module}\nDescription: headers only\nVersion: 0\nCflags: -I${qv_web_inc}\n")
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} "${QV_WEB_PREFIX}/lib/pkgconfig:${QV_WEB_PREFIX}/share/pkgconfig:${qv_web_pc}")
set(ENV{PKG_CONFIG_PATH} "")

# The game's loop blocks in PumpMessages; asyncify lets it give the browser
# its turn at each presented frame. Instrumenting every function that might
# reach a yield grew the program by a third and slowed the decoders
# severalfold, so only the functions that are on the stack when the game
# yields are instrumented: cmake/web-asyncify-only.txt, one name a line as
# the wasm name section spells it (indirect calls are taken as never
# yielding; the path's calls through the service tables are on the list by
# name). A build with QV_WEB_ASYNCIFY_TRACE=ON instruments everything and
# records the functions on the stack at each yield; the browser test's
# --asyncify-trace writes the list anew from a played match.
option(QV_WEB_ASYNCIFY_TRACE "Instrument every function and record the stacks that yield (to renew cmake/web-asyncify-only.txt)" OFF)
set(QV_WEB_ASYNCIFY_ONLY "${CMAKE_SOURCE_DIR}/cmake/web-asyncify-only.txt")

function(qv_web_targets)
  # The desktop's forms of what the web backend replaces: the EGL context,
  # desktop GL's dialect and format table (WebGL 2 speaks OpenGL ES 3.0),
  # and POSIX threads (the page has one thread).
  get_target_property(sources qv_objects SOURCES)
  list(FILTER sources EXCLUDE REGEX
       "/platform/(gl/gl_context_egl|gl/gl_dialect_core|gl/gl_formats|posix/thread_posix)\\.cpp$")
  set_property(TARGET qv_objects PROPERTY SOURCES ${sources})
  set(page "${CMAKE_BINARY_DIR}/page")
  file(MAKE_DIRECTORY "${page}")
  # The packing tool runs at build time under node, on the real file system.
  if(TARGET qvpack)
    set_target_properties(qvpack PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR};--no-experimental-fetch")
    # It links the whole engine, WebGL 2 calls included, though it never
    # opens a window.
    target_link_options(qvpack PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
                        -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
  endif()
  if(NOT TARGET quadrix)
    return()
  endif()
  if(QV_WEB_ASYNCIFY_TRACE)
    target_link_options(quadrix PRIVATE -sASYNCIFY=1 --profiling-funcs
      "SHELL:--post-js ${CMAKE_SOURCE_DIR}/web/asyncify-trace.js")
    set_property(TARGET quadrix APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/asyncify-trace.js")
  else()
    # emcc reads a response file for a list setting: one name a line.
    file(STRINGS "${QV_WEB_ASYNCIFY_ONLY}" names REGEX "^[^#]")
    list(JOIN names "\n" names)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/web/asyncify-only.txt" CONTENT "${names}\n")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QV_WEB_ASYNCIFY_ONLY}")
    target_link_options(quadrix PRIVATE -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1
      "-sASYNCIFY_ONLY=@${CMAKE_BINARY_DIR}/web/asyncify-only.txt")
    set_property(TARGET quadrix APPEND PROPERTY LINK_DEPENDS "${CMAKE_BINARY_DIR}/web/asyncify-only.txt")
  endif()
  set_target_properties(quadrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${page}")
  target_link_options(quadrix PRIVATE
    -sENVIRONMENT=web,node
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sEXIT_RUNTIME=1
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/media@/media"
    "SHELL:--preload-file ${QV_WEB_FONT}@${QV_WEB_FONT}")
  set_property(TARGET quadrix APPEND PROPERTY LINK_DEPENDS "${QV_WEB_FONT}")
  file(GLOB media CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/media/*")
  set_property(TARGET quadrix APPEND PROPERTY LINK_DEPENDS ${media})
  # The page itself, copied as it is, and the font's licence, which has to
  # go wherever the font goes.
  foreach(file index.html loader.js)
    add_custom_command(TARGET quadrix POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/web/${file}" "${page}/${file}"
      VERBATIM)
  endforeach()
  add_custom_command(TARGET quadrix POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${QV_WEB_FONT_LICENCE}" "${page}/ipafont-licence.txt"
    VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL qv_web_targets)
