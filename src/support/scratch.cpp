/*
 * Serves scratch memory from the C heap through two stateless callbacks.
 */
#include "support/scratch.h"

#include <cstddef>
#include <cstdlib>

namespace duostat {
namespace {

// A failed malloc's null goes to the caller unchanged.
void* HeapAllocate(void*, std::size_t bytes) { return std::malloc(bytes); }
void HeapRelease(void*, void* block) { std::free(block); }

}  // namespace

ScratchAllocator HeapScratch() { return {HeapAllocate, HeapRelease, nullptr}; }

}  // namespace duostat
