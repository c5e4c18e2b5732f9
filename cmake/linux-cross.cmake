# Shared by the Linux cross toolchains (cmake/<triple>.cmake), which set
# CMAKE_SYSTEM_PROCESSOR, QUILLBOX_CROSS_TRIPLE (Debian's g++-<triple>) and
# QUILLBOX_QEMU (the qemu-user program that runs such binaries) first.
#
# Every program is linked statically, so it runs on any Linux of its
# processor and under qemu-user without the target's libraries. The tests run
# through the dynamically linked qemu-<arch> of Debian's qemu-user: it is the
# one that an LD_PRELOAD (faketime) reaches.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_CXX_COMPILER NAMES ${QUILLBOX_CROSS_TRIPLE}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLBOX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(QUILLBOX_QEMU_PROGRAM NAMES ${QUILLBOX_QEMU} NO_CMAKE_FIND_ROOT_PATH)
if(QUILLBOX_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLBOX_QEMU_PROGRAM})
endif()
