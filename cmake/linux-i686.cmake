# 32-bit x86 Linux (i686) with Debian's g++-multilib: the core, the command line and their
# tests on the baseline of the Windows i686 exe (cmake/mingw-i686.cmake: a Pentium Pro's
# instructions, x87 floating point, no SSE), so that its 32-bit code paths are tested on a
# machine whose kernel runs no 32-bit program. The tests run under qemu-user, which needs
# no help from the kernel; its CPU model (QEMU_CPU, set by the test presets) decides what
# the kernels' dispatcher finds.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
# C too, for GoogleTest's project.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -march=pentiumpro -mtune=generic")
# The vector helpers are always inlined (convert/simd/ByteScan.h), never part of an ABI: no
# warning about how one would be passed.
# -mstackrealign: MinGW's i686 compiler builds the kernels' target regions with a target
# option unlike the rest's (stack realignment), so it inlines nothing of the baseline's
# there; the option gives this build the same kind of split, the other way round, so that
# a call that crosses it in the exe crosses it here too and the tests meet it.
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=pentiumpro -mtune=generic -Wno-psabi -mstackrealign")
# Static, as the exe is: the programs need no 32-bit libraries at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386-static)
if(NOT EXISTS ${CMAKE_CROSSCOMPILING_EMULATOR})
  message(FATAL_ERROR "${CMAKE_CROSSCOMPILING_EMULATOR} not found (apt-get install qemu-user-static g++-multilib)")
endif()
