# qvlib.pc from the engine's dependency lists. The prefix is found from the
# file's own place, so an installed tree can move. A shared link needs only
# -lqvlib; a static one (pkg-config --static) adds Requires.private and
# Libs.private: the C++ runtime, libm, threads and every module.
file(RELATIVE_PATH QV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QV_PC_TO_PREFIX "${QV_PC_TO_PREFIX}")
list(JOIN QV_PKG_MODULES " " QV_PC_REQUIRES)
set(QV_PC_LIBS_PRIVATE "")
foreach(lib ${QV_SYSTEM_LIBS})
  string(APPEND QV_PC_LIBS_PRIVATE " -l${lib}")
endforeach()
string(APPEND QV_PC_LIBS_PRIVATE " -pthread")
string(STRIP "${QV_PC_LIBS_PRIVATE}" QV_PC_LIBS_PRIVATE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qvlib.pc.in ${CMAKE_BINARY_DIR}/qvlib.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qvlib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
