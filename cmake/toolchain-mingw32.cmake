# Cross build of the 32-bit Windows program with Debian's MinGW-w64 (posix
# threads flavour); the tests run under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NEPRI_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${NEPRI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NEPRI_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NEPRI_MINGW_PREFIX}-windres)
set(CMAKE_AR ${NEPRI_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${NEPRI_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${NEPRI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static, so that only system DLLs sit beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
