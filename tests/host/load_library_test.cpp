// The library as a host program meets it: loaded at run time, its functions
// found by name (and on Windows by ordinal), called through function
// pointers of the public calling convention. On Windows the test also reads
// the loaded module's export and import directories and checks what a host
// cannot see in the source: MXCSR, the callee-saved registers and the stack
// after a call, and the process's memory over many Spearman calls. On
// 32-bit Windows it calls every export with the stack at each 4-byte
// alignment and under each x87 precision and checks the x87 register stack;
// on x64 it checks the unwind data of every function, statically and by
// walking the stack out of the library from inside a call.
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "duostat.h"
#include "test_support.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// GetProcessMemoryInfo as kernel32's K32GetProcessMemoryInfo, without psapi.dll.
#define PSAPI_VERSION 2
#include <psapi.h>

#if defined(__GNUC__) && defined(__i386__)
// DuostatCallWithSentinels(function, arguments) calls the __stdcall
// `function` with the eight 32-bit `arguments` after loading ebx, esi, edi
// and ebp with duostatCallRecord[8..11], and records in duostatCallRecord
// what the callee left: [0] esp before the arguments were pushed, [1..4]
// ebx, esi, edi and ebp after the call, [5] esp after it, [6] EFLAGS, [7]
// the x87 status word. It restores its own caller's registers and returns
// the callee's result from ST(0).
extern "C" {
std::uint32_t duostatCallRecord[12];
double DuostatCallWithSentinels(const void* function, const std::uint32_t* arguments);
}

#define DUOSTAT_TEXT(x) #x
#define DUOSTAT_SYMBOL_TEXT(prefix, name) DUOSTAT_TEXT(prefix) #name
#define DUOSTAT_SYMBOL(name) DUOSTAT_SYMBOL_TEXT(__USER_LABEL_PREFIX__, name)
#define DUOSTAT_RECORD(slot) DUOSTAT_SYMBOL(duostatCallRecord) "+" #slot
__asm__(
    ".text\n"
    ".globl " DUOSTAT_SYMBOL(DuostatCallWithSentinels) "\n"
    DUOSTAT_SYMBOL(DuostatCallWithSentinels) ":\n\t"
    "pushl %ebp\n\t"
    "pushl %ebx\n\t"
    "pushl %esi\n\t"
    "pushl %edi\n\t"
    "movl 20(%esp), %eax\n\t"
    "movl 24(%esp), %edx\n\t"
    "movl %esp, " DUOSTAT_RECORD(0) "\n\t"
    "pushl 28(%edx)\n\t"
    "pushl 24(%edx)\n\t"
    "pushl 20(%edx)\n\t"
    "pushl 16(%edx)\n\t"
    "pushl 12(%edx)\n\t"
    "pushl 8(%edx)\n\t"
    "pushl 4(%edx)\n\t"
    "pushl 0(%edx)\n\t"
    "movl " DUOSTAT_RECORD(32) ", %ebx\n\t"
    "movl " DUOSTAT_RECORD(36) ", %esi\n\t"
    "movl " DUOSTAT_RECORD(40) ", %edi\n\t"
    "movl " DUOSTAT_RECORD(44) ", %ebp\n\t"
    "call *%eax\n\t"
    "movl %ebx, " DUOSTAT_RECORD(4) "\n\t"
    "movl %esi, " DUOSTAT_RECORD(8) "\n\t"
    "movl %edi, " DUOSTAT_RECORD(12) "\n\t"
    "movl %ebp, " DUOSTAT_RECORD(16) "\n\t"
    "movl %esp, " DUOSTAT_RECORD(20) "\n\t"
    "pushfl\n\t"
    "popl " DUOSTAT_RECORD(24) "\n\t"
    "fnstsw " DUOSTAT_RECORD(28) "\n\t"
    "movl " DUOSTAT_RECORD(0) ", %esp\n\t"
    "popl %edi\n\t"
    "popl %esi\n\t"
    "popl %ebx\n\t"
    "popl %ebp\n\t"
    "ret\n");
#endif  // __GNUC__ && __i386__

#if defined(__GNUC__) && defined(__x86_64__)
// DuostatCallWithSentinels(function, arguments) calls `function` by the x64
// convention with the eight `arguments` (each zero-extended into its 64-bit
// slot: four in rcx, rdx, r8, r9, four on the stack above the 32-byte home
// area) after loading every register that the convention makes callee-saved
// with a sentinel: rbx, rbp, rdi, rsi, r12-r15 from duostatCallRecord[16..23]
// and xmm6-xmm15 from duostatXmmRecord[0..19]. It records what the callee
// left: duostatCallRecord[0] rsp before the call, [1..8] the eight general
// registers after it, [9] rsp after it, [10] RFLAGS; duostatXmmRecord[20..39]
// the ten xmm registers. It restores its own caller's registers and returns
// the callee's result from xmm0.
extern "C" {
std::uint64_t duostatCallRecord[24];
std::uint64_t duostatXmmRecord[40];
double DuostatCallWithSentinels(const void* function, const std::uint64_t* arguments);
}

#define DUOSTAT_GPR_SENTINELS(op)                                                            \
    op "duostatCallRecord+128(%rip), %rbx\n\t" op "duostatCallRecord+136(%rip), %rbp\n\t" op \
       "duostatCallRecord+144(%rip), %rdi\n\t" op "duostatCallRecord+152(%rip), %rsi\n\t" op \
       "duostatCallRecord+160(%rip), %r12\n\t" op "duostatCallRecord+168(%rip), %r13\n\t" op \
       "duostatCallRecord+176(%rip), %r14\n\t" op "duostatCallRecord+184(%rip), %r15\n\t"
__asm__(
    ".text\n"
    ".globl DuostatCallWithSentinels\n"
    ".def DuostatCallWithSentinels; .scl 2; .type 32; .endef\n"
    ".seh_proc DuostatCallWithSentinels\n"
    "DuostatCallWithSentinels:\n\t"
    // Save the caller's callee-saved registers; rsp stays 16-byte aligned
    // below them (8 pushes after the return address, then 232 bytes).
    "pushq %rbp\n\t.seh_pushreg %rbp\n\t"
    "pushq %rbx\n\t.seh_pushreg %rbx\n\t"
    "pushq %rdi\n\t.seh_pushreg %rdi\n\t"
    "pushq %rsi\n\t.seh_pushreg %rsi\n\t"
    "pushq %r12\n\t.seh_pushreg %r12\n\t"
    "pushq %r13\n\t.seh_pushreg %r13\n\t"
    "pushq %r14\n\t.seh_pushreg %r14\n\t"
    "pushq %r15\n\t.seh_pushreg %r15\n\t"
    "subq $232, %rsp\n\t.seh_stackalloc 232\n\t"
    "movdqa %xmm6, 64(%rsp)\n\t.seh_savexmm %xmm6, 64\n\t"
    "movdqa %xmm7, 80(%rsp)\n\t.seh_savexmm %xmm7, 80\n\t"
    "movdqa %xmm8, 96(%rsp)\n\t.seh_savexmm %xmm8, 96\n\t"
    "movdqa %xmm9, 112(%rsp)\n\t.seh_savexmm %xmm9, 112\n\t"
    "movdqa %xmm10, 128(%rsp)\n\t.seh_savexmm %xmm10, 128\n\t"
    "movdqa %xmm11, 144(%rsp)\n\t.seh_savexmm %xmm11, 144\n\t"
    "movdqa %xmm12, 160(%rsp)\n\t.seh_savexmm %xmm12, 160\n\t"
    "movdqa %xmm13, 176(%rsp)\n\t.seh_savexmm %xmm13, 176\n\t"
    "movdqa %xmm14, 192(%rsp)\n\t.seh_savexmm %xmm14, 192\n\t"
    "movdqa %xmm15, 208(%rsp)\n\t.seh_savexmm %xmm15, 208\n\t"
    ".seh_endprologue\n\t"
    // The callee's frame: 32 bytes of home area, then arguments 5 to 8.
    "movq %rcx, %rax\n\t"
    "movq %rdx, %r10\n\t"
    "movq 32(%r10), %r11\n\t"
    "movq %r11, 32(%rsp)\n\t"
    "movq 40(%r10), %r11\n\t"
    "movq %r11, 40(%rsp)\n\t"
    "movq 48(%r10), %r11\n\t"
    "movq %r11, 48(%rsp)\n\t"
    "movq 56(%r10), %r11\n\t"
    "movq %r11, 56(%rsp)\n\t"
    "movq 0(%r10), %rcx\n\t"
    "movq 8(%r10), %rdx\n\t"
    "movq 16(%r10), %r8\n\t"
    "movq 24(%r10), %r9\n\t"
    "movq %rsp, duostatCallRecord+0(%rip)\n\t"
    DUOSTAT_GPR_SENTINELS("movq ")
    "movdqu duostatXmmRecord+0(%rip), %xmm6\n\t"
    "movdqu duostatXmmRecord+16(%rip), %xmm7\n\t"
    "movdqu duostatXmmRecord+32(%rip), %xmm8\n\t"
    "movdqu duostatXmmRecord+48(%rip), %xmm9\n\t"
    "movdqu duostatXmmRecord+64(%rip), %xmm10\n\t"
    "movdqu duostatXmmRecord+80(%rip), %xmm11\n\t"
    "movdqu duostatXmmRecord+96(%rip), %xmm12\n\t"
    "movdqu duostatXmmRecord+112(%rip), %xmm13\n\t"
    "movdqu duostatXmmRecord+128(%rip), %xmm14\n\t"
    "movdqu duostatXmmRecord+144(%rip), %xmm15\n\t"
    "call *%rax\n\t"
    "movq %rbx, duostatCallRecord+8(%rip)\n\t"
    "movq %rbp, duostatCallRecord+16(%rip)\n\t"
    "movq %rdi, duostatCallRecord+24(%rip)\n\t"
    "movq %rsi, duostatCallRecord+32(%rip)\n\t"
    "movq %r12, duostatCallRecord+40(%rip)\n\t"
    "movq %r13, duostatCallRecord+48(%rip)\n\t"
    "movq %r14, duostatCallRecord+56(%rip)\n\t"
    "movq %r15, duostatCallRecord+64(%rip)\n\t"
    "movq %rsp, duostatCallRecord+72(%rip)\n\t"
    "pushfq\n\t"
    "popq duostatCallRecord+80(%rip)\n\t"
    "movdqu %xmm6, duostatXmmRecord+160(%rip)\n\t"
    "movdqu %xmm7, duostatXmmRecord+176(%rip)\n\t"
    "movdqu %xmm8, duostatXmmRecord+192(%rip)\n\t"
    "movdqu %xmm9, duostatXmmRecord+208(%rip)\n\t"
    "movdqu %xmm10, duostatXmmRecord+224(%rip)\n\t"
    "movdqu %xmm11, duostatXmmRecord+240(%rip)\n\t"
    "movdqu %xmm12, duostatXmmRecord+256(%rip)\n\t"
    "movdqu %xmm13, duostatXmmRecord+272(%rip)\n\t"
    "movdqu %xmm14, duostatXmmRecord+288(%rip)\n\t"
    "movdqu %xmm15, duostatXmmRecord+304(%rip)\n\t"
    "movq duostatCallRecord+0(%rip), %rsp\n\t"
    "movdqa 64(%rsp), %xmm6\n\t"
    "movdqa 80(%rsp), %xmm7\n\t"
    "movdqa 96(%rsp), %xmm8\n\t"
    "movdqa 112(%rsp), %xmm9\n\t"
    "movdqa 128(%rsp), %xmm10\n\t"
    "movdqa 144(%rsp), %xmm11\n\t"
    "movdqa 160(%rsp), %xmm12\n\t"
    "movdqa 176(%rsp), %xmm13\n\t"
    "movdqa 192(%rsp), %xmm14\n\t"
    "movdqa 208(%rsp), %xmm15\n\t"
    "addq $232, %rsp\n\t"
    "popq %r15\n\t"
    "popq %r14\n\t"
    "popq %r13\n\t"
    "popq %r12\n\t"
    "popq %rsi\n\t"
    "popq %rdi\n\t"
    "popq %rbx\n\t"
    "popq %rbp\n\t"
    "ret\n"
    ".seh_endproc\n");
#endif  // __GNUC__ && __x86_64__
#else
#include <dlfcn.h>
#endif

namespace {

using namespace duostat_test;

using Measure = double(DUOSTAT_CALL*)(const double*, int32_t, const double*, int32_t, int32_t, int32_t, int32_t,
                                      int32_t);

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
        return reinterpret_cast<Measure>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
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
    const IMAGE_DATA_DIRECTORY& entry =
        Headers(library.module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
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
    const IMAGE_DATA_DIRECTORY& entry =
        Headers(library.module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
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

// The version resource that Explorer's properties and installers read: a
// VS_VERSIONINFO whose fixed part carries the library's version.
TEST(Host, VersionResourceNamesTheLibraryVersion) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    HRSRC resource = FindResourceA(library.module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16) /* RT_VERSION */);
    ASSERT_NE(resource, nullptr) << "no version resource";
    const DWORD size = SizeofResource(library.module, resource);
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(library.module, resource)));
    ASSERT_NE(data, nullptr);
    // VS_FIXEDFILEINFO follows the L"VS_VERSION_INFO" key, 32-bit aligned;
    // it starts with the signature 0xFEEF04BD.
    const VS_FIXEDFILEINFO* fixed = nullptr;
    for (DWORD offset = 0; offset + sizeof(VS_FIXEDFILEINFO) <= size; offset += 4) {
        DWORD signature;
        std::memcpy(&signature, data + offset, sizeof signature);
        if (signature == 0xFEEF04BDu) {
            fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(data + offset);
            break;
        }
    }
    ASSERT_NE(fixed, nullptr) << "no VS_FIXEDFILEINFO in the version resource";
    EXPECT_EQ(fixed->dwFileVersionMS, (DWORD{DUOSTAT_VERSION_MAJOR} << 16) | DUOSTAT_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{DUOSTAT_VERSION_PATCH} << 16);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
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

// The checks below call through thunks written in GNU assembly (GCC and
// Clang); a Visual Studio build of this test keeps the checks above.
#if defined(__GNUC__) && defined(__i386__)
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
            const std::uint32_t arguments[8] = {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(X)),
                                                1u,
                                                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Y)),
                                                0u,
                                                10u,
                                                0u,
                                                10u,
                                                static_cast<std::uint32_t>(output)};
            for (std::uint16_t precision : precisions) {
                const std::uint16_t word = static_cast<std::uint16_t>((original & ~0x0300) | precision);
                for (std::uint32_t offset = 0; offset < 16; offset += 4) {
                    SetControlWord(word);
                    const double result = CallAtStackOffset(function, arguments, offset);
                    const std::uint16_t after = ControlWord();
                    SetControlWord(original);
                    EXPECT_TRUE(SameBits(result, reference))
                        << e.name << " output " << output << " precision 0x" << std::hex << precision << " offset "
                        << std::dec << offset;
                    EXPECT_EQ(after, word) << e.name << ": the x87 control word changed";
                }
            }
        }
    }
}

#endif  // __GNUC__ && __i386__

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
std::uint32_t Mxcsr() {
    std::uint32_t value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}

void SetMxcsr(std::uint32_t value) { __asm__ volatile("ldmxcsr %0" : : "m"(value)); }

// Windows whose arithmetic raises every kind of floating-point flag: an
// ordinary one (inexact), a series without spread (0/0 in Kendall, x/0 in
// Spearman's z), NaN and infinity (invalid), subnormals (underflow).
struct FlagWindow {
    double x[8], y[8];
};
const FlagWindow FLAG_WINDOWS[] = {
    {{1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 6, 5, 8, 7}},
    {{3, 3, 3, 3, 3, 3, 3, 3}, {1, 5, 2, 6, 3, 7, 4, 8}},
    {{1, NaN, 3, Inf, 5, -Inf, 7, 8}, {8, 7, 6, 5, NaN, 3, 2, 1}},
    {{4.9e-324, 1e-310, 2e-308, 3e-320, 0.0, -0.0, 1e-300, 5e-324}, {1, 2, 3, 4, 5, 6, 7, 8}},
};

// The library neither reads nor sets the SSE control and status register:
// whatever the host set (masks, rounding, flush-to-zero, denormals-are-zero)
// is what it finds after every call. The status flags are sticky, so with
// all six set before a call the whole register must come back unchanged;
// with them clear, the calls may raise flags but not change the rest.
TEST(Host, MxcsrIsLeftAsTheHostSetIt) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    const std::uint32_t original = Mxcsr();
    constexpr std::uint32_t STATUS_FLAGS = 0x003F;
    constexpr std::uint32_t DENORMALS_ARE_ZERO = 0x0040, ROUND_TOWARD_ZERO = 0x6000, FLUSH_TO_ZERO = 0x8000;
    const std::uint32_t settings[] = {
        original | STATUS_FLAGS,
        original & ~STATUS_FLAGS,
        original | STATUS_FLAGS | DENORMALS_ARE_ZERO | ROUND_TOWARD_ZERO | FLUSH_TO_ZERO,
    };
    for (const ExportInfo& e : EXPORTS) {
        const Measure function = library.ByName(e.name);
        ASSERT_NE(function, nullptr);
        for (const FlagWindow& w : FLAG_WINDOWS) {
            for (int output = 0; output <= e.lastOutput; ++output) {
                for (std::uint32_t setting : settings) {
                    SetMxcsr(setting);
                    function(w.x, 1, w.y, 0, 8, 0, 8, output);
                    const std::uint32_t after = Mxcsr();
                    SetMxcsr(original);
                    const std::uint32_t unchanged = (setting & STATUS_FLAGS) != 0 ? ~0u : ~STATUS_FLAGS;
                    EXPECT_EQ(after & unchanged, setting & unchanged) << e.name << " output " << output << ": MXCSR 0x"
                                                                      << std::hex << setting << " became 0x" << after;
                }
            }
        }
    }
}

#endif  // __GNUC__ && (__i386__ || __x86_64__)

#if defined(__GNUC__) && defined(__i386__)
// Through the thunk, with marked values in ebx, esi, edi and ebp: each comes
// back as it went in, the callee removes exactly its 32 bytes of arguments,
// leaves the direction flag clear and the result as the only value on the
// x87 register stack (TOP 7), and the result is the plain call's.
TEST(Host, CalleeSavedRegistersStackAndFlagsArePreserved) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    const std::uint32_t sentinels[][4] = {
        {0x0BADB0B5u, 0x5E5E5E5Eu, 0xD1D1D1D1u, 0xEB0BEB0Bu},
        {0xF452F44Au, 0xA1A1A1A1u, 0x2E2E2E2Eu, 0x14F414F4u},
    };
    const char* const names[4] = {"ebx", "esi", "edi", "ebp"};
    for (const ExportInfo& e : EXPORTS) {
        const Measure function = library.ByName(e.name);
        ASSERT_NE(function, nullptr);
        // An ordinary window and the guard (length 5).
        for (std::uint32_t length : {10u, 5u}) {
            for (int output = 0; output <= e.lastOutput; ++output) {
                const double reference = function(X, 0, Y, 1, static_cast<int32_t>(length), 0, 10, output);
                const std::uint32_t arguments[8] = {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(X)),
                                                    0u,
                                                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Y)),
                                                    1u,
                                                    length,
                                                    0u,
                                                    10u,
                                                    static_cast<std::uint32_t>(output)};
                for (const auto& values : sentinels) {
                    std::memcpy(duostatCallRecord + 8, values, sizeof values);
                    const double result = DuostatCallWithSentinels(reinterpret_cast<const void*>(function), arguments);
                    const std::string call =
                        std::string(e.name) + " length " + std::to_string(length) + " output " + std::to_string(output);
                    EXPECT_TRUE(SameBits(result, reference)) << call;
                    for (int r = 0; r < 4; ++r) {
                        EXPECT_EQ(duostatCallRecord[1 + r], values[r]) << call << ": " << names[r] << " changed";
                    }
                    EXPECT_EQ(duostatCallRecord[5], duostatCallRecord[0])
                        << call << ": the callee did not remove exactly 32 bytes of arguments";
                    EXPECT_EQ(duostatCallRecord[6] & 0x400u, 0u) << call << ": direction flag left set";
                    EXPECT_EQ((duostatCallRecord[7] >> 11) & 7u, 7u)
                        << call << ": the x87 stack holds more or less than the result";
                }
            }
        }
    }
}
#endif  // __GNUC__ && __i386__

#if defined(__GNUC__) && defined(__x86_64__)
// Through the thunk, with marked values in every register that the x64
// convention makes callee-saved (rbx, rbp, rdi, rsi, r12-r15, xmm6-xmm15):
// each comes back as it went in, rsp is where it was, the direction flag is
// clear, and the result is the plain call's.
TEST(Host, CalleeSavedRegistersStackAndFlagsArePreserved) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    const char* const names[8] = {"rbx", "rbp", "rdi", "rsi", "r12", "r13", "r14", "r15"};
    for (const ExportInfo& e : EXPORTS) {
        const Measure function = library.ByName(e.name);
        ASSERT_NE(function, nullptr);
        // An ordinary window, a long one (every path of each measure) and the
        // guard (length 5).
        std::vector<double> x(5000), y(5000);
        for (int i = 0; i < 5000; ++i) {
            x[i] = (i * 37) % 1009;
            y[i] = (i * 11) % 13 + 0.25 * x[i];
        }
        for (std::uint32_t length : {10u, 5000u, 5u}) {
            const double* xs = length == 5000u ? x.data() : X;
            const double* ys = length == 5000u ? y.data() : Y;
            for (int output = 0; output <= e.lastOutput; ++output) {
                const double reference = function(xs, 0, ys, 1, static_cast<int32_t>(length), 0, 5000, output);
                // Upper halves set on the 32-bit arguments: the callee must
                // read only the low 32 bits of each.
                const std::uint64_t arguments[8] = {reinterpret_cast<std::uintptr_t>(xs),
                                                    0xFFFFFFFF00000000u,
                                                    reinterpret_cast<std::uintptr_t>(ys),
                                                    0x5A5A5A5A00000001u,
                                                    0xA5A5A5A500000000u | length,
                                                    0x1234567800000000u,
                                                    0xDEADBEEF00001388u,
                                                    0x8765432100000000u | static_cast<std::uint32_t>(output)};
                for (std::uint64_t seed : {0x0BADB0B5F00DF00Du, 0x5E5EA1A12E2E14F4u}) {
                    for (int r = 0; r < 8; ++r) duostatCallRecord[16 + r] = seed * (2 * r + 3) + r;
                    for (int r = 0; r < 20; ++r) duostatXmmRecord[r] = ~seed * (2 * r + 5) + r;
                    const double result = DuostatCallWithSentinels(reinterpret_cast<const void*>(function), arguments);
                    const std::string call =
                        std::string(e.name) + " length " + std::to_string(length) + " output " + std::to_string(output);
                    EXPECT_TRUE(SameBits(result, reference)) << call;
                    for (int r = 0; r < 8; ++r) {
                        EXPECT_EQ(duostatCallRecord[1 + r], duostatCallRecord[16 + r])
                            << call << ": " << names[r] << " changed";
                    }
                    for (int r = 0; r < 20; ++r) {
                        EXPECT_EQ(duostatXmmRecord[20 + r], duostatXmmRecord[r])
                            << call << ": xmm" << 6 + r / 2 << " changed";
                    }
                    EXPECT_EQ(duostatCallRecord[9], duostatCallRecord[0]) << call << ": rsp moved";
                    EXPECT_EQ(duostatCallRecord[10] & 0x400u, 0u) << call << ": direction flag left set";
                }
            }
        }
    }
}

// The module's function table (.pdata), as debuggers, profilers and the
// exception dispatcher read it: sorted, non-overlapping entries inside the
// code section, each with unwind data inside the image, that together cover
// the code but for alignment padding and the import jump stubs (leaf code
// that does not touch rsp and so needs no entry); every export begins an
// entry.
TEST(Host, FunctionTableCoversTheCode) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    const auto* base = reinterpret_cast<const unsigned char*>(library.module);
    const IMAGE_NT_HEADERS* headers = Headers(library.module);
    const IMAGE_DATA_DIRECTORY& entry = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
    ASSERT_NE(entry.VirtualAddress, 0u) << "no function table";
    const auto* table = reinterpret_cast<const RUNTIME_FUNCTION*>(base + entry.VirtualAddress);
    const DWORD count = entry.Size / sizeof(RUNTIME_FUNCTION);
    ASSERT_GT(count, 3u);

    const IMAGE_SECTION_HEADER* text = nullptr;
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(headers);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i) {
        if (std::memcmp(sections[i].Name, ".text", 6) == 0) text = &sections[i];
    }
    ASSERT_NE(text, nullptr);
    const DWORD textBegin = text->VirtualAddress, textEnd = text->VirtualAddress + text->Misc.VirtualSize;
    const DWORD imageSize = headers->OptionalHeader.SizeOfImage;

    DWORD covered = textBegin;
    for (DWORD i = 0; i < count; ++i) {
        const RUNTIME_FUNCTION& f = table[i];
        EXPECT_LT(f.BeginAddress, f.EndAddress) << "entry " << i;
        EXPECT_GE(f.BeginAddress, covered) << "entry " << i << " overlaps or is out of order";
        EXPECT_LE(f.EndAddress, textEnd) << "entry " << i << " ends outside the code";
        EXPECT_LT(f.BeginAddress - covered, 16u) << "code at RVA 0x" << std::hex << covered << " has no entry";
        EXPECT_LT(f.UnwindData, imageSize) << "entry " << i;
        // Version 1 unwind data, its codes inside the image.
        const unsigned char* unwind = base + f.UnwindData;
        EXPECT_EQ(unwind[0] & 7, 1) << "entry " << i;
        EXPECT_LE(f.UnwindData + 4 + 2 * unwind[2], imageSize) << "entry " << i;
        covered = f.EndAddress;
    }
    // After the last entry: padding and the stubs `jmp *[rip + disp32]`
    // through the import address table, six bytes each.
    for (DWORD rva = covered; rva < textEnd;) {
        const unsigned char* code = base + rva;
        if (code[0] == 0xFF && code[1] == 0x25) {
            rva += 6;
        } else {
            EXPECT_TRUE(code[0] == 0x90 || code[0] == 0xCC || code[0] == 0x00 || code[0] == 0xFF)
                << "code at RVA 0x" << std::hex << rva << " has no entry";
            ++rva;
        }
    }
    for (const ExportInfo& e : EXPORTS) {
        DWORD64 imageBase = 0;
        const auto address = reinterpret_cast<DWORD64>(reinterpret_cast<void*>(library.ByName(e.name)));
        const RUNTIME_FUNCTION* f = RtlLookupFunctionEntry(address, &imageBase, nullptr);
        ASSERT_NE(f, nullptr) << e.name << " has no function table entry";
        EXPECT_EQ(imageBase, reinterpret_cast<DWORD64>(base)) << e.name;
        EXPECT_EQ(imageBase + f->BeginAddress, address) << e.name;
    }
}
#endif  // __GNUC__ && __x86_64__

#if defined(_WIN64)
// A host's profiler or debugger stops the library anywhere and walks the
// stack back into the host. Here the window lies on a guard page, so the
// first read of it inside the library raises a one-shot exception; the
// vectored handler walks from the faulting instruction with the module's
// unwind data until it leaves the library, and the walk must land in this
// program with the stack pointer above the fault. Then execution continues
// and the call completes with its ordinary result.
struct GuardWalk {
    const unsigned char* libraryBegin;
    const unsigned char* libraryEnd;
    const unsigned char* programBegin;
    const unsigned char* programEnd;
    int faults;
    int faultsOutside;  // faults raised outside the library
    int walksLost;      // walks that did not reach this program
    int frames;         // frames inside the library on the last walk
};
GuardWalk* guardWalk = nullptr;  // the test is single-threaded

bool Inside(DWORD64 address, const unsigned char* begin, const unsigned char* end) {
    return address >= reinterpret_cast<DWORD64>(begin) && address < reinterpret_cast<DWORD64>(end);
}

LONG CALLBACK WalkOutOfTheLibrary(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != STATUS_GUARD_PAGE_VIOLATION || guardWalk == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    GuardWalk& walk = *guardWalk;
    ++walk.faults;
    CONTEXT context = *info->ContextRecord;
    walk.faultsOutside += !Inside(context.Rip, walk.libraryBegin, walk.libraryEnd);
    const DWORD64 faultRsp = context.Rsp;
    for (walk.frames = 0; walk.frames < 32 && Inside(context.Rip, walk.libraryBegin, walk.libraryEnd); ++walk.frames) {
        DWORD64 imageBase = 0;
        const RUNTIME_FUNCTION* f = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (f == nullptr) {
            // Leaf code: the return address is at rsp.
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
        } else {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, const_cast<RUNTIME_FUNCTION*>(f), &context,
                             &handlerData, &establisher, nullptr);
        }
    }
    walk.walksLost += !(Inside(context.Rip, walk.programBegin, walk.programEnd) && context.Rsp > faultRsp);
    return EXCEPTION_CONTINUE_EXECUTION;
}

std::pair<const unsigned char*, const unsigned char*> ImageRange(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    return {base, base + Headers(module)->OptionalHeader.SizeOfImage};
}

TEST(Host, StackWalksOutOfEveryExportFromInsideACall) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    constexpr int LENGTH = 5000;  // long enough for every path of each measure
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const SIZE_T bytes = 2 * LENGTH * sizeof(double);
    auto* memory = static_cast<double*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(memory, nullptr);
    double* x = memory;
    double* y = memory + LENGTH;
    for (int i = 0; i < LENGTH; ++i) {
        x[i] = (i * 37) % 1009;
        y[i] = (i * 11) % 13 + 0.25 * x[i];
    }
    GuardWalk walk = {};
    std::tie(walk.libraryBegin, walk.libraryEnd) = ImageRange(library.module);
    std::tie(walk.programBegin, walk.programEnd) = ImageRange(GetModuleHandleA(nullptr));
    void* handler = AddVectoredExceptionHandler(1, WalkOutOfTheLibrary);
    ASSERT_NE(handler, nullptr);
    for (const ExportInfo& e : EXPORTS) {
        const Measure function = library.ByName(e.name);
        ASSERT_NE(function, nullptr);
        for (int period : {10, 100, LENGTH}) {
            for (int output = 0; output <= e.lastOutput; ++output) {
                const double reference = function(x, 1, y, 0, LENGTH, 0, period, output);
                DWORD old = 0;
                ASSERT_TRUE(VirtualProtect(memory, bytes, PAGE_READWRITE | PAGE_GUARD, &old));
                walk.faults = walk.faultsOutside = walk.walksLost = 0;
                guardWalk = &walk;
                const double result = function(x, 1, y, 0, LENGTH, 0, period, output);
                guardWalk = nullptr;
                VirtualProtect(memory, bytes, PAGE_READWRITE, &old);
                const std::string call =
                    std::string(e.name) + " period " + std::to_string(period) + " output " + std::to_string(output);
                EXPECT_GE(walk.faults, 1) << call;
                EXPECT_EQ(walk.faultsOutside, 0) << call;
                EXPECT_EQ(walk.walksLost, 0)
                    << call << ": a walk did not reach the caller (" << walk.frames << " frames on the last)";
                EXPECT_TRUE(SameBits(result, reference)) << call;
            }
        }
    }
    RemoveVectoredExceptionHandler(handler);
    VirtualFree(memory, 0, MEM_RELEASE);
}
#endif  // _WIN64

struct ProcessMemory {
    SIZE_T workingSet;
    SIZE_T committed;  // the commit charge: private memory committed to the process
};

ProcessMemory CurrentProcessMemory() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    const BOOL ok = GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    EXPECT_TRUE(ok) << "GetProcessMemoryInfo failed: " << GetLastError();
    // PagefileUsage is the commit charge; Wine reports it there and leaves
    // the extended counters' PrivateUsage at 0.
    return {counters.WorkingSetSize, counters.PagefileUsage};
}

// Spearman takes two blocks from the heap on every call that passes the
// guard. Over 300,000 calls of every output, with windows of 2 to 255
// pairs, ties and NaN, the process may not grow: a block kept on any path
// would add megabytes.
TEST(Host, NoMemoryGrowthOverManySpearmanCalls) {
    Library library;
    ASSERT_NE(library.module, nullptr);
    const Measure spearman = library.ByName("Spearman");
    ASSERT_NE(spearman, nullptr);
    constexpr int LENGTH = 256;
    std::vector<double> x(LENGTH), y(LENGTH);
    for (int i = 0; i < LENGTH; ++i) {
        x[i] = (i * 37) % 101;
        y[i] = (i * 11) % 13 + 0.5 * x[i];
    }
    x[77] = NaN;
    y[200] = NaN;
    const int periods[] = {2, 3, 7, 8, 9, 10, 16, 31, 64, 255};
    volatile double sink = 0.0;
    auto run = [&](int calls) {
        for (int i = 0; i < calls; ++i) {
            const int period = periods[i % 10];
            sink = spearman(x.data(), i & 1, y.data(), (i >> 1) & 1, LENGTH, i % 7, period, i % 6);
        }
    };
    run(20000);  // the heap settles
    const ProcessMemory before = CurrentProcessMemory();
    run(300000);
    const ProcessMemory after = CurrentProcessMemory();
    constexpr SIZE_T SLACK = 1 << 20;
    EXPECT_LE(after.committed, before.committed + SLACK)
        << "committed memory grew from " << before.committed << " to " << after.committed;
    EXPECT_LE(after.workingSet, before.workingSet + SLACK)
        << "working set grew from " << before.workingSet << " to " << after.workingSet;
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
        EXPECT_TRUE(
            SameBits(function(X, 1, Y, 1, 5, 0, 5, e.output), std::strcmp(e.name, "Spearman") == 0 ? 0.0 : -1.0));
    }
}

}  // namespace
