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

list(APPEND QV_KNOWN_BACKENDS web)
set(QV_BACKEND_PACKAGES_web "")
# WebGL 2 comes with emscripten's own GL library; no loader or EGL.
set(QV_GPU_PACKAGES_gl "")
if("sdl" IN_LIST QV_BACKENDS)
  message(FATAL_ERROR "QV_BACKENDS: the browser build has no SDL backend (web, headless)")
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
# reach the yield grew the program by a third and slowed the decoders
# severalfold, so only the loop's own call path is instrumented (indirect
# calls are taken as never yielding; the path's calls through the service
# tables are on the list by name).
set(QV_WEB_ASYNCIFY_ONLY
  "main"
  "RunQuadrix()"
  CACHE STRING "Functions asyncify instruments: the game loop's path down to the yield")

function(qv_web_targets)
  set(page "${CMAKE_BINARY_DIR}/page")
  file(MAKE_DIRECTORY "${page}")
  # The packing tool runs at build time under node, on the real file system.
  if(TARGET qvpack)
    set_target_properties(qvpack PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR};--no-experimental-fetch")
    target_link_options(qvpack PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
  endif()
  if(NOT TARGET quadrix)
    return()
  endif()
  list(JOIN QV_WEB_ASYNCIFY_ONLY "\n" only)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/web/asyncify-only.txt" CONTENT "${only}\n")
  set_target_properties(quadrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${page}")
  target_link_options(quadrix PRIVATE
    -sENVIRONMENT=web,node
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sEXIT_RUNTIME=1
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1
    "-sASYNCIFY_ONLY=@${CMAKE_BINARY_DIR}/web/asyncify-only.txt"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/media@/media"
    "SHELL:--preload-file ${QV_WEB_FONT}@${QV_WEB_FONT}")
  set_property(TARGET quadrix APPEND PROPERTY LINK_DEPENDS
    "${CMAKE_BINARY_DIR}/web/asyncify-only.txt" "${QV_WEB_FONT}")
  file(GLOB media CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/media/*")
  set_property(TARGET quadrix APPEND PROPERTY LINK_DEPENDS ${media})
  # The page itself: copied as it is.
  foreach(file index.html loader.js)
    add_custom_command(TARGET quadrix POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/web/${file}" "${page}/${file}"
      VERBATIM)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL qv_web_targets)
