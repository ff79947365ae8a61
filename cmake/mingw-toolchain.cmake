# Cross toolchain for Windows with mingw-w64. The processor is a parameter:
#   -DPLEXUM_MINGW_PROCESSOR=i686 (default) or x86_64
set(CMAKE_SYSTEM_NAME Windows)
if(NOT PLEXUM_MINGW_PROCESSOR)
  set(PLEXUM_MINGW_PROCESSOR i686)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${PLEXUM_MINGW_PROCESSOR})
set(PLEXUM_MINGW_TRIPLE ${PLEXUM_MINGW_PROCESSOR}-w64-mingw32)

# The -posix thread variant: GoogleTest needs std::mutex.
set(CMAKE_C_COMPILER ${PLEXUM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLEXUM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PLEXUM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PLEXUM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run under Wine in a prefix that belongs to this build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
