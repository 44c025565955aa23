# Cross toolchain for the 32-bit Windows product: mingw-w64 (i686) on Debian.
# The win32 thread model keeps the DLL free of a pthread runtime; the engine starts no threads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VOD_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VOD_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${VOD_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${VOD_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VOD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
