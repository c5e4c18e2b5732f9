# Cross-compiles for 64-bit ARM (Raspberry Pi OS arm64) with Debian's
# g++-aarch64-linux-gnu; the tests run under qemu-aarch64 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILLBOX_CROSS_TRIPLE aarch64-linux-gnu)
set(QUILLBOX_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
