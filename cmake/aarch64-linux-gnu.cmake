# Cross-builds for 64-bit ARM Linux (Debian's g++-aarch64-linux-gnu); CTest
# runs the programs and tests under qemu-aarch64 (Debian's qemu-user).
set(CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
