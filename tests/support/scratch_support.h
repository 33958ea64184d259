// A scratch allocator for the suites of the routines that take one
// (Spearman's arrays, Kendall's block for counting by sorting): it records
// what it is asked for, can refuse one request or every one, and checks
// that each release gives back a block that it handed out and that is
// still live.
#ifndef DUOSTAT_TEST_SCRATCH_SUPPORT_H
#define DUOSTAT_TEST_SCRATCH_SUPPORT_H

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "support/scratch.h"

namespace duostat_test {

struct RecordingScratch {
    static constexpr int REFUSE_NONE = -1;
    static constexpr int REFUSE_ALL = -2;

    int refuse = REFUSE_NONE;  // index of the request to refuse, or one of the two above
    std::vector<std::size_t> requested;
    std::vector<void*> handedOut;
    std::vector<void*> live;
    std::vector<void*> released;
    int foreignReleases = 0;

    static void* Allocate(void* context, std::size_t bytes) {
        RecordingScratch& scratch = *static_cast<RecordingScratch*>(context);
        const int index = static_cast<int>(scratch.requested.size());
        scratch.requested.push_back(bytes);
        if (scratch.refuse == REFUSE_ALL || scratch.refuse == index) return nullptr;
        void* block = std::malloc(bytes);
        scratch.handedOut.push_back(block);
        scratch.live.push_back(block);
        return block;
    }
    static void Release(void* context, void* block) {
        RecordingScratch& scratch = *static_cast<RecordingScratch*>(context);
        for (std::size_t i = 0; i < scratch.live.size(); ++i) {
            if (scratch.live[i] == block) {
                scratch.live.erase(scratch.live.begin() + static_cast<std::ptrdiff_t>(i));
                scratch.released.push_back(block);
                std::free(block);
                return;
            }
        }
        ++scratch.foreignReleases;
    }
    duostat::ScratchAllocator Interface() { return {Allocate, Release, this}; }
};

}  // namespace duostat_test

#endif
