/*
 * Keeps a single progress line on standard error, rewritten in place after a carriage return.
 * ProgressBar decides when to draw and remembers the last line's width, while ProgressLine builds
 * the text from its arguments alone. The time left assumes that the average pace so far holds.
 */
#include "progress.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace duostat_cli {

bool StandardErrorIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

namespace {

std::string Duration(double seconds) {
    // Rounds to the nearest second before choosing units, so 59.6 reads "1 min 0 s"; 3725 reads "1
    // h 2 min".
    const long long s = static_cast<long long>(seconds + 0.5);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

}  // namespace

std::string ProgressLine(std::int64_t done, std::int64_t total, double elapsed) {
    constexpr int BAR = 30;
    // A total of zero counts as complete. `done` must stay within 0 and `total`, or one of the
    // string lengths below goes negative.
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const int filled = static_cast<int>(fraction * BAR);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(BAR - filled), '.') + "] " + std::to_string(done) + " of " +
                       std::to_string(total) + " positions";
    if (done > 0 && done < total) {
        // 25 of 100 after 10 s gives 10 * 75 / 25 = 30 s.
        const double left = elapsed * static_cast<double>(total - done) / static_cast<double>(done);
        line += left < 0.5 ? ", under 1 s left" : ", about " + Duration(left) + " left";
    }
    return line;
}

double ProgressDelay() {
    const char* text = std::getenv("DUOSTAT_PROGRESS_AFTER");
    if (!text || !*text) return 0.5;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // Trailing text ("2s"), a negative number or NaN falls back to half a second.
    return *end == '\0' && seconds >= 0 ? seconds : 0.5;
}

ProgressBar::ProgressBar(std::int64_t total, bool shown, double after)
    : total_(total), shown_(shown), after_(after), start_(Clock::now()) {
    last_ = start_;
}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(std::int64_t done) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Updates that come too soon are dropped, not queued.
    if (elapsed < after_ || (drawn_ && now - last_ < std::chrono::milliseconds(100))) return;
    const std::string line = "duostat: " + ProgressLine(done, total_, elapsed);
    // Spaces over whatever the last line had beyond this one.
    const std::string padding(width_ > line.size() ? width_ - line.size() : 0, ' ');
    std::fprintf(stderr, "\r%s%s", line.c_str(), padding.c_str());
    std::fflush(stderr);
    width_ = line.size();
    drawn_ = true;
    last_ = now;
}

void ProgressBar::Finish() {
    // Makes a second call harmless, as when the destructor follows an explicit Finish.
    if (!drawn_) return;
    std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace duostat_cli
