#pragma once
// Marks the functions between VEBRIN_AVX2_BEGIN and VEBRIN_AVX2_END as built for AVX2, for code
// chosen only after a run-time check of the processor; the rest of the file keeps the baseline.
#if defined(__clang__)
#define VEBRIN_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VEBRIN_AVX2_END _Pragma("clang attribute pop")
#else
#define VEBRIN_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define VEBRIN_AVX2_END _Pragma("GCC pop_options")
#endif
