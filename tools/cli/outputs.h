// The program's result files, all or nothing: each file (the CSV of -o, the
// chart or heatmap of --svg) is written to a temporary file beside its
// target and renamed over the target only when the whole run has succeeded.
// A run that fails, or that is stopped by a signal (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT, SIGPIPE; on Windows Ctrl-C, Ctrl-Break and the console
// closing), leaves every target as it was and removes its temporaries.
#ifndef DUOSTAT_CLI_OUTPUTS_H
#define DUOSTAT_CLI_OUTPUTS_H

#include <cstdio>
#include <string>

namespace duostat_cli {

// Installs the handlers that remove the registered temporaries when a
// signal stops the program, then let the signal end it as it would have
// (so that the exit status is the signal's). A signal that the program was
// started with ignored stays ignored. Call once, before any Output.
void RemoveTemporariesOnSignal();

// Where a result goes: standard output (an empty path), a device or pipe
// (written as it streams), or a file written through a temporary that
// Commit renames into place. Until then the
// target is untouched; an Output destroyed without Commit removes its
// temporary. Opening checks, before any work, that the target can be
// replaced: a folder that cannot be written, or a file there that cannot,
// fails at once with the target's name.
class Output {
  public:
    explicit Output(const std::string& path);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool ToFile() const { return !path_.empty(); }
    // The temporary's path while there is one ("" for standard output).
    const std::string& TemporaryPath() const { return temporary_; }

    void Write(const std::string& content);
    // Flushes standard output, or writes out and closes the temporary.
    void Close();

    // Renames the closed temporaries of `outputs` over their targets, with
    // the stopping signals held back meanwhile, so that a signal leaves
    // either none of them replaced or (arriving after) all of them.
    static void Commit(Output* const* outputs, int count);

  private:
    [[noreturn]] void Fail(int error);
    void Discard();

    std::string path_;    // as given, for messages
    std::string target_;  // the file the temporary replaces: the path, or where its link leads
    std::string temporary_;
    std::FILE* file_ = nullptr;
    int slot_ = -1;
};

}  // namespace duostat_cli

#endif
