// The processors a process may use, for the engine's default number of
// threads: the affinity mask, the cgroup CPU quota and DUOSTAT_THREADS.

#include "processors.h"

#include "duostat_engine.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

// The cgroup files are read on Linux only (not in WebAssembly, whose
// module has no threads and no files).
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define DUOSTAT_ENGINE_CGROUPS 1
#include <sched.h>

#include <fstream>
#include <sstream>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace duostat_engine {

std::int32_t AffinityProcessors() {
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        std::int32_t count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
#elif defined(DUOSTAT_ENGINE_CGROUPS)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// A whole number of digits only, or -1.
long long WholeNumber(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return -1;
    long long value = 0;
    for (std::size_t i = begin; i <= end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        if (value > (std::numeric_limits<long long>::max() - (c - '0')) / 10) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

#if defined(DUOSTAT_ENGINE_CGROUPS)
std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (file) std::getline(file, line);
    return line;
}
#endif

// The smaller of two limits, 0 standing for none.
std::int32_t Tighter(std::int32_t a, std::int32_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    return std::min(a, b);
}

}  // namespace

std::int32_t QuotaProcessors(const std::string& quota, const std::string& period) {
    const long long q = WholeNumber(quota);
    const long long p = WholeNumber(period);
    if (q <= 0 || p <= 0) return 0;
    const long long processors = (q + p - 1) / p;
    return static_cast<std::int32_t>(std::min<long long>(processors, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t CgroupProcessors() {
#if defined(DUOSTAT_ENGINE_CGROUPS)
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::int32_t limit = 0;
    while (std::getline(groups, line)) {
        // hierarchy-ID:controllers:path
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            // cgroup v2: the group's cpu.max and every ancestor's.
            for (;;) {
                std::istringstream fields(FirstLine("/sys/fs/cgroup" + path + "/cpu.max"));
                std::string quota, period;
                fields >> quota >> period;
                limit = Tighter(limit, QuotaProcessors(quota, period));
                if (path.empty() || path == "/") break;
                const std::size_t slash = path.find_last_of('/');
                path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
            }
            continue;
        }
        // cgroup v1: the cpu controller, mounted alone or with cpuacct; the
        // group's own folder, else the mount's root (inside a container the
        // group's path is often not visible).
        std::istringstream names(controllers);
        std::string name;
        bool cpu = false;
        while (std::getline(names, name, ',')) cpu = cpu || name == "cpu";
        if (!cpu) continue;
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpuacct,cpu"}) {
            for (const std::string& folder : {std::string(mount) + path, std::string(mount)}) {
                const std::string quota = FirstLine(folder + "/cpu.cfs_quota_us");
                if (quota.empty()) continue;
                limit = Tighter(limit, QuotaProcessors(quota, FirstLine(folder + "/cpu.cfs_period_us")));
            }
        }
    }
    return limit;
#else
    return 0;
#endif
}

std::int32_t ThreadCap(const char* text) {
    if (text == nullptr) return 0;
    const long long value = WholeNumber(text);
    if (value <= 0 || value > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(value);
}

std::int32_t CoreCount() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;  // a build without threads
#else
    // Decided once: a function-local static is initialised once, safely
    // across threads, and every later call is a load.
    static const std::int32_t count = [] {
        std::int32_t processors = Tighter(AffinityProcessors(), CgroupProcessors());
        processors = Tighter(processors, ThreadCap(std::getenv("DUOSTAT_THREADS")));
        return std::max<std::int32_t>(processors, 1);
    }();
    return count;
#endif
}

}  // namespace duostat_engine

extern "C" int32_t DuostatEngineThreads(void) { return duostat_engine::CoreCount(); }
