# Shared by the Windows cross toolchains (cmake/mingw-w64-<processor>.cmake),
# which set CMAKE_SYSTEM_PROCESSOR and QUILLBOX_MINGW_TRIPLE first. The
# POSIX-threads flavour of the compiler comes first: it is the one whose
# standard library has std::thread.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_CXX_COMPILER NAMES ${QUILLBOX_MINGW_TRIPLE}-g++-posix ${QUILLBOX_MINGW_TRIPLE}-g++
             REQUIRED)
# GoogleTest's project, built for the Windows suite, asks for C as well.
find_program(CMAKE_C_COMPILER NAMES ${QUILLBOX_MINGW_TRIPLE}-gcc-posix ${QUILLBOX_MINGW_TRIPLE}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${QUILLBOX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLBOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
