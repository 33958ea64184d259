// Library access through dlopen. Like LoadLibrary on Windows, the library is
// looked for beside the program first, by the program's own path: a run
// path of $ORIGIN would do the same, but dlopen does not see it when a
// sanitizer's runtime stands between the program and the call. Then dlopen
// searches as usual: the program's run path (in an installed tree, the
// library folder beside its bin folder), LD_LIBRARY_PATH, the system's folders.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "failure.h"
#include "library.h"

#ifndef DUOSTAT_CLI_LIBRARY_NAME
#define DUOSTAT_CLI_LIBRARY_NAME "libduostat.so.1"
#endif

namespace duostat_cli {
namespace {

// The folder that holds this program, or empty when it cannot be told.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

Library::Library(const std::string& path) {
    std::string name = path.empty() ? DUOSTAT_CLI_LIBRARY_NAME : path;
    if (path.empty()) {
        const std::string folder = ProgramFolder();
        const std::string beside = folder + "/" + name;
        if (!folder.empty() && access(beside.c_str(), F_OK) == 0) name = beside;
    }
    dlerror();
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* error = dlerror();
        std::string message = "cannot load the library " + name + ": " + (error ? error : "unknown error");
        if (path.empty() && name.find('/') == std::string::npos) {
            message +=
                " (looked for it beside this program, on LD_LIBRARY_PATH and in the system's library folders;"
                " --library FILE names it)";
        }
        throw Failure(EXIT_LIBRARY, message);
    }
    location_ = name;
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0]) {
        location_ = map->l_name;
    }
}

Library::~Library() {
    if (handle_) dlclose(handle_);
}

MeasureFunction Library::Find(const char* name) const {
    return reinterpret_cast<MeasureFunction>(dlsym(handle_, name));
}

}  // namespace duostat_cli
