// Access to the duostat library at run time, as a host program has it: the
// library file is loaded (LoadLibrary on Windows, dlopen elsewhere) and each
// measure is looked up by its exported name. One implementation per
// platform: library_windows.cpp, library_posix.cpp.
#ifndef DUOSTAT_CLI_LIBRARY_H
#define DUOSTAT_CLI_LIBRARY_H

#include <string>

#include "measures.h"

namespace duostat_cli {

class Library {
  public:
    // Loads `path`, or with an empty path the library by its usual name
    // (duostat.dll; libduostat.so.1), in this program's own folder first and
    // then where the platform looks for a program's libraries. Throws a
    // Failure (EXIT_LIBRARY) that says what was looked for and why it failed.
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The export of that name, or null when the library has none.
    MeasureFunction Find(const char* name) const;

    // The file that was loaded, as the platform reports it.
    const std::string& Location() const { return location_; }

  private:
    void* handle_ = nullptr;
    std::string location_;
};

}  // namespace duostat_cli

#endif
