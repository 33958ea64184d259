// How the program gives up: a message for standard error and the exit
// status that goes with it. Everything that can go wrong is reported by
// throwing a Failure, caught once in main.
#ifndef DUOSTAT_CLI_FAILURE_H
#define DUOSTAT_CLI_FAILURE_H

#include <stdexcept>
#include <string>

namespace duostat_cli {

// Exit statuses. 0 is success and nothing else is.
constexpr int EXIT_BAD_INPUT = 2;  // usage, data file, a window that cannot be computed, or writing a result

struct Failure : std::runtime_error {
    Failure(int exitStatus, const std::string& message) : std::runtime_error(message), status(exitStatus) {}
    int status;
};

// A bad-input failure located in a file: "data.csv:4:7: what".
inline Failure InputError(const std::string& source, int line, int column, const std::string& what) {
    std::string where = source;
    if (line > 0) where += ":" + std::to_string(line);
    if (column > 0) where += ":" + std::to_string(column);
    return Failure(EXIT_BAD_INPUT, where + ": " + what);
}

inline Failure UsageError(const std::string& what) { return Failure(EXIT_BAD_INPUT, what); }

}  // namespace duostat_cli

#endif
