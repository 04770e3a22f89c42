# Cross build for 64-bit Windows with Debian's mingw-w64 compilers.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw64.cmake ...
# The posix-threads flavour: the win32 one has no std::mutex or std::thread
# in this GCC.
set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
