#pragma once
// The one way that kernels for an instruction set are built: their code stands between
// FOLIAN_TARGET_REGION("ssse3") and FOLIAN_UNTARGET_REGION, which build every function
// defined there for that set, while the rest of the program keeps the target's baseline.
// The dispatcher (Kernels.cpp) calls them only on a processor that has the set. A
// generic kernel included in a region is built for its set too; a header included
// before the region keeps the baseline, so no inline function that the rest of the
// program shares is built for a set that the processor may lack.

#if defined(__x86_64__) || defined(__i386__)
#define FOLIAN_X86 1
#endif

#define FOLIAN_PRAGMA_TEXT(x) #x
#if defined(__clang__)
#define FOLIAN_TARGET_REGION(set) \
  _Pragma(FOLIAN_PRAGMA_TEXT(clang attribute push(__attribute__((target(set))), apply_to = function)))
#define FOLIAN_UNTARGET_REGION _Pragma("clang attribute pop")
#else
#define FOLIAN_TARGET_REGION(set) _Pragma("GCC push_options") _Pragma(FOLIAN_PRAGMA_TEXT(GCC target(set)))
#define FOLIAN_UNTARGET_REGION _Pragma("GCC pop_options")
#endif
