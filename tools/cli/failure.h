// How the program gives up: a message for standard error and the exit
// status that goes with it. Everything that can go wrong is reported by
// throwing a Failure, caught once in main.
#ifndef DUOSTAT_CLI_FAILURE_H
#define DUOSTAT_CLI_FAILURE_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "duostat_engine.h"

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

// A status other than OK from the engine, in the engine's words with the
// arguments named as the program's options ("--min-periods must be between
// 1 and the period (20), not 25"); `name` is the text a Find call was given.
inline Failure EngineRefusal(std::int32_t status, const DuostatWhere& where, const char* name = nullptr) {
    std::string words(static_cast<std::size_t>(DuostatMessage(status, &where, DUOSTAT_NAMING_OPTION, name, nullptr, 0)),
                      '\0');
    DuostatMessage(status, &where, DUOSTAT_NAMING_OPTION, name, &words[0], static_cast<std::int64_t>(words.size()) + 1);
    return Failure(EXIT_BAD_INPUT, words);
}

}  // namespace duostat_cli

#endif
