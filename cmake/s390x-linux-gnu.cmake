# Cross-compiles for s390x, a big-endian 64-bit system, with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUILLBOX_CROSS_TRIPLE s390x-linux-gnu)
set(QUILLBOX_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
