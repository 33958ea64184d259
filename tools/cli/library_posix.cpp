// Library access through dlopen. The program carries a run path of its own
// folder ($ORIGIN), so that dlopen finds the library beside it before it
// tries LD_LIBRARY_PATH and the system's folders.
#include <dlfcn.h>
#include <link.h>

#include "failure.h"
#include "library.h"

#ifndef DUOSTAT_CLI_LIBRARY_NAME
#define DUOSTAT_CLI_LIBRARY_NAME "libduostat.so.1"
#endif

namespace duostat_cli {

Library::Library(const std::string& path) {
    const std::string name = path.empty() ? DUOSTAT_CLI_LIBRARY_NAME : path;
    dlerror();
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        std::string message = "cannot load the library " + name + ": " + (reason ? reason : "unknown error");
        if (path.empty()) {
            message += " (looked for it beside this program, on LD_LIBRARY_PATH and in the system's library folders;"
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
