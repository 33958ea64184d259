// Streams against the rolling run of the whole series, to the bit: every
// measure, output and missing-value policy, both rules, several
// min_periods, rows pushed one at a time and in chunks of random sizes
// (empty ones, and ones longer than the stream's buffer), with a copy and
// a snapshot taken mid-stream going on alone; then the stop at a missing
// value under raise, the snapshot's checks of untrusted bytes, and the
// bound on a stream's memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "duostat_engine.h"
#include "engine_reference.h"
#include "stream.h"
#include "test_support.h"

namespace {

using duostat_test::Bits;
using duostat_test::NaN;
using engine_test::Column;
using engine_test::Kind;

// Every output of a measure, in the table's order.
std::vector<int32_t> AllOutputs(int32_t measure) {
    const DuostatTableMeasure& m = DuostatEngineTable()->measures[measure];
    std::vector<int32_t> outputs;
    for (int32_t k = 0; k < m.outputCount; ++k) outputs.push_back(m.outputs[k].number);
    return outputs;
}

// The lists of outputs a stream is made with: all of them, the coefficient
// alone, and (Kendall) the engine's statistics alone, which take another
// form of the sliding totals than the library's outputs alone.
std::vector<std::vector<int32_t>> OutputLists(int32_t measure) {
    std::vector<std::vector<int32_t>> lists = {AllOutputs(measure), {0}};
    if (measure == DUOSTAT_ENGINE_KENDALL) {
        std::vector<int32_t> statistics;
        for (int32_t output : AllOutputs(measure)) {
            if (output > DUOSTAT_KENDALL_LAST_OUTPUT) statistics.push_back(output);
        }
        lists.push_back(statistics);
    }
    return lists;
}

DuostatPlan PlanOf(int32_t measure, int32_t missing, int32_t rules, int32_t period, int32_t minPeriods) {
    DuostatPlan plan = {};
    plan.measure = measure;
    plan.missing = missing;
    plan.rules = rules;
    plan.period = period;
    plan.minPeriods = minPeriods;
    plan.threads = 1;
    return plan;
}

// DuostatRolling over the whole series: output j of row i at [j * n + i].
std::vector<double> Whole(const DuostatPlan& plan, const std::vector<int32_t>& outputs, const std::vector<double>& x,
                          const std::vector<double>& y) {
    std::vector<double> results(outputs.size() * x.size());
    EXPECT_EQ(DuostatRolling(&plan, x.data(), y.data(), static_cast<int64_t>(x.size()), outputs.data(),
                             static_cast<int32_t>(outputs.size()), results.data(), nullptr),
              DUOSTAT_ENGINE_OK);
    return results;
}

// Pushes rows first .. last - 1 in chunks of the given sizes (cycled),
// writing each row's outputs into `into` at the whole run's places.
void PushRows(DuostatStream* stream, const std::vector<double>& x, const std::vector<double>& y, size_t first,
              size_t last, const std::vector<int64_t>& chunks, size_t outputs, std::vector<double>& into) {
    const size_t n = x.size();
    std::vector<double> results;
    for (size_t at = first, c = 0; at < last; ++c) {
        const size_t count = std::min<size_t>(static_cast<size_t>(chunks[c % chunks.size()]), last - at);
        results.assign(outputs * count + 1, 0.0);
        ASSERT_EQ(DuostatStreamPush(stream, x.data() + at, y.data() + at, static_cast<int64_t>(count), results.data(),
                                    nullptr),
                  DUOSTAT_ENGINE_OK);
        for (size_t j = 0; j < outputs; ++j) {
            for (size_t i = 0; i < count; ++i) into[j * n + at + i] = results[j * count + i];
        }
        at += count;
        ASSERT_EQ(DuostatStreamRows(stream), static_cast<int64_t>(at));
    }
}

// The first place where the stream's values are not the run's bits.
::testing::AssertionResult SameAsWhole(const std::vector<double>& got, const std::vector<double>& expected,
                                       size_t rows) {
    for (size_t k = 0; k < got.size(); ++k) {
        if (Bits(got[k]) != Bits(expected[k])) {
            return ::testing::AssertionFailure()
                   << "output " << k / rows << " at row " << k % rows << ": " << duostat_test::Show(got[k])
                   << " against the run's " << duostat_test::Show(expected[k]);
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> Snapshot(const DuostatStream* stream) {
    std::vector<uint8_t> bytes(static_cast<size_t>(DuostatStreamSave(stream, nullptr, 0)));
    EXPECT_EQ(DuostatStreamSave(stream, bytes.data(), static_cast<int64_t>(bytes.size())),
              static_cast<int64_t>(bytes.size()));
    return bytes;
}

struct Pairing {
    Kind x, y;
};

// The series of a case: x and y of two kinds, whose rows reach the
// measures' paths (ties, infinities, NaN entering and leaving, no spread,
// sums that overflow).
const Pairing PAIRINGS[] = {{Kind::Distinct, Kind::Ties},
                            {Kind::Missing, Kind::Infinite},
                            {Kind::Huge, Kind::SignedZeros},
                            {Kind::Constant, Kind::Missing}};

// Every row pushed gets the run's bits, however the rows are cut, and a
// copy and a snapshot taken at a random row each go on alone with them.
TEST(Stream, EveryRowIsTheRollingRunsValue) {
    std::mt19937 random(20261226);
    struct Size {
        int32_t period;
        size_t rows;  // beyond the buffer's room, so that its old rows are dropped
    };
    const Size sizes[] = {{5, 700}, {300, 1500}};
    const int32_t policies[] = {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_LIBRARY,
                                DUOSTAT_MISSING_RAISE};
    for (const engine_test::Measure& m : engine_test::MEASURES) {
        for (const Size& size : sizes) {
            for (int32_t missing : policies) {
                for (int32_t rules : {DUOSTAT_RULES_LIBRARY, DUOSTAT_RULES_STATISTIC}) {
                    for (const Pairing& pairing : PAIRINGS) {
                        std::vector<double> x = Column(random, pairing.x, static_cast<int64_t>(size.rows));
                        std::vector<double> y = Column(random, pairing.y, static_cast<int64_t>(size.rows));
                        if (missing == DUOSTAT_MISSING_RAISE) {
                            for (size_t k = 0; k < size.rows; ++k) {
                                if (x[k] != x[k]) x[k] = 1.5;
                                if (y[k] != y[k]) y[k] = -0.5;
                            }
                        }
                        const int32_t minPeriodsChoices[] = {1, size.period / 2 + 1, size.period};
                        const int32_t minPeriods = minPeriodsChoices[random() % 3];
                        const DuostatPlan plan = PlanOf(m.id, missing, rules, size.period, minPeriods);
                        for (const std::vector<int32_t>& outputs : OutputLists(m.id)) {
                            SCOPED_TRACE(std::string(m.name) + " period " + std::to_string(size.period) + " missing " +
                                         std::to_string(missing) + " rules " + std::to_string(rules) + " min_periods " +
                                         std::to_string(minPeriods) + " kinds " +
                                         std::to_string(static_cast<int>(pairing.x)) + "," +
                                         std::to_string(static_cast<int>(pairing.y)) + " outputs " +
                                         std::to_string(outputs.size()) + " first " + std::to_string(outputs[0]));
                            const std::vector<double> expected = Whole(plan, outputs, x, y);
                            const size_t k = outputs.size();
                            DuostatStream* stream = nullptr;
                            ASSERT_EQ(
                                DuostatStreamCreate(&plan, outputs.data(), static_cast<int32_t>(k), &stream, nullptr),
                                DUOSTAT_ENGINE_OK);

                            // One row at a time.
                            std::vector<double> got(expected.size(), 0.0);
                            PushRows(stream, x, y, 0, size.rows, {1}, k, got);
                            EXPECT_TRUE(SameAsWhole(got, expected, size.rows)) << "one row at a time";

                            // Chunks of random sizes, empty ones and ones longer
                            // than the buffer among them, after a reset; at a
                            // random row a copy and a snapshot are taken, and each
                            // goes on alone from there.
                            ASSERT_EQ(DuostatStreamReset(stream), DUOSTAT_ENGINE_OK);
                            std::vector<int64_t> chunks;
                            for (int c = 0; c < 16; ++c) {
                                const int64_t choices[] = {0,
                                                           1,
                                                           2,
                                                           3,
                                                           static_cast<int64_t>(random() % 97),
                                                           static_cast<int64_t>(random() % (3 * size.period + 600))};
                                chunks.push_back(choices[random() % 6]);
                            }
                            chunks.push_back(1);
                            const size_t middle = random() % size.rows;
                            std::fill(got.begin(), got.end(), 0.0);
                            PushRows(stream, x, y, 0, middle, chunks, k, got);
                            DuostatStream* copy = nullptr;
                            ASSERT_EQ(DuostatStreamCopy(stream, &copy, nullptr), DUOSTAT_ENGINE_OK);
                            const std::vector<uint8_t> bytes = Snapshot(stream);
                            DuostatStream* loaded = nullptr;
                            ASSERT_EQ(
                                DuostatStreamLoad(bytes.data(), static_cast<int64_t>(bytes.size()), &loaded, nullptr),
                                DUOSTAT_ENGINE_OK);
                            EXPECT_EQ(DuostatStreamRows(loaded), static_cast<int64_t>(middle));
                            std::vector<double> fromCopy = got, fromLoaded = got;
                            PushRows(stream, x, y, middle, size.rows, chunks, k, got);
                            EXPECT_TRUE(SameAsWhole(got, expected, size.rows)) << "in chunks";
                            std::reverse(chunks.begin(), chunks.end());
                            PushRows(copy, x, y, middle, size.rows, chunks, k, fromCopy);
                            EXPECT_TRUE(SameAsWhole(fromCopy, expected, size.rows)) << "the copy from " << middle;
                            PushRows(loaded, x, y, middle, size.rows, {1}, k, fromLoaded);
                            EXPECT_TRUE(SameAsWhole(fromLoaded, expected, size.rows)) << "the snapshot from " << middle;
                            DuostatStreamFree(stream);
                            DuostatStreamFree(copy);
                            DuostatStreamFree(loaded);
                        }
                    }
                }
            }
        }
    }
}

// Under raise a row with a NaN stops the push there: the rows before it are
// taken and written, and the stream goes on from them.
TEST(Stream, RaiseStopsAtTheMissingRow) {
    const double x[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double y[] = {2, 1, 4, 3, 6, NaN, 8, 7};
    const double xOnly[] = {1, 2, NaN, 4};
    for (const engine_test::Measure& m : engine_test::MEASURES) {
        const DuostatPlan plan = PlanOf(m.id, DUOSTAT_MISSING_RAISE, DUOSTAT_RULES_STATISTIC, 3, 2);
        const int32_t output = 0;
        DuostatStream* stream = nullptr;
        ASSERT_EQ(DuostatStreamCreate(&plan, &output, 1, &stream, nullptr), DUOSTAT_ENGINE_OK);
        double first[2], results[6];
        ASSERT_EQ(DuostatStreamPush(stream, x, y, 2, first, nullptr), DUOSTAT_ENGINE_OK);
        std::fill(results, results + 6, 42.0);
        DuostatWhere where = {};
        EXPECT_EQ(DuostatStreamPush(stream, x + 2, y + 2, 6, results, &where), DUOSTAT_ENGINE_MISSING_VALUE);
        EXPECT_EQ(where.row, 5);
        EXPECT_EQ(where.column, 1);
        EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_Y);
        EXPECT_EQ(DuostatStreamRows(stream), 5);
        // Rows 2 .. 4 written, the rest untouched; they are the run's values
        // over the rows before the NaN.
        double whole[5];
        ASSERT_EQ(DuostatRolling(&plan, x, y, 5, &output, 1, whole, nullptr), DUOSTAT_ENGINE_OK);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(results[i]), Bits(whole[2 + i])) << i;
        for (int i = 3; i < 6; ++i) EXPECT_EQ(results[i], 42.0);
        // A NaN in x (both series checked, x named first) in the first row.
        EXPECT_EQ(DuostatStreamPush(stream, xOnly + 2, xOnly + 2, 2, results, &where), DUOSTAT_ENGINE_MISSING_VALUE);
        EXPECT_EQ(where.row, 5);
        EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_X);
        EXPECT_EQ(DuostatStreamRows(stream), 5);
        DuostatStreamFree(stream);
    }
}

TEST(Stream, RefusesWhatARollingRunRefusesAHostsOrderAndRunningSums) {
    const int32_t outputs[] = {0, 1};
    DuostatStream* stream = nullptr;
    DuostatWhere where = {};
    DuostatPlan plan = PlanOf(DUOSTAT_ENGINE_PEARSON, DUOSTAT_MISSING_OMIT, DUOSTAT_RULES_STATISTIC, 10, 1);
    plan.newestFirst = 1;
    EXPECT_EQ(DuostatStreamCreate(&plan, outputs, 2, &stream, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_NEWEST_FIRST);
    plan.newestFirst = 0;
    plan.mode = DUOSTAT_MODE_RUNNING;
    EXPECT_EQ(DuostatStreamCreate(&plan, outputs, 2, &stream, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_MODE);
    char text[120];
    DuostatMessage(DUOSTAT_ENGINE_BAD_ARGUMENT, &where, DUOSTAT_NAMING_SNAKE, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "mode running is for rolling runs; a stream computes every window afresh (mode library)");
    plan.mode = DUOSTAT_MODE_LIBRARY;
    plan.period = 1;
    EXPECT_EQ(DuostatStreamCreate(&plan, outputs, 2, &stream, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_PERIOD);
    plan.period = 10;
    const int32_t kendallOnly = DUOSTAT_ENGINE_KENDALL_TIE_P;
    EXPECT_EQ(DuostatStreamCreate(&plan, &kendallOnly, 1, &stream, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_OUTPUT);
    EXPECT_EQ(DuostatStreamCreate(&plan, outputs, 2, nullptr, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_STREAM);
    EXPECT_EQ(stream, nullptr);
    // Threads are the stream's to ignore.
    plan.threads = -1;
    ASSERT_EQ(DuostatStreamCreate(&plan, outputs, 2, &stream, &where), DUOSTAT_ENGINE_OK);
    double results[2];
    EXPECT_EQ(DuostatStreamPush(stream, nullptr, nullptr, 0, nullptr, &where), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(DuostatStreamPush(stream, nullptr, results, 1, results, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_X);
    EXPECT_EQ(DuostatStreamPush(nullptr, results, results, 1, results, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_STREAM);
    EXPECT_EQ(DuostatStreamRows(stream), 0);
    EXPECT_EQ(DuostatStreamRows(nullptr), -1);
    EXPECT_EQ(DuostatStreamSave(nullptr, nullptr, 0), -1);
    EXPECT_EQ(DuostatStreamReset(nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT);
    DuostatStreamFree(stream);
    DuostatStreamFree(nullptr);
}

// A stream of Kendall with every output, 30 rows in, with some NaN: its
// snapshot, whose every byte the checks cover.
std::vector<uint8_t> SampleSnapshot(int32_t missing) {
    const DuostatPlan plan = PlanOf(DUOSTAT_ENGINE_KENDALL, missing, DUOSTAT_RULES_STATISTIC, 12, 3);
    const std::vector<int32_t> outputs = AllOutputs(DUOSTAT_ENGINE_KENDALL);
    DuostatStream* stream = nullptr;
    EXPECT_EQ(DuostatStreamCreate(&plan, outputs.data(), static_cast<int32_t>(outputs.size()), &stream, nullptr),
              DUOSTAT_ENGINE_OK);
    std::vector<double> x(30), y(30), results(30 * outputs.size());
    for (int i = 0; i < 30; ++i) {
        x[i] = (i * 7) % 11;
        y[i] = (i % 9 == 4 && missing != DUOSTAT_MISSING_RAISE) ? NaN : (i * 5) % 13;
    }
    EXPECT_EQ(DuostatStreamPush(stream, x.data(), y.data(), 30, results.data(), nullptr), DUOSTAT_ENGINE_OK);
    std::vector<uint8_t> bytes = Snapshot(stream);
    DuostatStreamFree(stream);
    return bytes;
}

// Stores a checksum over the bytes before it, as a writer that means harm
// would, so that the checks behind the checksum are reached.
void Rehash(std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325u;
    for (size_t k = 0; k + 8 < bytes.size(); ++k) hash = (hash ^ bytes[k]) * 0x100000001B3u;
    for (int k = 0; k < 8; ++k) bytes[bytes.size() - 8 + k] = static_cast<uint8_t>(hash >> (8 * k));
}

::testing::AssertionResult Refused(const std::vector<uint8_t>& bytes, int64_t size) {
    DuostatStream* stream = reinterpret_cast<DuostatStream*>(&stream);
    DuostatWhere where = {};
    const int32_t status = DuostatStreamLoad(bytes.data(), size, &stream, &where);
    if (status == DUOSTAT_ENGINE_BAD_ARGUMENT && where.argument == DUOSTAT_ARGUMENT_STREAM &&
        where.reason == DUOSTAT_REASON_UNKNOWN && stream == reinterpret_cast<DuostatStream*>(&stream)) {
        return ::testing::AssertionSuccess();
    }
    if (status == DUOSTAT_ENGINE_OK) DuostatStreamFree(stream);
    return ::testing::AssertionFailure() << "status " << status << ", argument " << where.argument;
}

// Every prefix, every byte changed, and forged snapshots whose checksum
// holds but whose fields do not: each refused, nothing made.
TEST(StreamSnapshot, RefusesAnythingButAWholeValidSnapshot) {
    const std::vector<uint8_t> good = SampleSnapshot(DUOSTAT_MISSING_OMIT);
    for (int64_t size = 0; size < static_cast<int64_t>(good.size()); ++size) {
        EXPECT_TRUE(Refused(good, size)) << "the first " << size << " bytes";
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_TRUE(Refused(longer, static_cast<int64_t>(longer.size()))) << "a byte too many";
    for (size_t k = 0; k < good.size(); ++k) {
        std::vector<uint8_t> changed = good;
        changed[k] ^= static_cast<uint8_t>(1u << (k % 8));
        EXPECT_TRUE(Refused(changed, static_cast<int64_t>(changed.size()))) << "byte " << k;
    }
    // Fields at their offsets: magic 0, version 4, plan 8 (measure, missing,
    // period, minPeriods, rules, mode), outputCount 32, outputs 36.
    const auto field = [](std::vector<uint8_t> bytes, size_t at, int64_t value, int width) {
        for (int k = 0; k < width; ++k) bytes[at + k] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * k));
        Rehash(bytes);
        return bytes;
    };
    const size_t outputCount = good[32];
    const size_t rowsAt = 36 + 4 * outputCount;
    struct Forged {
        size_t at;
        int64_t value;
        int width;
        const char* what;
    };
    const Forged forged[] = {{4, 2, 4, "another version"},
                             {8, 3, 4, "an unknown measure"},
                             {12, 9, 4, "an unknown policy"},
                             {16, 1, 4, "period 1"},
                             {20, 13, 4, "min_periods beyond the period"},
                             {24, 7, 4, "unknown rules"},
                             {28, DUOSTAT_MODE_RUNNING, 4, "a mode Kendall has not"},
                             {32, 0, 4, "no outputs"},
                             {32, 0x7FFFFFFF, 4, "more outputs than bytes"},
                             {32, -1, 4, "a negative count of outputs"},
                             {36, 5, 4, "an output Kendall has not"},
                             {rowsAt, -1, 8, "negative rows"},
                             {rowsAt, 5, 8, "fewer rows than it holds"},
                             {rowsAt + 8, 10, 8, "fewer rows held than the window needs"},
                             {rowsAt + 8, int64_t{1} << 60, 8, "more rows held than bytes"}};
    for (const Forged& f : forged)
        EXPECT_TRUE(Refused(field(good, f.at, f.value, f.width), static_cast<int64_t>(good.size()))) << f.what;
    // A NaN held by a stream under raise, which takes none.
    std::vector<uint8_t> raised = SampleSnapshot(DUOSTAT_MISSING_RAISE);
    const size_t firstY = rowsAt + 16 + 8 * 11;
    const std::vector<uint8_t> nan = field(raised, firstY, static_cast<int64_t>(Bits(NaN)), 8);
    EXPECT_TRUE(Refused(nan, static_cast<int64_t>(nan.size()))) << "a NaN under raise";
    // The unforged ones load, and Save writes no more than it is given.
    DuostatStream* stream = nullptr;
    ASSERT_EQ(DuostatStreamLoad(raised.data(), static_cast<int64_t>(raised.size()), &stream, nullptr),
              DUOSTAT_ENGINE_OK);
    std::vector<uint8_t> part(raised.size(), 0xAB);
    EXPECT_EQ(DuostatStreamSave(stream, part.data(), 10), static_cast<int64_t>(raised.size()));
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 10, raised.begin()));
    EXPECT_EQ(part[10], 0xAB);
    DuostatStreamFree(stream);
    EXPECT_FALSE(Refused(good, static_cast<int64_t>(good.size())));
    DuostatWhere where = {};
    EXPECT_EQ(DuostatStreamLoad(nullptr, 0, &stream, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.reason, DUOSTAT_REASON_NULL);
    // The words say what was refused and where.
    EXPECT_TRUE(Refused(field(good, 16, 1, 4), static_cast<int64_t>(good.size())));
    DuostatStreamLoad(good.data(), 3, &stream, &where);
    char text[160];
    DuostatMessage(DUOSTAT_ENGINE_BAD_ARGUMENT, &where, DUOSTAT_NAMING_OPTION, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "--state: not a valid snapshot of a stream (from byte 0)");
}

// The rows a stream keeps, whatever it is given: no more than the period
// and its slack, after a long push and after many single rows.
TEST(Stream, MemoryIsBoundedByThePeriod) {
    for (int32_t period : {3, 1000}) {
        const DuostatPlan plan =
            PlanOf(DUOSTAT_ENGINE_SPEARMAN, DUOSTAT_MISSING_OMIT, DUOSTAT_RULES_STATISTIC, period, 1);
        const int32_t output = 0;
        DuostatStream* stream = nullptr;
        ASSERT_EQ(DuostatStreamCreate(&plan, &output, 1, &stream, nullptr), DUOSTAT_ENGINE_OK);
        const size_t bound = static_cast<size_t>(period + std::max<int64_t>(period, duostat_engine::STREAM_MIN_SLACK));
        std::vector<double> x(20000), y(20000), results(20000);
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<double>(i % 17);
            y[i] = static_cast<double>(i % 23);
        }
        ASSERT_EQ(DuostatStreamPush(stream, x.data(), y.data(), 20000, results.data(), nullptr), DUOSTAT_ENGINE_OK);
        EXPECT_LE(stream->x.size(), bound);
        for (size_t i = 0; i < 5000; ++i) {
            ASSERT_EQ(DuostatStreamPush(stream, &x[i], &y[i], 1, &results[i], nullptr), DUOSTAT_ENGINE_OK);
        }
        EXPECT_LE(stream->x.size(), bound);
        EXPECT_LE(stream->scratch.sliding.members.Size(), period);
        DuostatStreamFree(stream);
    }
}

}  // namespace
