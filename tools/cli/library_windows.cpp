// Library access through LoadLibrary and GetProcAddress, exactly as a host
// program does: duostat.dll is looked for in the program's own folder first,
// then in the system folders and on PATH.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "failure.h"
#include "library.h"

namespace duostat_cli {
namespace {

std::string SystemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string("unknown error");
    if (text) LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message + " (error " + std::to_string(error) + ")";
}

}  // namespace

Library::Library(const std::string& path) {
    const std::string name = path.empty() ? "duostat.dll" : path;
    // A missing file is reported here, not in a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(name.c_str());
    if (!module) {
        std::string message = "cannot load the library " + name + ": " + SystemMessage(GetLastError());
        if (path.empty()) {
            message +=
                " (looked for it beside duostat.exe, in the system folders and on PATH; --library FILE names it)";
        }
        throw Failure(EXIT_LIBRARY, message);
    }
    handle_ = module;
    char file[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(module, file, sizeof file);
    location_ = length > 0 && length < sizeof file ? std::string(file, length) : name;
}

Library::~Library() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

MeasureFunction Library::Find(const char* name) const {
    FARPROC function = GetProcAddress(static_cast<HMODULE>(handle_), name);
    return reinterpret_cast<MeasureFunction>(reinterpret_cast<void*>(function));
}

}  // namespace duostat_cli
