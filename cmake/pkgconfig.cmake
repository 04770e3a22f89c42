# qvlib.pc from the engine's dependency lists. The prefix is found from the
# file's own place, so an installed tree can move. A shared link needs only
# -lqvlib; a static one (pkg-config --static) adds Requires.private and
# Libs.private: the C++ runtime, libm, threads and every module.
file(RELATIVE_PATH QV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QV_PC_TO_PREFIX "${QV_PC_TO_PREFIX}")
# FluidSynth and FFmpeg list their whole codec and audio-server stack for a
# static link, and Debian ships none of it as static archives: a static
# libqvlib links them as shared libraries instead (their plain -l flags go in
# Libs.private rather than their modules in Requires.private).
set(QV_PC_SHARED_ONLY fluidsynth libavformat libavcodec libswresample libavutil)
set(QV_PC_MODULES ${QV_PKG_MODULES})
list(REMOVE_ITEM QV_PC_MODULES ${QV_PC_SHARED_ONLY})
list(JOIN QV_PC_MODULES " " QV_PC_REQUIRES)
set(QV_PC_LIBS_PRIVATE "")
foreach(module ${QV_PC_SHARED_ONLY})
  if(module IN_LIST QV_PKG_MODULES)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --libs-only-l ${module}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(APPEND QV_PC_LIBS_PRIVATE " ${flags}")
  endif()
endforeach()
foreach(lib ${QV_SYSTEM_LIBS})
  string(APPEND QV_PC_LIBS_PRIVATE " -l${lib}")
endforeach()
string(APPEND QV_PC_LIBS_PRIVATE " -pthread")
string(STRIP "${QV_PC_LIBS_PRIVATE}" QV_PC_LIBS_PRIVATE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qvlib.pc.in ${CMAKE_BINARY_DIR}/qvlib.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qvlib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
