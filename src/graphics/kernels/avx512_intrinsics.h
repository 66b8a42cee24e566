// The AVX-512 intrinsics, for the translation units that build functions
// for AVX-512 by target attribute.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
// g++ 12 takes the undefined pass-through operand of the unmasked AVX-512
// intrinsics for an uninitialised read once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif
