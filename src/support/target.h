// What the library's code may assume of the target it is compiled for,
// decided here once for every source: which instructions it has, how many
// registers, and how a function is kept out of line or made visible. Each
// fact only chooses among code paths that give the same bits.
#ifndef DUOSTAT_SUPPORT_TARGET_H
#define DUOSTAT_SUPPORT_TARGET_H

// Defined where the SSE2 instructions can be used: every x86-64 target,
// 32-bit x86 built for SSE2 (as the 32-bit DLL is), and WebAssembly built
// with its 128-bit SIMD, through which emscripten provides them.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define DUOSTAT_HAVE_SSE2 1
#endif

// Defined where at least sixteen general and sixteen vector registers are
// there for a loop's state (x86-64 and ARM64); 32-bit x86 has eight of each.
// Loops that keep two independent chains of work in flight do so only here:
// with eight, the second chain only moves the first one's state to the stack.
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_M_ARM64)
#define DUOSTAT_HAVE_SIXTEEN_REGISTERS 1
#endif

// Keeps a function out of line, so that its locals leave the stack frame of
// its caller.
#if defined(_MSC_VER)
#define DUOSTAT_NOINLINE __declspec(noinline)
#else
#define DUOSTAT_NOINLINE __attribute__((noinline))
#endif

// Folds a small function into each caller, where the compiler would keep
// it apart for having several callers and the call itself would cost.
#if defined(_MSC_VER)
#define DUOSTAT_ALWAYS_INLINE __forceinline
#else
#define DUOSTAT_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

// Gives the three entry points default visibility in the shared object; the
// Windows build exports them through its module definition instead.
#if defined(_WIN32)
#define DUOSTAT_EXPORT
#else
#define DUOSTAT_EXPORT __attribute__((visibility("default")))
#endif

#endif  // DUOSTAT_SUPPORT_TARGET_H
