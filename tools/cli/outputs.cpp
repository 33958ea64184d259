#include "outputs.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "failure.h"

#include <sys/stat.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif

namespace duostat_cli {
namespace {

// The temporaries that a stopping signal removes. A slot is taken once and
// never reused, so that a handler reading a path never meets one being
// rewritten; a run has two outputs at most.
constexpr int SLOTS = 8;
constexpr std::size_t PATH_BYTES = 4096;
char slotPaths[SLOTS][PATH_BYTES];
std::atomic<bool> slotLive[SLOTS];
std::atomic<int> slotsTaken{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler touches these atomics");

// Who owns the temporaries at the end: the commit (renaming them) or a
// signal (removing them), whichever comes first; the other waits for it.
enum Stage : int { RUNNING, COMMITTING, COMMITTED, REMOVING, REMOVED };
std::atomic<int> stage{RUNNING};

void RemoveLiveTemporaries() {
    for (int s = 0; s < SLOTS; ++s) {
        if (!slotLive[s].load()) continue;
#if defined(_WIN32)
        DeleteFileA(slotPaths[s]);
#else
        unlink(slotPaths[s]);
#endif
    }
}

void Pause() {
#if defined(_WIN32)
    Sleep(1);
#else
    const timespec millisecond = {0, 1000000};
    nanosleep(&millisecond, nullptr);
#endif
}

// What a stop does, on whichever thread it arrives: remove the temporaries
// unless the commit has begun, in which case it lets the commit finish, so
// that the targets are either all old or all new.
void OnStop() {
    int expected = RUNNING;
    if (stage.compare_exchange_strong(expected, REMOVING)) {
        RemoveLiveTemporaries();
        stage.store(REMOVED);
        return;
    }
    while (stage.load() == COMMITTING || stage.load() == REMOVING) Pause();
}

#if defined(_WIN32)

BOOL WINAPI OnConsoleEvent(DWORD) {
    OnStop();
    return FALSE;  // the next handler, the default one, ends the process
}

#else

const int STOPPING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

void OnSignal(int signal) {
    const int saved = errno;
    OnStop();
    // The default action, with this signal pending: once the handler
    // returns, the signal ends the process, whose status is then the
    // signal's.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    errno = saved;
}

sigset_t StoppingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : STOPPING_SIGNALS) sigaddset(&set, signal);
    return set;
}

#endif

std::string ErrorText(int error) { return std::strerror(error); }

bool IsSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// Whether `path` is something other than a file or folder: a device, a
// pipe, a terminal. (On Windows "NUL" and "CON" are no files that stat
// sees: the handle's type says.)
bool IsDevice(const std::string& path, bool exists, const struct stat& status) {
#if defined(_WIN32)
    (void)exists;
    (void)status;
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type != FILE_TYPE_DISK;
#else
    (void)path;
    const auto kind = status.st_mode & S_IFMT;
    return exists && kind != S_IFREG && kind != S_IFDIR;
#endif
}

}  // namespace

void RemoveTemporariesOnSignal() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    for (int signal : STOPPING_SIGNALS) {
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnSignal;
        action.sa_mask = StoppingSignals();  // one stop at a time on a thread
        sigaction(signal, &action, nullptr);
    }
#endif
}

Output::Output(const std::string& path) : path_(path) {
    if (path_.empty()) {
        file_ = stdout;
        return;
    }
    struct stat status;
    const bool exists = stat(path_.c_str(), &status) == 0;
    if (IsDevice(path_, exists, status)) {
        // A device, a pipe or a terminal (/dev/stdout, /dev/null, a FIFO,
        // NUL) holds nothing to replace: it is written as it streams.
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) Fail(errno);
        return;
    }
    if (exists) {
        // A file that is there must be one this process may write: renaming
        // over a read-only file would succeed, which writing it in place
        // would not. Opening to append changes nothing.
        std::FILE* writable = std::fopen(path_.c_str(), "ab");
        if (!writable) Fail(errno);
        std::fclose(writable);
    }
    target_ = path_;
#if !defined(_WIN32)
    // A symbolic link stays one: the file that it leads to is replaced.
    struct stat link;
    if (exists && lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = realpath(path_.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
#endif
    std::size_t cut = target_.size();
    while (cut > 0 && !IsSeparator(target_[cut - 1])) --cut;
    const std::string folder = target_.substr(0, cut);
    const std::string name = target_.substr(cut);
    if (name.empty()) Fail(EISDIR);
    const int pid =
#if defined(_WIN32)
        _getpid();
#else
        static_cast<int>(getpid());
#endif
    slot_ = slotsTaken.fetch_add(1);
    if (slot_ >= SLOTS) Fail(EMFILE);
    for (int attempt = 0;; ++attempt) {
        // Hidden, beside the target (so that the rename stays on one file
        // system), and named for this process; created only if new.
        temporary_ = folder + "." + name + "." + std::to_string(pid) + "-" + std::to_string(attempt) + ".tmp";
        if (temporary_.size() >= PATH_BYTES) Fail(ENAMETOOLONG);
        std::memcpy(slotPaths[slot_], temporary_.c_str(), temporary_.size() + 1);
#if defined(_WIN32)
        // Shared for deletion, so that Ctrl-C can remove it while it is
        // still being written (it goes when the process closes it).
        HANDLE handle =
            CreateFileA(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100) continue;
            temporary_.clear();
            Fail(error == ERROR_PATH_NOT_FOUND ? ENOENT : error == ERROR_ACCESS_DENIED ? EACCES : EIO);
        }
        slotLive[slot_].store(true);
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        if (descriptor < 0) {
            CloseHandle(handle);
            Discard();
            Fail(EIO);
        }
#else
        // Created and registered with the stopping signals held back, so
        // that none can come between the two.
        const sigset_t stopping = StoppingSignals();
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &stopping, &before);
        const int descriptor = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = errno;
        if (descriptor >= 0) slotLive[slot_].store(true);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (descriptor < 0) {
            if (error == EEXIST && attempt < 100) continue;
            temporary_.clear();
            Fail(error);
        }
        // The replacement keeps the permissions of the file it replaces.
        if (exists) fchmod(descriptor, status.st_mode & 07777);
#endif
        file_ = fdopen(descriptor, "wb");
        if (!file_) {
            const int failure = errno;
            close(descriptor);
            Discard();
            Fail(failure);
        }
        return;
    }
}

Output::~Output() {
    if (file_ && file_ != stdout) std::fclose(file_);
    file_ = nullptr;
    Discard();
}

void Output::Discard() {
    if (temporary_.empty()) return;
    std::remove(temporary_.c_str());
    slotLive[slot_].store(false);
    temporary_.clear();
}

void Output::Write(const std::string& content) {
    if (std::fwrite(content.data(), 1, content.size(), file_) != content.size()) Fail(errno);
}

void Output::Close() {
    if (file_ == stdout) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail(errno);
        return;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    if (file && std::fclose(file) != 0) Fail(errno);
}

void Output::Commit(Output* const* outputs, int count) {
#if !defined(_WIN32)
    // A stop arriving on this thread now would wait for the commit that it
    // interrupted; held back, it comes once the targets are all replaced.
    const sigset_t stopping = StoppingSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stopping, &before);
#endif
    int expected = RUNNING;
    const bool mine = stage.compare_exchange_strong(expected, COMMITTING);
    int failed = -1, error = 0;
    for (int i = 0; mine && i < count; ++i) {
        Output& output = *outputs[i];
        if (output.temporary_.empty() || failed >= 0) continue;
#if defined(_WIN32)
        const bool moved =
            MoveFileExA(output.temporary_.c_str(), output.target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!moved) error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
        const bool moved = std::rename(output.temporary_.c_str(), output.target_.c_str()) == 0;
        if (!moved) error = errno;
#endif
        if (!moved) {
            failed = i;
            continue;
        }
        slotLive[output.slot_].store(false);
        output.temporary_.clear();
    }
    // After a failed rename the rest are still temporaries, for a signal or
    // their destructors to remove.
    if (mine) stage.store(failed >= 0 ? RUNNING : COMMITTED);
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    if (!mine) {
        // A signal is removing the temporaries and about to end the run.
        while (true) Pause();
    }
    if (failed >= 0) outputs[failed]->Fail(error);
}

void Output::Fail(int error) {
    if (path_.empty()) throw Failure(EXIT_BAD_INPUT, "cannot write the result to standard output");
    throw Failure(EXIT_BAD_INPUT, path_ + ": cannot write: " + ErrorText(error));
}

}  // namespace duostat_cli
