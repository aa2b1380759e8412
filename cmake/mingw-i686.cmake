# Cross-build for i686 Windows with MinGW-w64 (posix threads flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The baseline every i686 build keeps (cmake/linux-i686.cmake too): a Pentium Pro's
# instructions, x87 floating point, no SSE; faster kernels are chosen at run time. The vector
# helpers are always inlined (convert/simd/ByteScan.h), never part of an ABI: no warning
# about how one would be passed.
set(CMAKE_C_FLAGS_INIT "-march=pentiumpro -mtune=generic")
set(CMAKE_CXX_FLAGS_INIT "-march=pentiumpro -mtune=generic -Wno-psabi")
# The tests run the exes under the 32-bit Wine loader, in a 32-bit prefix (scripts/wine-env.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
