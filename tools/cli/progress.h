// The progress of a long run on standard error: a bar with a count and an
// estimate of the time left, redrawn in place, and only on a terminal.
#ifndef DUOSTAT_CLI_PROGRESS_H
#define DUOSTAT_CLI_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace duostat_cli {

// Whether standard error is a terminal (isatty; _isatty on Windows).
bool StandardErrorIsTerminal();

// One line of the bar, without line end: "[#####......] 412000 of 1000000
// positions, about 3 s left". `elapsed` is the time so far in seconds; the
// time left is estimated from the rate so far ("" before anything is done).
std::string ProgressLine(std::int64_t done, std::int64_t total, double elapsed);

// The seconds a run lasts before its bar shows: half a second, or the
// number that the environment variable DUOSTAT_PROGRESS_AFTER holds (which
// lets a test see the bar of a short run).
double ProgressDelay();

// Draws ProgressLine on standard error as the count grows, when `shown`
// (normally: standard error is a terminal). A run shorter than `after`
// seconds shows nothing; after that the line is redrawn at most ten times a
// second, and Finish (or the destructor) clears it.
class ProgressBar {
  public:
    ProgressBar(std::int64_t total, bool shown, double after = 0.5);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(std::int64_t done);
    void Finish();

  private:
    using Clock = std::chrono::steady_clock;
    std::int64_t total_;
    bool shown_;
    double after_;
    bool drawn_ = false;
    std::size_t width_ = 0;  // of the line last drawn
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace duostat_cli

#endif
