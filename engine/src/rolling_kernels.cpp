// The kernel sets of rolling_kernels.inc, one namespace each, and the choice
// among them. Pearson's kernels sum PEARSON_GROUPS vectors of windows at a
// time, so that that many independent chains of additions hide the latency
// of each (two fill the sixteen vector registers of x86-64 and ARM64 with
// the five sums of each group; a 32-bit x86 target has eight).

#include "rolling_kernels.h"

#include <cstdlib>
#include <cstring>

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

const KernelForms& TheKernelForms() {
    // Decided once (a function-local static is initialised once, safely
    // across threads).
    static const KernelForms forms = [] {
        KernelForms list = {{
            {"avx2", {"avx2"}, 1, nullptr, false},
            {"sse2", {"sse2"}, 1, nullptr, false},
            {"neon", {"neon"}, 1, nullptr, false},
            {"scalar", {nullptr}, 0, &scalar::KERNELS, true},
        }};
#if defined(DUOSTAT_ENGINE_HAVE_AVX2)
        list.forms[0].set = &avx2::KERNELS;
        list.forms[0].available = HasAvx2();
#endif
#if defined(DUOSTAT_HAVE_SSE2)
        list.forms[1].set = &sse2::KERNELS;
        list.forms[1].available = true;
#endif
#if defined(DUOSTAT_ENGINE_HAVE_NEON)
        list.forms[2].set = &neon::KERNELS;
        list.forms[2].available = true;
#endif
        return list;
    }();
    return forms;
}

KernelList AvailableKernels() {
    KernelList list = {{}, 0};
    const KernelForms& forms = TheKernelForms();
    for (int k = KERNEL_FORM_COUNT - 1; k >= 0; --k) {
        if (forms.forms[k].available) list.sets[list.count++] = forms.forms[k].set;
    }
    return list;
}

namespace {

// The choice, made once: the form in use and the name asked for.
struct Choice {
    const Kernels* chosen = nullptr;
    bool requested = false;
    char name[32] = {};
};

const Choice& TheChoice() {
    static const Choice choice = [] {
        Choice made;
        const KernelForms& forms = TheKernelForms();
        for (const KernelForm& form : forms.forms) {
            if (form.available && made.chosen == nullptr) made.chosen = form.set;
        }
#if !defined(__EMSCRIPTEN__)
        if (const char* asked = std::getenv(KERNELS_VARIABLE)) {
            made.requested = true;
            std::strncpy(made.name, asked, sizeof made.name - 1);
            for (const KernelForm& form : forms.forms) {
                if (form.available && std::strcmp(form.name, made.name) == 0) made.chosen = form.set;
            }
        }
#endif
        return made;
    }();
    return choice;
}

}  // namespace

const Kernels& ChosenKernels() { return *TheChoice().chosen; }

const char* RequestedKernels() { return TheChoice().requested ? TheChoice().name : nullptr; }

}  // namespace duostat_engine
