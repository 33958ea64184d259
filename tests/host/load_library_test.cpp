// The library as a host program meets it: loaded at run time, its functions
// found by name (and on Windows by ordinal), called through function
// pointers of the public calling convention. On Windows the test also reads
// the loaded module's export and import directories, and calls every export
// with the stack at each 4-byte alignment and under each x87 precision.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "duostat.h"
#include "test_support.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using namespace duostat_test;

using Measure = double(DUOSTAT_CALL*)(const double*, int32_t, const double*, int32_t, int32_t, int32_t,
                                      int32_t, int32_t);

struct ExportInfo {
    const char* name;
    int ordinal;
    int lastOutput;
};

// The measures this build provides, with their fixed ordinals.
const ExportInfo EXPORTS[] = {
    {"Kendall", 1, 3},
    {"Pearson", 2, 2},
    {"Spearman", 3, 5},
};

// One window that every measure is checked on, and the results it must give.
const double X[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const double Y[10] = {1, 3, 2, 5, 4, 7, 6, 9, 8, 10};

struct Expected {
    const char* name;
    int output;
    double value;
    double tolerance;  // 0: the same bits
};
const Expected EXPECTED[] = {
    // Of the 45 pairs only the four adjacent swaps are discordant: concordance
    // 41 - 4 = 37, 45 pairs untied in each series; tau = 37 / (sqrt(45)
    // sqrt(45)) and z = tau / sqrt(50 / 810), the significance Erfc(z /
    // 1.4142136) of the library's closed formula.
    {"Kendall", Coefficient, 0.8222222222222221, 0},
    {"Kendall", FisherZ, 1.1636388527922081, 1e-14},
    {"Kendall", Significance, 0.0009350267122675965, 1e-14},
    {"Kendall", NormalScore, 3.3093806066996883, 0},
    // 157/165 = sxy / sqrt(sxx syy) with sxx = syy = 82.5, sxy = 78.5, all
    // exact in double; the values equal rs of the same window, whose ranks
    // are the values themselves.
    {"Pearson", Coefficient, 0.9515151515151515, 0},
    {"Pearson", FisherZ, 1.8475550019322864, 1e-14},
    {"Pearson", Significance, 2.27985e-05, 1e-5},
    // D = 8 and E = 165: rs = 1 - 48/990 and z = -157/55, both correctly
    // rounded; the significance is the exact Student-t value of that rs.
    {"Spearman", Coefficient, 0.9515151515151515, 0},
    {"Spearman", FisherZ, 1.8475550019322864, 1e-14},
    {"Spearman", Significance, 2.2798549206416691e-05, 1e-12},
    {"Spearman", SquaredRankDiffSum, 8.0, 0},
    {"Spearman", ExpectedSquaredRankDiffSum, 165.0, 0},
    {"Spearman", SquaredRankDiffZ, -2.8545454545454545, 0},
};

#if defined(_WIN32)

struct Library {
    HMODULE module = LoadLibraryA(DUOSTAT_LIBRARY_NAME);
    ~Library() {
        if (module) FreeLibrary(module);
    }
    Measure ByName(const char* name) const {
        return reinterpret_cast<Measure>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    Measure ByOrdinal(int ordinal) const {
        return reinterpret_cast<Measure>(
            reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
    }
};

const IMAGE_NT_HEADERS* Headers(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

TEST(Host, ExportDirectoryNamesExactlyTheMeasures) {
    Library library;
    ASSERT_NE(library.module, nullptr) << "LoadLibrary failed: " << GetLastError();
    const auto* base = reinterpret_cast<const unsigned char*>(library.module);
    const IMAGE_DATA_DIRECTORY& entry = Headers(library.module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(entry.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "duostat.dll");

    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    ASSERT_EQ(exports->NumberOfNames, sizeof EXPORTS / sizeof EXPORTS[0]);
    int usedFunctions = 0;
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) usedFunctions += functions[i] != 0;
    EXPECT_EQ(usedFunctions, static_cast<int>(exports->NumberOfNames)) << "an export without a name";
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const std::string name = reinterpret_cast<const char*>(base + names[i]);
        const int ordinal = static_cast<int>(exports->Base + nameOrdinals[i]);
        bool known = false;
        for (const ExportInfo& e : EXPORTS) {
            if (name == e.name) {
                known = true;
                EXPECT_EQ(ordinal, e.ordinal) << name;
            }
        }
        EXPECT_TRUE(known) << "unexpected export " << name;
    }
}

TEST(Host, ImportsOnlySystemLibraries) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    const auto* base = reinterpret_cast<const unsigned char*>(library.module);
    const IMAGE_DATA_DIRECTORY& entry = Headers(library.module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> imported;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
         entry.VirtualAddress != 0 && d->Name != 0; ++d) {
        std::string name = reinterpret_cast<const char*>(base + d->Name);
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        imported.push_back(name);
    }
    for (const std::string& name : imported) {
        const bool system = name == "kernel32.dll" || name == "msvcrt.dll" || name == "ucrtbase.dll" ||
                            name.rfind("api-ms-win-crt-", 0) == 0;
        EXPECT_TRUE(system) << "imports " << name;
    }
}

TEST(Host, ByNameAndByOrdinalAgree) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    for (const ExportInfo& e : EXPORTS) {
        ASSERT_NE(library.ByName(e.name), nullptr) << e.name;
        EXPECT_EQ(library.ByName(e.name), library.ByOrdinal(e.ordinal)) << e.name;
    }
    EXPECT_EQ(library.ByName("_Pearson@32"), nullptr);
    EXPECT_EQ(library.ByName("Pearson@32"), nullptr);
}

// Calls `function` with ESP at `offset` (0, 4, 8 or 12) past a 16-byte
// boundary when the arguments have been pushed, as a host that keeps only
// the 4-byte alignment that 32-bit Windows promises may do. The callee pops
// the 32 bytes of arguments; the result comes back in ST(0).
double CallAtStackOffset(Measure function, const std::uint32_t (&arguments)[8], std::uint32_t offset) {
    double result;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl %[offset], %%esp\n\t"
        "pushl 28(%[arguments])\n\t"
        "pushl 24(%[arguments])\n\t"
        "pushl 20(%[arguments])\n\t"
        "pushl 16(%[arguments])\n\t"
        "pushl 12(%[arguments])\n\t"
        "pushl 8(%[arguments])\n\t"
        "pushl 4(%[arguments])\n\t"
        "pushl 0(%[arguments])\n\t"
        "call *%[function]\n\t"
        "movl %%esi, %%esp\n\t"
        "fstpl %[result]\n\t"
        : [result] "=m"(result)
        : [function] "b"(function), [arguments] "D"(arguments), [offset] "c"(offset)
        : "eax", "edx", "esi", "memory", "cc");
    return result;
}

std::uint16_t ControlWord() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void SetControlWord(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

TEST(Host, SameBitsAtEveryStackAlignmentAndX87Precision) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    const std::uint16_t original = ControlWord();
    // Precision control in bits 8-9: 24, 53 and 64 bits.
    const std::uint16_t precisions[] = {0x0000, 0x0200, 0x0300};
    for (const ExportInfo& e : EXPORTS) {
        const Measure function = library.ByName(e.name);
        ASSERT_NE(function, nullptr);
        for (int output = 0; output <= e.lastOutput; ++output) {
            const double reference = function(X, 1, Y, 0, 10, 0, 10, output);
            const std::uint32_t arguments[8] = {
                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(X)), 1u,
                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Y)), 0u, 10u, 0u, 10u,
                static_cast<std::uint32_t>(output)};
            for (std::uint16_t precision : precisions) {
                const std::uint16_t word = static_cast<std::uint16_t>((original & ~0x0300) | precision);
                for (std::uint32_t offset = 0; offset < 16; offset += 4) {
                    SetControlWord(word);
                    const double result = CallAtStackOffset(function, arguments, offset);
                    const std::uint16_t after = ControlWord();
                    SetControlWord(original);
                    EXPECT_TRUE(SameBits(result, reference))
                        << e.name << " output " << output << " precision 0x" << std::hex << precision
                        << " offset " << std::dec << offset;
                    EXPECT_EQ(after, word) << e.name << ": the x87 control word changed";
                }
            }
        }
    }
}

#else

struct Library {
    void* module = dlopen(DUOSTAT_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (module) dlclose(module);
    }
    Measure ByName(const char* name) const { return reinterpret_cast<Measure>(dlsym(module, name)); }
};

TEST(Host, InternalRoutinesAreHidden) {
    Library library;
    ASSERT_NE(library.module, nullptr) << dlerror();
    EXPECT_EQ(dlsym(library.module, "_ZN7duostat14IncompleteBetaEddd"), nullptr);
    EXPECT_EQ(dlsym(library.module, "_ZN7duostat10TakeWindowEPKdiS1_iiiiRNS_6WindowE"), nullptr);
}

#endif

TEST(Host, CallsThroughFunctionPointers) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    for (const Expected& e : EXPECTED) {
        const Measure function = library.ByName(e.name);
        ASSERT_NE(function, nullptr) << e.name;
        const double result = function(X, 1, Y, 1, 10, 0, 10, e.output);
        if (e.tolerance == 0) {
            EXPECT_TRUE(SameBits(result, e.value)) << e.name << " output " << e.output;
        } else {
            EXPECT_TRUE(WithinRelative(result, e.value, e.tolerance)) << e.name << " output " << e.output;
        }
        // The guard, through the same pointer.
        EXPECT_TRUE(SameBits(function(X, 1, Y, 1, 5, 0, 5, e.output), std::strcmp(e.name, "Spearman") == 0 ? 0.0 : -1.0));
    }
}

}  // namespace
