// The kernel sets of rolling_kernels.inc, one namespace each, and the choice
// among them. Pearson's kernels sum PEARSON_GROUPS vectors of windows at a
// time, so that that many independent chains of additions hide the latency
// of each (two fill the sixteen vector registers of x86-64 and ARM64 with
// the five sums of each group; a 32-bit x86 target has eight).

#include "rolling_kernels.h"

#include "rolling_vector_ops.h"

namespace duostat_engine {

namespace scalar {
#define DUOSTAT_KERNEL
using V = ScalarOps;
constexpr int PEARSON_GROUPS = 4;
constexpr const char* KERNEL_NAME = "scalar";
#include "rolling_kernels.inc"
#undef DUOSTAT_KERNEL
}  // namespace scalar

#if defined(DUOSTAT_HAVE_SSE2)
namespace sse2 {
#define DUOSTAT_KERNEL
using V = Sse2Ops;
#if defined(__x86_64__) || defined(_M_X64)
constexpr int PEARSON_GROUPS = 2;
#else
constexpr int PEARSON_GROUPS = 1;
#endif
constexpr const char* KERNEL_NAME = "sse2";
#include "rolling_kernels.inc"
#undef DUOSTAT_KERNEL
}  // namespace sse2
#endif

#if defined(DUOSTAT_ENGINE_HAVE_AVX2)
namespace avx2 {
#define DUOSTAT_KERNEL DUOSTAT_AVX2_TARGET
using V = Avx2Ops;
constexpr int PEARSON_GROUPS = 2;
constexpr const char* KERNEL_NAME = "avx2";
#include "rolling_kernels.inc"
#undef DUOSTAT_KERNEL
}  // namespace avx2
#endif

#if defined(DUOSTAT_ENGINE_HAVE_NEON)
namespace neon {
#define DUOSTAT_KERNEL
using V = NeonOps;
constexpr int PEARSON_GROUPS = 2;
constexpr const char* KERNEL_NAME = "neon";
#include "rolling_kernels.inc"
#undef DUOSTAT_KERNEL
}  // namespace neon
#endif

#if defined(DUOSTAT_ENGINE_HAVE_AVX2)
namespace {

// AVX2 where the processor and the operating system (which must save the
// wide registers) support it: GCC's and Clang's test checks both.
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

}  // namespace
#endif

KernelList AvailableKernels() {
    KernelList list = {{&scalar::KERNELS}, 1};
#if defined(DUOSTAT_HAVE_SSE2)
    list.sets[list.count++] = &sse2::KERNELS;
#endif
#if defined(DUOSTAT_ENGINE_HAVE_AVX2)
    if (HasAvx2()) list.sets[list.count++] = &avx2::KERNELS;
#endif
#if defined(DUOSTAT_ENGINE_HAVE_NEON)
    list.sets[list.count++] = &neon::KERNELS;
#endif
    return list;
}

const Kernels& ChosenKernels() {
    // The last of the list is the widest; decided once (a function-local
    // static is initialised once, safely across threads).
    static const Kernels* const chosen = [] {
        const KernelList list = AvailableKernels();
        return list.sets[list.count - 1];
    }();
    return *chosen;
}

}  // namespace duostat_engine
