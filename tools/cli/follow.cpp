#include "follow.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "compute.h"
#include "data.h"
#include "duostat_engine.h"
#include "failure.h"
#include "measures.h"
#include "outputs.h"
#include "report.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#endif

namespace duostat_cli {
namespace {

// ---------------------------------------------------------------------------
// Stopping: SIGINT, SIGTERM and SIGHUP end the run between two rows (a read
// that waits is interrupted, not restarted), and the state is written.

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int) { stopRequested = 1; }

void CatchStops() {
#if defined(_WIN32)
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#else
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    // A reader that goes away is a write that fails, which ends the run.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// How long a followed file is left before it is read again at its end.
constexpr int POLL_MILLISECONDS = 50;

void Pause() {
#if defined(_WIN32)
    Sleep(POLL_MILLISECONDS);
#else
    const timespec pause = {0, POLL_MILLISECONDS * 1000000L};
    nanosleep(&pause, nullptr);
#endif
}

// ---------------------------------------------------------------------------
// The input's lines as they become complete.

class Lines {
  public:
    explicit Lines(const std::string& path) : source_(SourceName(path)), follow_(path != "-") {
        if (!follow_) {
            descriptor_ = 0;
#if defined(_WIN32)
            _setmode(0, _O_BINARY);
#endif
            return;
        }
#if defined(_WIN32)
        descriptor_ = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
        descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
        if (descriptor_ < 0) throw InputError(source_, 0, 0, std::string("cannot open: ") + std::strerror(errno));
    }
    ~Lines() {
        if (follow_ && descriptor_ >= 0) {
#if defined(_WIN32)
            _close(descriptor_);
#else
            close(descriptor_);
#endif
        }
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    // The next complete line, without its line end, and its number; false
    // at the end of standard input or once a stop is asked for. A followed
    // file has no end: at its end it is read again after a pause, and its
    // last line counts once its line end is there.
    bool Next(std::string& line, int& number) {
        for (;;) {
            const std::size_t end = buffer_.find('\n', scanned_);
            if (end != std::string::npos) {
                line.assign(buffer_, start_, end - start_);
                start_ = scanned_ = end + 1;
                number = ++lines_;
                return true;
            }
            scanned_ = buffer_.size();
            if (stopRequested) return false;
            if (start_ > 0 && start_ >= buffer_.size() / 2) {
                buffer_.erase(0, start_);
                scanned_ -= start_;
                start_ = 0;
            }
            char chunk[1 << 16];
#if defined(_WIN32)
            const int got = _read(descriptor_, chunk, sizeof chunk);
#else
            const ssize_t got = read(descriptor_, chunk, sizeof chunk);
#endif
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0) {
                if (errno == EINTR) continue;
                throw InputError(source_, 0, 0, std::string("cannot read: ") + std::strerror(errno));
            }
            if (follow_) {
                Pause();
                continue;
            }
            // Standard input ends; its last line may lack a line end.
            if (start_ == buffer_.size()) return false;
            line.assign(buffer_, start_, std::string::npos);
            start_ = scanned_ = buffer_.size();
            number = ++lines_;
            return true;
        }
    }

    const std::string& Source() const { return source_; }
    bool Followed() const { return follow_; }

  private:
    std::string source_;
    bool follow_;
    int descriptor_ = -1;
    std::string buffer_;
    std::size_t start_ = 0;    // the first byte not yet handed out
    std::size_t scanned_ = 0;  // no line end before this
    int lines_ = 0;
};

// ---------------------------------------------------------------------------
// A line's values, read as ReadSeries reads a file: each line is parsed
// with the header line before it, with the delimiter, the decimal mark, the
// header and the columns that the first row of data decided.

bool IsSkippedLine(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r')) ++first;
    return first == line.size() || line[first] == '#';
}

struct Row {
    double x, y;
    std::string label;
    int line;
    int xColumn, yColumn;  // where x and y stand on the line (1-based characters), 0 when not missing
};

class Rows {
  public:
    Rows(const InputOptions& input, const std::string& source) : input_(input), source_(source) {
        input_.listMissing = true;
    }

    // The data row of a line, or false for a line that holds none (blank,
    // a comment, the header).
    bool Take(const std::string& line, int number, Row& row) {
        if (IsSkippedLine(line)) return false;
        if (!decided_) return Decide(line, number, row);
        const bool header = !header_.empty();
        const Series series = Parse(header ? header_ + "\n" + line : line, header, number);
        RowOf(series, number, row);
        return true;
    }

    // The first data row's series: the columns, the label's name.
    const Series& First() const { return first_; }

  private:
    // Before the first row of data: a line that does not read as data alone
    // is taken for the header (as ReadSeries decides, from it and the row
    // after it), unless --no-header says there is none.
    bool Decide(const std::string& line, int number, Row& row) {
        if (header_.empty() && input_.header != HeaderMode::Present) {
            try {
                Freeze(Parse(line, false, number), number, row);
                return true;
            } catch (const Failure&) {
                if (input_.header == HeaderMode::Absent) throw;
            }
        }
        if (header_.empty()) {
            header_ = line;
            headerLine_ = number;
            return false;
        }
        Freeze(Parse(header_ + "\n" + line, true, number), number, row);
        return true;
    }

    void Freeze(const Series& series, int number, Row& row) {
        if (!series.header) header_.clear();
        first_ = series;
        decided_ = true;
        input_.delimiter = series.delimiter;
        input_.decimal = series.decimalComma ? Decimal::Comma : Decimal::Point;
        input_.header = series.header ? HeaderMode::Present : HeaderMode::Absent;
        // Columns chosen by the first row stay those columns.
        if (input_.xColumn.empty()) input_.xColumn = std::to_string(series.columns[0].number);
        if (input_.yColumn.empty()) input_.yColumn = std::to_string(series.columns[1].number);
        RowOf(series, number, row);
    }

    // The text of one line, after the header when there is one; a failure's
    // place is moved to the line's own.
    Series Parse(const std::string& text, bool header, int number) {
        try {
            return ParseSeries(text, source_, input_);
        } catch (const Failure& failure) {
            const std::string message = failure.what();
            const std::string at = source_ + ":";
            const int lines[] = {header ? headerLine_ : number, number};
            for (int k = 1; k <= 2; ++k) {
                const std::string mini = at + std::to_string(k);
                if (message.compare(0, mini.size(), mini) == 0 &&
                    (message.size() == mini.size() || message[mini.size()] == ':')) {
                    throw Failure(failure.status, at + std::to_string(lines[k - 1]) + message.substr(mini.size()));
                }
            }
            throw;
        }
    }

    static void RowOf(const Series& series, int number, Row& row) {
        const std::size_t last = series.rows() - 1;
        row.x = series.values[0][last];
        row.y = series.values[1][last];
        row.label = series.labelled ? std::string(series.labels[last]) : std::string();
        row.line = number;
        row.xColumn = row.yColumn = 0;
        for (const MissingCell& cell : series.missingCells) {
            if (cell.row != static_cast<std::int64_t>(last)) continue;
            (cell.series == 0 ? row.xColumn : row.yColumn) = cell.column;
        }
    }

    InputOptions input_;
    std::string source_;
    bool decided_ = false;
    std::string header_;  // the header line, when there is one
    int headerLine_ = 0;
    Series first_;
};

// ---------------------------------------------------------------------------
// One engine stream per measure, each with that measure's chosen outputs.

struct MeasureStream {
    std::vector<std::int32_t> outputs;
    std::vector<std::size_t> cells;  // the cell of each output
    DuostatStream* stream = nullptr;
};

class Streams {
  public:
    explicit Streams(const Options& options) : cells_(options.cells.size()) {
        for (std::size_t c = 0; c < options.cells.size(); ++c) {
            const Cell& cell = options.cells[c];
            if (byMeasure_.size() <= static_cast<std::size_t>(cell.measure)) byMeasure_.resize(cell.measure + 1, -1);
            int& index = byMeasure_[static_cast<std::size_t>(cell.measure)];
            if (index < 0) {
                index = static_cast<int>(streams_.size());
                streams_.emplace_back();
                measures_.push_back(cell.measure);
            }
            streams_[static_cast<std::size_t>(index)].outputs.push_back(OutputKinds()[cell.kind].number);
            streams_[static_cast<std::size_t>(index)].cells.push_back(c);
        }
        for (std::size_t s = 0; s < streams_.size(); ++s) {
            DuostatPlan plan{};
            plan.measure = Measures()[measures_[s]].engine;
            plan.missing = EngineMissing(options.missing);
            plan.period = options.period;
            plan.minPeriods = options.minPeriods > 0 ? options.minPeriods : options.period;
            plan.rules = EngineRules(options.rules);
            plan.mode = options.computing;  // a stream refuses running sums, in the engine's words
            MeasureStream& m = streams_[s];
            DuostatWhere where{};
            const std::int32_t status = DuostatStreamCreate(
                &plan, m.outputs.data(), static_cast<std::int32_t>(m.outputs.size()), &m.stream, &where);
            if (status != DUOSTAT_ENGINE_OK) throw EngineRefusal(status, where);
        }
    }
    ~Streams() {
        for (MeasureStream& m : streams_) DuostatStreamFree(m.stream);
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    std::int64_t Rows() const { return streams_.empty() ? 0 : DuostatStreamRows(streams_[0].stream); }

    // Pushes the row to every stream: values[c] for cell c. False (and
    // nothing taken) for a missing value under raise.
    bool Push(const Row& row, std::vector<double>& values) {
        values.resize(cells_);
        double results[64];
        for (MeasureStream& m : streams_) {
            DuostatWhere where{};
            const std::int32_t status = DuostatStreamPush(m.stream, &row.x, &row.y, 1, results, &where);
            if (status == DUOSTAT_ENGINE_MISSING_VALUE) return false;
            if (status != DUOSTAT_ENGINE_OK) throw EngineRefusal(status, where);
            for (std::size_t j = 0; j < m.cells.size(); ++j) values[m.cells[j]] = results[j];
        }
        return true;
    }

    std::string Save() const {
        std::vector<std::string> snapshots;
        for (const MeasureStream& m : streams_) {
            std::string bytes(static_cast<std::size_t>(DuostatStreamSave(m.stream, nullptr, 0)), '\0');
            DuostatStreamSave(m.stream, &bytes[0], static_cast<std::int64_t>(bytes.size()));
            snapshots.push_back(bytes);
        }
        return PackState(snapshots);
    }

    // Takes the streams of a state file in place of the new ones; false
    // unless it holds as many streams, each of the same measure, outputs
    // and plan, all at the same row.
    bool Load(const std::string& bytes) {
        std::vector<std::string> snapshots;
        if (!UnpackState(bytes, snapshots) || snapshots.size() != streams_.size()) return false;
        std::vector<DuostatStream*> loaded;
        bool same = true;
        for (std::size_t s = 0; s < snapshots.size() && same; ++s) {
            DuostatStream* stream = nullptr;
            const std::string& snapshot = snapshots[s];
            if (DuostatStreamLoad(snapshot.data(), static_cast<std::int64_t>(snapshot.size()), &stream, nullptr) !=
                DUOSTAT_ENGINE_OK) {
                same = false;
                break;
            }
            loaded.push_back(stream);
            same =
                SameSettings(streams_[s].stream, stream) && DuostatStreamRows(stream) == DuostatStreamRows(loaded[0]);
        }
        if (!same) {
            for (DuostatStream* stream : loaded) DuostatStreamFree(stream);
            return false;
        }
        for (std::size_t s = 0; s < streams_.size(); ++s) {
            DuostatStreamFree(streams_[s].stream);
            streams_[s].stream = loaded[s];
        }
        return true;
    }

  private:
    // Whether two streams were made alike: their snapshots agree up to the
    // rows pushed (the magic, version, plan and outputs come first, and a
    // new stream's snapshot ends with its rows, the rows held and the
    // checksum, 24 bytes).
    static bool SameSettings(const DuostatStream* fresh, const DuostatStream* loaded) {
        const std::int64_t length = DuostatStreamSave(fresh, nullptr, 0);
        const std::int64_t settings = length - 24;
        std::string a(static_cast<std::size_t>(length), '\0'), b(static_cast<std::size_t>(length), '\0');
        DuostatStreamSave(fresh, &a[0], length);
        if (DuostatStreamSave(loaded, &b[0], length) < length) return false;
        return a.compare(0, static_cast<std::size_t>(settings), b, 0, static_cast<std::size_t>(settings)) == 0;
    }

    std::size_t cells_;
    std::vector<int> byMeasure_;
    std::vector<int> measures_;
    std::vector<MeasureStream> streams_;
};

std::string ReadWholeFile(const std::string& path, bool& exists) {
    exists = false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT) return std::string();
        throw InputError(path, 0, 0, std::string("cannot read the state: ") + std::strerror(errno));
    }
    exists = true;
    std::string bytes;
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) throw InputError(path, 0, 0, "cannot read the state");
    return bytes;
}

// Writes the state through a temporary renamed over the file, as the
// program's other results are; a signal from here on leaves the old state.
void WriteState(const std::string& path, const Streams& streams) {
    RemoveTemporariesOnSignal();
    Output state(path);
    state.Write(streams.Save());
    state.Close();
    Output* const files[] = {&state};
    Output::Commit(files, 1);
}

void WriteLine(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        throw Failure(EXIT_BAD_INPUT, std::string("cannot write to standard output: ") + std::strerror(errno));
    }
}

void PutUint(std::string& out, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>(static_cast<unsigned char>(value >> (8 * k)));
}

bool GetUint(const std::string& in, std::size_t& at, std::uint64_t& value, int bytes) {
    if (in.size() - at < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int k = 0; k < bytes; ++k) value |= std::uint64_t{static_cast<unsigned char>(in[at + k])} << (8 * k);
    at += static_cast<std::size_t>(bytes);
    return true;
}

constexpr char STATE_MAGIC[] = "DFLW";
constexpr std::uint64_t STATE_VERSION = 1;

}  // namespace

std::string PackState(const std::vector<std::string>& snapshots) {
    std::string out(STATE_MAGIC, 4);
    PutUint(out, STATE_VERSION, 4);
    PutUint(out, snapshots.size(), 4);
    for (const std::string& snapshot : snapshots) {
        PutUint(out, snapshot.size(), 8);
        out += snapshot;
    }
    return out;
}

bool UnpackState(const std::string& bytes, std::vector<std::string>& snapshots) {
    snapshots.clear();
    std::size_t at = 4;
    std::uint64_t version = 0, count = 0;
    if (bytes.compare(0, 4, STATE_MAGIC, 4) != 0 || !GetUint(bytes, at, version, 4) || version != STATE_VERSION ||
        !GetUint(bytes, at, count, 4)) {
        return false;
    }
    for (std::uint64_t s = 0; s < count; ++s) {
        std::uint64_t size = 0;
        if (!GetUint(bytes, at, size, 8) || size > bytes.size() - at) return false;
        snapshots.push_back(bytes.substr(at, static_cast<std::size_t>(size)));
        at += static_cast<std::size_t>(size);
    }
    return at == bytes.size();
}

int Follow(const Options& options) {
    // The state's file is tried before anything is read, as result files
    // are, with the program's handlers that remove its temporary on a stop.
    RemoveTemporariesOnSignal();
    if (!options.statePath.empty()) {
        Output tried(options.statePath);
    }
    Streams streams(options);
    bool resumed = false;
    if (!options.statePath.empty()) {
        const std::string bytes = ReadWholeFile(options.statePath, resumed);
        if (resumed && !streams.Load(bytes)) {
            throw InputError(options.statePath, 0, 0,
                             "not the state of a --follow run with these --measure, --output, --period, "
                             "--min-periods, --missing and --rules");
        }
    }
    Lines lines(options.path);
    Rows rows(options.input, lines.Source());
    CatchStops();

    RollingLayout layout;
    layout.cells = &options.cells;
    layout.period = options.period;
    const bool labelled = !options.input.labelColumn.empty();
    Labels label;
    label.ends.push_back(0);
    if (labelled) layout.labels = &label;
    // The header names the label's column, known at the first row of data.
    bool headerDue = !resumed;
    if (headerDue && !labelled) {
        WriteLine(RollingCsvHeader(layout));
        headerDue = false;
    }
    // A followed file that the state has read before: its rows so far are
    // the state's, and are skipped.
    std::int64_t skip = resumed && lines.Followed() ? streams.Rows() : 0;

    std::string line, text;
    std::vector<double> values;
    Row row{};
    int number = 0;
    try {
        while (lines.Next(line, number)) {
            if (!rows.Take(line, number, row)) continue;
            if (headerDue) {
                const Series& first = rows.First();
                layout.labelName = first.label.name.empty() ? "label" : first.label.name;
                WriteLine(RollingCsvHeader(layout));
                headerDue = false;
            }
            if (skip > 0) {
                --skip;
                continue;
            }
            const std::int64_t at = streams.Rows();
            if (!streams.Push(row, values)) {
                const bool inX = row.x != row.x;
                const Column& column = rows.First().columns[inX ? 0 : 1];
                throw InputError(lines.Source(), row.line, inX ? row.xColumn : row.yColumn,
                                 DescribeColumn(column) + ": a missing value (--missing raise stops at the first)");
            }
            label.text = row.label;
            label.ends[0] = static_cast<std::uint32_t>(row.label.size());
            Block block;
            block.firstRow = labelled ? 0 : at;
            block.rowCount = 1;
            block.values = values.data();
            text.clear();
            AppendRollingLines(layout, block, 0, 1, text);
            WriteLine(text);
        }
    } catch (const Failure&) {
        if (!options.statePath.empty()) WriteState(options.statePath, streams);
        throw;
    }
    if (!options.statePath.empty()) WriteState(options.statePath, streams);
    return 0;
}

}  // namespace duostat_cli
