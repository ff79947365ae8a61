# Cross toolchain for Windows with mingw-w64. Two parameters:
#   -DPLEXUM_MINGW_PROCESSOR=i686 (default) or x86_64
#   -DPLEXUM_MINGW_THREADS=posix (default) or win32
# The -posix thread variant is what GoogleTest needs (std::mutex); it links
# static winpthread into every module, so the release modules, which carry no
# test code, are built with the -win32 variant.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT PLEXUM_MINGW_PROCESSOR)
  set(PLEXUM_MINGW_PROCESSOR i686)
endif()
if(NOT PLEXUM_MINGW_THREADS)
  set(PLEXUM_MINGW_THREADS posix)
endif()
# try_compile projects read this file again: hand them both parameters.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLEXUM_MINGW_PROCESSOR PLEXUM_MINGW_THREADS)
set(CMAKE_SYSTEM_PROCESSOR ${PLEXUM_MINGW_PROCESSOR})
set(PLEXUM_MINGW_TRIPLE ${PLEXUM_MINGW_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${PLEXUM_MINGW_TRIPLE}-gcc-${PLEXUM_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${PLEXUM_MINGW_TRIPLE}-g++-${PLEXUM_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${PLEXUM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PLEXUM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run under Wine in a prefix that belongs to this build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
