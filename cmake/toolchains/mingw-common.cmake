# What both mingw-w64 toolchain files share; QV_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)
if(QV_MINGW_TRIPLE MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()
set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QV_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QV_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${QV_MINGW_TRIPLE}-nm CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${QV_MINGW_TRIPLE}-objcopy CACHE FILEPATH "")
set(CMAKE_LINKER ${QV_MINGW_TRIPLE}-ld CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${QV_MINGW_TRIPLE}-dlltool CACHE FILEPATH "")

# Headers and libraries of the target only; programs (pkg-config, the
# code generators) come from the build machine. CMAKE_PREFIX_PATH entries
# (the third-party prefix) are searched below this root too.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes (libgcc, libstdc++, winpthread) are linked into
# each program and DLL (-static), so nothing needs the compiler's DLLs
# beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")
