# Cross-builds for IBM Z Linux, a big-endian target (Debian's
# g++-s390x-linux-gnu); CTest runs the programs and tests under qemu-s390x
# (Debian's qemu-user).
set(CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
