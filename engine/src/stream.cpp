// Streams (stream.h): creating, pushing rows, copying, and the snapshot.

#include "stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "checks.h"

namespace duostat_engine {
namespace {

// The run number of every stream's steps: a stream's scratch is its own,
// so the number only tells the driver that it goes on from its window.
constexpr std::uint64_t STREAM_RUN = 1;

// Whether the plan is a stream's: a rolling plan in time order.
std::int32_t CheckStreamPlan(const DuostatPlan* plan, DuostatWhere* where) {
    if (plan == nullptr) return CheckRollingPlan(plan, where);
    DuostatPlan checked = *plan;
    checked.threads = 0;
    const std::int32_t status = CheckRollingPlan(&checked, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    Refusal refusal;
    if (plan->newestFirst != 0) {
        refusal.value = plan->newestFirst;
        return Refuse(where, DUOSTAT_REASON_TOO_LARGE, DUOSTAT_ARGUMENT_NEWEST_FIRST, refusal);
    }
    // Running sums are a rolling run's own mode; a stream computes every
    // window as the library's mode does, and says so rather than give
    // values other than the run's.
    if (plan->mode != DUOSTAT_MODE_LIBRARY) {
        refusal.value = plan->mode;
        refusal.limit = DUOSTAT_MODE_LIBRARY;
        return Refuse(where, DUOSTAT_REASON_TOO_LARGE, DUOSTAT_ARGUMENT_MODE, refusal);
    }
    return DUOSTAT_ENGINE_OK;
}

// The plan a stream keeps: what its steps read, nothing else.
DuostatPlan StreamPlan(const DuostatPlan& plan) {
    DuostatPlan kept = plan;
    kept.newestFirst = 0;
    kept.threads = 1;
    kept.progress = nullptr;
    kept.progressContext = nullptr;
    return kept;
}

// Whether the stream computes Pearson's windows itself (StreamPearson);
// the other measures take the rolling run's steps.
bool OwnPearson(const DuostatPlan& plan) { return plan.measure == DUOSTAT_ENGINE_PEARSON; }

inline bool Missing(double x, double y) { return x != x || y != y; }

// The most rows a stream keeps of its own: the period's and the slack.
std::int64_t RowBound(const DuostatPlan& plan) {
    return plan.period + std::max<std::int64_t>(plan.period, STREAM_MIN_SLACK);
}

// Appends a complete row to Pearson's copy of them, compacting the room or
// growing it (up to `bound`) when it is full.
void KeepComplete(StreamPearson& pearson, double x, double y, std::int64_t row, std::int64_t bound) {
    std::int64_t room = static_cast<std::int64_t>(pearson.x.size());
    if (pearson.end == room) {
        const std::int64_t live = pearson.end - pearson.first;
        const std::size_t from = static_cast<std::size_t>(pearson.first);
        if (from > 0) {
            const std::size_t size = static_cast<std::size_t>(live);
            std::memmove(pearson.x.data(), pearson.x.data() + from, size * sizeof(double));
            std::memmove(pearson.y.data(), pearson.y.data() + from, size * sizeof(double));
            std::memmove(pearson.row.data(), pearson.row.data() + from, size * sizeof(std::int64_t));
        }
        pearson.first = 0;
        pearson.end = live;
        if (live == room) {
            room = std::min(bound, std::max<std::int64_t>(2 * room, 16));
            pearson.x.resize(static_cast<std::size_t>(room));
            pearson.y.resize(static_cast<std::size_t>(room));
            pearson.row.resize(static_cast<std::size_t>(room));
        }
    }
    const std::size_t at = static_cast<std::size_t>(pearson.end++);
    pearson.x[at] = x;
    pearson.y[at] = y;
    pearson.row[at] = row;
}

// Pearson's state for the rows held, as the rows before them left it: the
// held rows are all in the next row's window.
void FormPearson(DuostatStream& stream) {
    StreamPearson& pearson = stream.pearson;
    pearson.missing = 0;
    pearson.first = pearson.end = 0;
    const bool omit = stream.plan.missing == DUOSTAT_MISSING_OMIT;
    for (std::int64_t i = 0; i < stream.held; ++i) {
        const double x = stream.x[static_cast<std::size_t>(i)], y = stream.y[static_cast<std::size_t>(i)];
        if (!omit) {
            pearson.missing += Missing(x, y);
        } else if (!Missing(x, y)) {
            KeepComplete(pearson, x, y, stream.rows - stream.held + i, RowBound(stream.plan));
        }
    }
}

// Empties the stream's rows and state.
void Empty(DuostatStream& stream) {
    stream.rows = 0;
    stream.held = 0;
    stream.scratch.run = 0;
    FormPearson(stream);
}

// Pearson's windows of the buffer's rows begin .. end - 1, the first of them
// the stream's row `rows`: row begin + i written at position i of `job`.
void StepPearson(DuostatStream& stream, const Kernels& kernels, const RollingJob& job, std::int64_t begin,
                 std::int64_t end) {
    StreamPearson& pearson = stream.pearson;
    const std::int64_t period = stream.plan.period;
    const std::int64_t needed = stream.plan.minPeriods < 2 ? 2 : stream.plan.minPeriods;
    const std::int32_t missing = stream.plan.missing;
    const std::int64_t bound = RowBound(stream.plan);
    for (std::int64_t h = begin; h < end; ++h) {
        const std::int64_t row = stream.rows + (h - begin);
        const double x = stream.x[static_cast<std::size_t>(h)], y = stream.y[static_cast<std::size_t>(h)];
        Pairs window = {&stream.x[static_cast<std::size_t>(h)], &stream.y[static_cast<std::size_t>(h)], -1, -1, 0};
        bool none;
        if (missing == DUOSTAT_MISSING_OMIT) {
            if (!Missing(x, y)) KeepComplete(pearson, x, y, row, bound);
            while (pearson.first < pearson.end &&
                   pearson.row[static_cast<std::size_t>(pearson.first)] <= row - period) {
                ++pearson.first;
            }
            window.n = pearson.end - pearson.first;
            if (window.n > 0) {
                window.x = &pearson.x[static_cast<std::size_t>(pearson.end - 1)];
                window.y = &pearson.y[static_cast<std::size_t>(pearson.end - 1)];
            }
            none = window.n < needed;
        } else {
            pearson.missing += Missing(x, y);
            if (h >= period) {
                const std::size_t leaving = static_cast<std::size_t>(h - period);
                pearson.missing -= Missing(stream.x[leaving], stream.y[leaving]);
            }
            window.n = std::min(period, row + 1);
            none = window.n < needed || (missing == DUOSTAT_MISSING_PROPAGATE && pearson.missing > 0);
        }
        PearsonWindow(job, kernels, h - begin, none, window, pearson.significance, stream.scratch);
    }
}

// Makes room for `more` rows after those held: the rows the next steps no
// longer read are dropped (the steps' numbers, which count from the
// buffer's start, move back with them), and the buffer grows, by doubling,
// up to period + slack rows.
void MakeRoom(DuostatStream& stream, std::int64_t more) {
    const std::int64_t period = stream.plan.period;
    std::int64_t room = static_cast<std::int64_t>(stream.x.size());
    if (stream.held + more <= room) return;
    const std::int64_t keep = std::min(stream.held, period);
    const std::int64_t drop = stream.held - keep;
    if (drop > 0) {
        std::memmove(stream.x.data(), stream.x.data() + drop, static_cast<std::size_t>(keep) * sizeof(double));
        std::memmove(stream.y.data(), stream.y.data() + drop, static_cast<std::size_t>(keep) * sizeof(double));
        stream.held = keep;
        RollingScratch& scratch = stream.scratch;
        if (scratch.run == STREAM_RUN) {
            scratch.nextStep -= drop;
            scratch.sliding.firstStep -= drop;
        }
    }
    if (stream.held + more <= room) return;
    room = std::min(RowBound(stream.plan), std::max(stream.held + more, 2 * room));
    stream.x.resize(static_cast<std::size_t>(room));
    stream.y.resize(static_cast<std::size_t>(room));
}

// Rows 0 .. count - 1 of x and y, none to raise, as the stream's next
// rows; output j of row i goes to results[j * stride + i].
void Take(DuostatStream& stream, const double* x, const double* y, std::int64_t count, double* results,
          std::int64_t stride) {
    const std::int64_t slack = std::max<std::int64_t>(stream.plan.period, STREAM_MIN_SLACK);
    const std::int32_t outputCount = static_cast<std::int32_t>(stream.outputs.size());
    const Kernels& kernels = ChosenKernels();
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t piece = std::min(count - done, slack);
        MakeRoom(stream, piece);
        const std::int64_t begin = stream.held, end = begin + piece;
        std::memcpy(stream.x.data() + begin, x + done, static_cast<std::size_t>(piece) * sizeof(double));
        std::memcpy(stream.y.data() + begin, y + done, static_cast<std::size_t>(piece) * sizeof(double));
        // Pearson's windows go to the caller's results directly; the run
        // writes the steps' values at the buffer's rows, copied out after.
        const bool own = OwnPearson(stream.plan);
        const std::int64_t room = static_cast<std::int64_t>(stream.x.size());
        Destination to = {results + done, stride, 1};
        if (!own) {
            const std::size_t cells = static_cast<std::size_t>(room) * stream.outputs.size();
            if (stream.values.size() < cells) stream.values.resize(cells);
            to = {stream.values.data(), room, 1};
        }
        const RollingJob job = {
            &stream.plan, stream.x.data(), stream.y.data(), end, stream.outputs.data(), outputCount, to, STREAM_RUN, 0};
        if (own) {
            StepPearson(stream, kernels, job, begin, end);
        } else {
            RollSteps(job, kernels, begin, end, stream.scratch);
            for (std::int32_t j = 0; j < outputCount; ++j) {
                std::memcpy(results + j * stride + done, stream.values.data() + j * room + begin,
                            static_cast<std::size_t>(piece) * sizeof(double));
            }
        }
        stream.held = end;
        stream.rows += piece;
        done += piece;
    }
}

// A new stream of `plan` (checked) and `outputs`, or null without memory.
DuostatStream* NewStream(const DuostatPlan& plan, const std::int32_t* outputs, std::int32_t outputCount) {
    DuostatStream* stream = new (std::nothrow) DuostatStream;
    if (stream == nullptr) return nullptr;
    stream->plan = StreamPlan(plan);
    stream->outputs.assign(outputs, outputs + outputCount);
    Empty(*stream);
    return stream;
}

// The snapshot's bytes, written through a window of `size` bytes at
// `buffer` (none when null); `length` counts them all.
class Writer {
  public:
    Writer(void* buffer, std::int64_t size)
        : buffer_(static_cast<unsigned char*>(buffer)), size_(buffer == nullptr || size < 0 ? 0 : size) {}
    void Byte(unsigned char b) {
        if (length_ < size_) buffer_[length_] = b;
        ++length_;
        hash_ = (hash_ ^ b) * FNV_PRIME;
    }
    void Bits(std::uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) Byte(static_cast<unsigned char>(v >> (8 * k)));
    }
    void Int32(std::int32_t v) { Bits(static_cast<std::uint32_t>(v), 4); }
    void Int64(std::int64_t v) { Bits(static_cast<std::uint64_t>(v), 8); }
    void Double(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Bits(bits, 8);
    }
    std::uint64_t Hash() const { return hash_; }
    std::int64_t Length() const { return length_; }

    static constexpr std::uint64_t FNV_BASIS = 0xCBF29CE484222325u;
    static constexpr std::uint64_t FNV_PRIME = 0x100000001B3u;

  private:
    unsigned char* buffer_;
    std::int64_t size_;
    std::int64_t length_ = 0;
    std::uint64_t hash_ = FNV_BASIS;
};

// Reads a snapshot's fields in order; every read past the end fails, and
// `at` stays at the start of the first field that could not be read.
class Reader {
  public:
    Reader(const void* bytes, std::int64_t size) : bytes_(static_cast<const unsigned char*>(bytes)), size_(size) {}
    bool Bits(std::uint64_t& v, int bytes) {
        if (size_ - at_ < bytes) return false;
        v = 0;
        for (int k = 0; k < bytes; ++k) v |= std::uint64_t{bytes_[at_ + k]} << (8 * k);
        at_ += bytes;
        return true;
    }
    bool Int32(std::int32_t& v) {
        std::uint64_t bits;
        if (!Bits(bits, 4)) return false;
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        return true;
    }
    bool Int64(std::int64_t& v) {
        std::uint64_t bits;
        if (!Bits(bits, 8)) return false;
        v = static_cast<std::int64_t>(bits);
        return true;
    }
    bool Double(double& v) {
        std::uint64_t bits;
        if (!Bits(bits, 8)) return false;
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    std::int64_t At() const { return at_; }
    std::int64_t Left() const { return size_ - at_; }
    // FNV-1a of the bytes read so far.
    std::uint64_t Hash() const {
        std::uint64_t hash = Writer::FNV_BASIS;
        for (std::int64_t k = 0; k < at_; ++k) hash = (hash ^ bytes_[k]) * Writer::FNV_PRIME;
        return hash;
    }

  private:
    const unsigned char* bytes_;
    std::int64_t size_;
    std::int64_t at_ = 0;
};

// The snapshot refused, from byte `at` on.
std::int32_t RefuseSnapshot(DuostatWhere* where, std::int64_t at) {
    Refusal refusal;
    refusal.value = at;
    return Refuse(where, DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_STREAM, refusal);
}

// The stream of a snapshot, every field checked, or the refusal's status.
std::int32_t ReadSnapshot(Reader& in, DuostatStream** stream, DuostatWhere* where) {
    std::uint64_t magic = 0, version = 0;
    std::uint64_t expected = 0;
    for (int k = 0; k < 4; ++k)
        expected |= std::uint64_t{static_cast<unsigned char>(STREAM_SNAPSHOT_MAGIC[k])} << (8 * k);
    if (!in.Bits(magic, 4) || magic != expected) return RefuseSnapshot(where, 0);
    if (!in.Bits(version, 4) || version != STREAM_SNAPSHOT_VERSION) return RefuseSnapshot(where, 4);
    const std::int64_t planAt = in.At();
    DuostatPlan plan = {};
    std::int32_t outputCount = 0;
    if (!in.Int32(plan.measure) || !in.Int32(plan.missing) || !in.Int32(plan.period) || !in.Int32(plan.minPeriods) ||
        !in.Int32(plan.rules) || !in.Int32(plan.mode) || !in.Int32(outputCount)) {
        return RefuseSnapshot(where, in.At());
    }
    plan.threads = 1;
    if (CheckStreamPlan(&plan, nullptr) != DUOSTAT_ENGINE_OK) return RefuseSnapshot(where, planAt);
    const std::int64_t outputsAt = in.At();
    if (outputCount < 1 || outputCount > in.Left() / 4) return RefuseSnapshot(where, outputsAt - 4);
    std::vector<std::int32_t> outputs(static_cast<std::size_t>(outputCount));
    for (std::int32_t& output : outputs) {
        const std::int64_t at = in.At();
        if (!in.Int32(output) || CheckOutput(plan.measure, output, nullptr) != DUOSTAT_ENGINE_OK) {
            return RefuseSnapshot(where, at);
        }
    }
    const std::int64_t rowsAt = in.At();
    std::int64_t rows = 0, held = 0;
    if (!in.Int64(rows) || rows < 0) return RefuseSnapshot(where, rowsAt);
    if (!in.Int64(held) || held != std::min<std::int64_t>(rows, plan.period - 1) || held > in.Left() / 16) {
        return RefuseSnapshot(where, rowsAt + 8);
    }
    DuostatStream* made = NewStream(plan, outputs.data(), outputCount);
    if (made == nullptr) return DUOSTAT_ENGINE_NO_MEMORY;
    const std::int64_t room = std::max<std::int64_t>(held, 1);
    made->x.resize(static_cast<std::size_t>(room));
    made->y.resize(static_cast<std::size_t>(room));
    const bool raise = plan.missing == DUOSTAT_MISSING_RAISE;
    for (int series = 0; series < 2; ++series) {
        std::vector<double>& values = series == 0 ? made->x : made->y;
        for (std::int64_t i = 0; i < held; ++i) {
            const std::int64_t at = in.At();
            double& v = values[static_cast<std::size_t>(i)];
            // A stream under raise takes no row with a NaN.
            if (!in.Double(v) || (raise && v != v)) {
                delete made;
                return RefuseSnapshot(where, at);
            }
        }
    }
    const std::uint64_t hash = in.Hash();
    const std::int64_t hashAt = in.At();
    std::uint64_t stored = 0;
    if (!in.Bits(stored, 8) || stored != hash || in.Left() != 0) {
        delete made;
        return RefuseSnapshot(where, hashAt);
    }
    made->rows = rows;
    made->held = held;
    FormPearson(*made);
    *stream = made;
    return DUOSTAT_ENGINE_OK;
}

}  // namespace
}  // namespace duostat_engine

using namespace duostat_engine;

extern "C" int32_t DuostatStreamCreate(const DuostatPlan* plan, const int32_t* outputs, int32_t outputCount,
                                       DuostatStream** stream, DuostatWhere* where) {
    int32_t status = CheckStreamPlan(plan, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(outputs, DUOSTAT_ARGUMENT_OUTPUTS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(outputCount, 1, DUOSTAT_ARGUMENT_OUTPUTS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(stream, DUOSTAT_ARGUMENT_STREAM, where);
    for (int32_t j = 0; status == DUOSTAT_ENGINE_OK && j < outputCount; ++j) {
        status = CheckOutput(plan->measure, outputs[j], where, j);
    }
    if (status != DUOSTAT_ENGINE_OK) return status;
    *stream = NewStream(*plan, outputs, outputCount);
    return *stream != nullptr ? DUOSTAT_ENGINE_OK : DUOSTAT_ENGINE_NO_MEMORY;
}

extern "C" int32_t DuostatStreamPush(DuostatStream* stream, const double* x, const double* y, int64_t count,
                                     double* results, DuostatWhere* where) {
    int32_t status = CheckPointer(stream, DUOSTAT_ARGUMENT_STREAM, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(count, 0, DUOSTAT_ARGUMENT_COUNT, where);
    if (status != DUOSTAT_ENGINE_OK || count == 0) return status;
    status = CheckPointer(x, DUOSTAT_ARGUMENT_X, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(y, DUOSTAT_ARGUMENT_Y, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(results, DUOSTAT_ARGUMENT_RESULTS, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    int64_t taken = count;
    if (stream->plan.missing == DUOSTAT_MISSING_RAISE) {
        for (int64_t i = 0; i < count && taken == count; ++i) {
            if (x[i] != x[i] || y[i] != y[i]) taken = i;
        }
    }
    Take(*stream, x, y, taken, results, count);
    if (taken == count) return DUOSTAT_ENGINE_OK;
    const bool inX = x[taken] != x[taken];
    return MissingAt(where, stream->rows, inX ? 0 : 1, inX ? DUOSTAT_ARGUMENT_X : DUOSTAT_ARGUMENT_Y);
}

extern "C" int32_t DuostatStreamReset(DuostatStream* stream) {
    if (stream == nullptr) return Refuse(nullptr, DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_STREAM);
    Empty(*stream);
    return DUOSTAT_ENGINE_OK;
}

extern "C" void DuostatStreamFree(DuostatStream* stream) { delete stream; }

extern "C" int32_t DuostatStreamCopy(const DuostatStream* stream, DuostatStream** copy, DuostatWhere* where) {
    int32_t status = CheckPointer(stream, DUOSTAT_ARGUMENT_STREAM, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(copy, DUOSTAT_ARGUMENT_RESULTS, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    *copy = new (std::nothrow) DuostatStream(*stream);
    return *copy != nullptr ? DUOSTAT_ENGINE_OK : DUOSTAT_ENGINE_NO_MEMORY;
}

extern "C" int64_t DuostatStreamRows(const DuostatStream* stream) { return stream != nullptr ? stream->rows : -1; }

extern "C" int64_t DuostatStreamSave(const DuostatStream* stream, void* buffer, int64_t size) {
    if (stream == nullptr) return -1;
    const DuostatPlan& plan = stream->plan;
    const int64_t held = std::min<int64_t>(stream->rows, plan.period - 1);
    const double* x = stream->x.data() + (stream->held - held);
    const double* y = stream->y.data() + (stream->held - held);
    Writer out(buffer, size);
    for (char c : STREAM_SNAPSHOT_MAGIC) out.Byte(static_cast<unsigned char>(c));
    out.Bits(STREAM_SNAPSHOT_VERSION, 4);
    for (int32_t field : {plan.measure, plan.missing, plan.period, plan.minPeriods, plan.rules, plan.mode,
                          static_cast<int32_t>(stream->outputs.size())}) {
        out.Int32(field);
    }
    for (int32_t output : stream->outputs) out.Int32(output);
    out.Int64(stream->rows);
    out.Int64(held);
    for (int64_t i = 0; i < held; ++i) out.Double(x[i]);
    for (int64_t i = 0; i < held; ++i) out.Double(y[i]);
    out.Bits(out.Hash(), 8);
    return out.Length();
}

extern "C" int32_t DuostatStreamLoad(const void* bytes, int64_t size, DuostatStream** stream, DuostatWhere* where) {
    int32_t status = CheckPointer(bytes, DUOSTAT_ARGUMENT_STREAM, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(stream, DUOSTAT_ARGUMENT_RESULTS, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    if (size < 0) return RefuseSnapshot(where, 0);
    Reader in(bytes, size);
    return ReadSnapshot(in, stream, where);
}
