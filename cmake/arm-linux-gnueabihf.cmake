# Cross-compiles for 32-bit ARM with hardware floating point (Raspberry Pi
# OS armhf) with Debian's g++-arm-linux-gnueabihf; the tests run under
# qemu-arm (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUILLBOX_CROSS_TRIPLE arm-linux-gnueabihf)
set(QUILLBOX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
