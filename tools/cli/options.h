// The command line.
#ifndef DUOSTAT_CLI_OPTIONS_H
#define DUOSTAT_CLI_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "data.h"
#include "measures.h"

namespace duostat_cli {

struct Options {
    bool help = false;
    std::string path;  // the data file, "-" for standard input
    InputOptions input;
    std::vector<Cell> cells;
    std::int32_t shift = 0;
    bool periodGiven = false;
    std::int32_t period = 0;  // when not given: the number of rows
    bool xForward = true;
    bool yForward = true;
    bool rolling = false;
    bool fullWindows = false;  // with rolling: only positions whose window holds period pairs
    bool jobsGiven = false;
    int jobs = 1;             // threads of a rolling run; when not given: every core available
    std::string svgPath;      // with rolling: the chart
    std::string outputPath;   // the table or CSV; empty: standard output
    std::string libraryPath;  // empty: the platform's usual search for the library
};

// Reads the arguments that follow the program's name. Options may come
// before or after the file; "--name value" and "--name=value" are the same;
// "--" ends the options. Throws a Failure (bad input) for anything unknown,
// missing or malformed.
Options ParseCommandLine(const std::vector<std::string>& arguments);

// What --help prints.
std::string UsageText();

}  // namespace duostat_cli

#endif
