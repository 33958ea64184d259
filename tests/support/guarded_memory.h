// A page of doubles with no-access pages on both sides, so that a read of
// any element outside it faults. Used to show that a call reads exactly its
// window and, under the guard, nothing at all.
#ifndef DUOSTAT_GUARDED_MEMORY_H
#define DUOSTAT_GUARDED_MEMORY_H

#include <cstddef>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace duostat_test {

constexpr std::size_t GUARDED_PAGE_BYTES = 4096;
constexpr std::size_t GUARDED_PAGE_DOUBLES = GUARDED_PAGE_BYTES / sizeof(double);

struct GuardedPage {
    unsigned char* region = nullptr;  // three pages; only the middle one readable
    double* values = nullptr;         // the middle page

    GuardedPage() {
#if defined(_WIN32)
        region = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, 3 * GUARDED_PAGE_BYTES, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
        DWORD old;
        if (region) VirtualProtect(region + GUARDED_PAGE_BYTES, GUARDED_PAGE_BYTES, PAGE_READWRITE, &old);
#else
        void* p = mmap(nullptr, 3 * GUARDED_PAGE_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        region = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        if (region) mprotect(region + GUARDED_PAGE_BYTES, GUARDED_PAGE_BYTES, PROT_READ | PROT_WRITE);
#endif
        if (region) values = reinterpret_cast<double*>(region + GUARDED_PAGE_BYTES);
    }
    ~GuardedPage() {
#if defined(_WIN32)
        if (region) VirtualFree(region, 0, MEM_RELEASE);
#else
        if (region) munmap(region, 3 * GUARDED_PAGE_BYTES);
#endif
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    // Makes the middle page read-only, as a caller's const array.
    void Freeze() {
#if defined(_WIN32)
        DWORD old;
        VirtualProtect(values, GUARDED_PAGE_BYTES, PAGE_READONLY, &old);
#else
        mprotect(values, GUARDED_PAGE_BYTES, PROT_READ);
#endif
    }

    // A pointer to an inaccessible address: reading it faults.
    const double* Inaccessible() const { return reinterpret_cast<const double*>(region); }
};

}  // namespace duostat_test

#endif
