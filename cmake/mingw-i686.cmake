# Cross build of the 32-bit Windows module with Debian's MinGW-w64 i686
# toolchain (package g++-mingw-w64-i686). The posix thread model gives the
# stand-in kernel std::mutex; -static links libgcc, libstdc++ and
# libwinpthread into each binary, so that a module imports nothing but
# system DLLs and the kernel.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KOVA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KOVA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KOVA_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${KOVA_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${KOVA_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KOVA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
