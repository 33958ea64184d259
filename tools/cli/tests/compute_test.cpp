// The program's runs through the engine against windows that the test
// builds itself (reference_windows.h): time order and the host's order,
// short windows, each missing-value policy, blocks of every size and any
// number of threads, many pairs, the matrix and one window.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compute.h"
#include "failure.h"
#include "reference_windows.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using duostat_test::Inf;
using duostat_test::NaN;
using duostat_test::SameBits;
using reference::Policy;

// Every library output of every measure.
std::vector<Cell> AllCells() {
    std::vector<Cell> cells;
    // Cells are listed measure by measure, then by kind. The tests build their expected values by
    // walking this same list, so its order only has to agree between a run and its reference.
    for (int m = 0; m < MeasureCount(); ++m) {
        for (int k = 0; k < KindCount(); ++k) {
            // Bit m of `measures` says whether the kind applies to measure m, so a kind that a
            // measure does not have gives no cell for it.
            if (OutputKinds()[k].library && (OutputKinds()[k].measures & (1u << m))) cells.push_back(Cell{m, k});
        }
    }
    return cells;
}

// Any setting other than Omit and Library becomes Propagate, Raise included. The tests of Raise
// expect an exception and do not come through here.
Policy PolicyOf(Missing missing) {
    return missing == Missing::Omit ? Policy::Omit : missing == Missing::Library ? Policy::Library : Policy::Propagate;
}

// A series with ties, both zeros, an infinity, and missing values where
// `gaps` asks for them.
std::vector<double> Series(std::uint32_t seed, int rows, const std::vector<int>& gaps) {
    // A fixed seed makes both the run and the reference work on the same numbers, and a failure
    // can be repeated.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-6, 6);
    std::vector<double> s(static_cast<std::size_t>(rows));
    // The first term is one of 13 quarters from -1.5 to 1.5, so values repeat often. Quarters are
    // exact in binary. The third, added about once in 13 draws, is not, so sums over it round and
    // a different order of adding can show in the last bits.
    for (double& v : s) v = value(random) / 4.0 + (value(random) == 0 ? 1.0 / 3.0 : 0.0);
    // Shorter series have no index 7 and stay without the negative zero and the infinity.
    if (rows > 7) {
        s[3] = -0.0;
        s[7] = Inf;
    }
    // The gaps are written last, so a gap at row 3 or 7 would replace the special value there.
    // Each index must lie in 0 .. rows - 1, as nothing checks it.
    for (int g : gaps) s[static_cast<std::size_t>(g)] = NaN;
    return s;
}

struct RollCase {
    const char* name;
    // A `minPeriods` of 0 stands for the whole period. The tests hand it to the engine as 0 but
    // translate it to `period` for the reference.
    std::int32_t period, minPeriods;
    Missing missing;
    bool newestFirst;
};

// Each entry runs in both the test of one series pair and the test of many pairs, so a case added
// here must also make sense on their 40 and 300 rows.
const RollCase ROLL_CASES[] = {
    {"time order, full windows only", 8, 0, Missing::Propagate, false},
    {"time order, windows from two rows", 8, 2, Missing::Propagate, false},
    {"time order, omit, short windows", 6, 3, Missing::Omit, false},
    {"time order, the library's rule for NaN", 7, 2, Missing::Library, false},
    {"newest first, short windows at the far end", 8, 2, Missing::Propagate, true},
    {"newest first, omit", 5, 1, Missing::Omit, true},
    {"period 2", 2, 0, Missing::Omit, false},
};

// Collects what a run hands on, checking that the blocks come in order.
struct Collected {
    std::vector<double> values;  // pair-major, rows in order, cells innermost
    std::int64_t blocks = 0;
    // Where the next block has to start. Both are 0 before the first block, so a run must begin at
    // pair 0, row 0.
    std::int64_t nextPair = 0, nextRow = 0;
    // Empty as long as the order holds. A later mismatch overwrites an earlier one.
    std::string problem;

    // `rows` is the number of rows of one pair and `cells` the number of values in each row. The
    // values are copied, so nothing here points into the block once the call returns.
    void Take(const Block& block, std::int64_t rows, std::size_t cells) {
        ++blocks;
        // After a mismatch the expected position is taken from the block that came, not from the
        // one that was due, so a single jump is not reported again for every block behind it.
        if (block.firstPair != nextPair || block.firstRow != nextRow) {
            problem = "block at pair " + std::to_string(block.firstPair) + ", row " + std::to_string(block.firstRow) +
                      "; expected pair " + std::to_string(nextPair) + ", row " + std::to_string(nextRow);
        }
        // A block of one pair with 16 rows and 3 cells holds 1 * 16 * 3 = 48 values.
        const std::size_t count = static_cast<std::size_t>(block.pairCount * block.rowCount) * cells;
        values.insert(values.end(), block.values, block.values + count);
        nextRow = block.firstRow + block.rowCount;
        // Reaching the last row ends the pairs of this block, and the next block must open the
        // following pair at row 0. With two pairs from pair 4 on, that is pair 6.
        if (nextRow == rows) {
            nextRow = 0;
            nextPair = block.firstPair + block.pairCount;
        } else if (block.pairCount != 1) {
            // Values are pair-major, so a block with several pairs can only be appended as it
            // stands when each pair in it is complete.
            problem = "a block of several pairs without all their rows";
        }
    }
};

// Every row of every case, every output: the bits of the export on the
// window built here, whatever the block size and the number of threads.
TEST(Roll, EveryRowIsTheExportOnItsWindowForAnyBlocksAndThreads) {
    // Long enough for blocks of 16 windows' worth of rows, the fewest a
    // block holds, to need several.
    const int rows = 300;
    // Row 12 is missing in both series, 40 and 150 in x alone, 20 and 21 side by side in y alone,
    // and 299 is the last row. Windows thus meet a gap on either side, on both, twice in a row and
    // at the end.
    const std::vector<double> x = Series(1, rows, {12, 40, 150});
    const std::vector<double> y = Series(2, rows, {12, 20, 21, 299});
    const std::vector<Cell> cells = AllCells();
    for (const RollCase& c : ROLL_CASES) {
        SCOPED_TRACE(c.name);
        // Computed once for each case, outside the loops over threads and blocks, because those
        // settings must not change a single bit. The layout is that of `Collected::values`: rows
        // in order, cells innermost.
        std::vector<double> expected;
        for (std::int64_t i = 0; i < rows; ++i) {
            for (const Cell& cell : cells) {
                expected.push_back(reference::Rolling(
                    reference::ExportOf(cell.measure), OutputKinds()[cell.kind].number, x, y, i, c.period,
                    c.minPeriods > 0 ? c.minPeriods : c.period, PolicyOf(c.missing), c.newestFirst));
            }
        }
        for (int threads : {1, 3, 0}) {
            for (std::int64_t blockValues : {std::int64_t{1} << 22, std::int64_t{1}, std::int64_t{300}}) {
                SCOPED_TRACE("threads " + std::to_string(threads) + ", blocks of " + std::to_string(blockValues));
                RunSettings settings;
                settings.period = c.period;
                settings.minPeriods = c.minPeriods;
                settings.missing = c.missing;
                // The reference knows nothing of the rule about windows without spread. Under
                // Rules::Statistic such windows would be NaN in the run and could differ from the
                // export.
                settings.rules = Rules::Library;
                settings.newestFirst = c.newestFirst;
                settings.threads = threads;
                settings.blockValues = blockValues;
                Collected got;
                RollSeries(cells, x.data(), y.data(), rows, settings,
                           [&](const Block& block) { got.Take(block, rows, cells.size()); });
                EXPECT_EQ(got.problem, "");
                // The sizes must agree before the loop below indexes both vectors with the same
                // `v`.
                ASSERT_EQ(got.values.size(), expected.size());
                for (std::size_t v = 0; v < expected.size(); ++v) {
                    // Bits are compared because == would reject a NaN that matches and accept 0.0
                    // for -0.0. The message turns the flat index back into a place: with 3 cells,
                    // value 7 is row 2, cell 1.
                    ASSERT_TRUE(SameBits(got.values[v], expected[v]))
                        << "row " << v / cells.size() << ", " << CellName(cells[v % cells.size()]);
                }
                // Makes sure that the smallest limit really splits the run. Otherwise the
                // comparison would say nothing about the seams between blocks.
                if (blockValues == 1) {
                    EXPECT_GT(got.blocks, 1);
                }
            }
        }
    }
}

// Pearson's running mode: within 1e-12 of library mode on ordinary data,
// NaN where library mode gives NaN, whatever the blocks and threads.
TEST(Roll, RunningModeAgreesWithLibraryMode) {
    const int rows = 400;
    std::mt19937 random(9);
    std::normal_distribution<double> normal;
    std::vector<double> x(rows), y(rows);
    for (int i = 0; i < rows; ++i) {
        x[i] = normal(random);
        // Half of x plus independent noise gives a correlation of about 0.45, well away from 0 and
        // from 1.
        y[i] = 0.5 * x[i] + normal(random);
    }
    // Thirty windows of 30 rows contain this row. Under Propagate they have no value. Under Omit
    // they keep 29 pairs, above the minimum of 10, so the running sums must drop and regain a
    // pair.
    x[100] = NaN;
    std::vector<Cell> cells;
    for (const Cell& cell : AllCells()) {
        if (cell.measure == 0) cells.push_back(cell);
    }
    ASSERT_EQ(cells.size(), 3u);
    for (const Missing missing : {Missing::Propagate, Missing::Omit}) {
        // Made anew for each policy, so that the library run below starts from the default
        // computing mode and not from the running mode set by the previous pass.
        RunSettings settings;
        settings.period = 30;
        settings.minPeriods = 10;
        settings.missing = missing;
        Collected library;
        RollSeries(cells, x.data(), y.data(), rows, settings,
                   [&](const Block& block) { library.Take(block, rows, cells.size()); });
        for (const std::int64_t blockValues : {std::int64_t{1} << 22, std::int64_t{1}}) {
            settings.computing = DUOSTAT_MODE_RUNNING;
            settings.blockValues = blockValues;
            // The two passes change the block limit and the number of threads together, instead of
            // trying all four combinations.
            settings.threads = blockValues == 1 ? 3 : 1;
            Collected running;
            RollSeries(cells, x.data(), y.data(), rows, settings,
                       [&](const Block& block) { running.Take(block, rows, cells.size()); });
            EXPECT_EQ(running.problem, "");
            ASSERT_EQ(running.values.size(), library.values.size());
            int compared = 0;
            for (std::size_t v = 0; v < running.values.size(); ++v) {
                const double a = running.values[v], b = library.values[v];
                // Only NaN differs from itself, so this demands that both modes give NaN in the
                // same places. Those places are then left out of the comparison by tolerance.
                ASSERT_EQ(a != a, b != b) << "row " << v / cells.size();
                if (a != a) continue;
                ++compared;
                // The bound is absolute near zero and relative for large values: 1.5e-12 at 0.5,
                // about 1e-9 at 1000. The t-like outputs that grow without limit need the second
                // part.
                ASSERT_NEAR(a, b, 1e-12 * (1.0 + std::fabs(b))) << "row " << v / cells.size();
            }
            // Without this, a run that gave NaN everywhere in both modes would pass. More than 400
            // of the 1200 values have to be real numbers.
            EXPECT_GT(compared, rows);
        }
    }
}

// Many pairs: each pair's rows are what one pair's run gives, pair after
// pair, with several pairs to a block or one pair's rows over many blocks.
TEST(Roll, ManyPairsOneAfterTheOther) {
    const int rows = 40;
    const std::vector<std::vector<double>> data = {Series(3, rows, {5}), Series(4, rows, {}), Series(5, rows, {30}),
                                                   Series(6, rows, {5, 6})};
    // These point into `data`, which must stay alive and unchanged for as long as the runs use
    // them.
    std::vector<const double*> columns;
    for (const auto& d : data) columns.push_back(d.data());
    // Column 0 is x in several pairs, and the last pair has it as y, so neither the order of the
    // columns nor a fixed role for one of them can be taken for granted.
    const std::vector<std::pair<int, int>> pairs = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {3, 0}};
    const std::vector<Cell> cells = {{0, 0}, {1, 3}, {2, 4}};
    for (const RollCase& c : ROLL_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<double> expected;
        // Pairs are the outermost loop, since the run hands on all rows of one pair before the
        // next.
        for (const auto& pair : pairs) {
            for (std::int64_t i = 0; i < rows; ++i) {
                for (const Cell& cell : cells) {
                    expected.push_back(reference::Rolling(
                        reference::ExportOf(cell.measure), OutputKinds()[cell.kind].number,
                        data[static_cast<std::size_t>(pair.first)], data[static_cast<std::size_t>(pair.second)], i,
                        c.period, c.minPeriods > 0 ? c.minPeriods : c.period, PolicyOf(c.missing), c.newestFirst));
                }
            }
        }
        // One pair has 40 * 3 = 120 values and the whole run 840. The first limit is above the
        // whole run, 300 has room for two whole pairs but not three, and 1 is below a single row.
        for (std::int64_t blockValues : {std::int64_t{1} << 22, std::int64_t{300}, std::int64_t{1}}) {
            for (int threads : {1, 0}) {
                SCOPED_TRACE("blocks of " + std::to_string(blockValues) + ", threads " + std::to_string(threads));
                RunSettings settings;
                settings.period = c.period;
                settings.minPeriods = c.minPeriods;
                settings.missing = c.missing;
                settings.rules = Rules::Library;
                settings.newestFirst = c.newestFirst;
                settings.threads = threads;
                settings.blockValues = blockValues;
                Collected got;
                RollPairs(cells, columns, rows, pairs, settings,
                          [&](const Block& block) { got.Take(block, rows, cells.size()); });
                EXPECT_EQ(got.problem, "");
                ASSERT_EQ(got.values.size(), expected.size());
                for (std::size_t v = 0; v < expected.size(); ++v) {
                    // To read a failure, divide by 120 for the pair and then by 3 for the row:
                    // value 250 is pair 2, row 3, cell 1.
                    ASSERT_TRUE(SameBits(got.values[v], expected[v])) << "value " << v;
                }
            }
        }
    }
}

// The progress of a run grows to its total, whatever the blocks.
TEST(Roll, ProgressReachesTheTotal) {
    const int rows = 50;
    const std::vector<double> x = Series(7, rows, {}), y = Series(8, rows, {});
    RunSettings settings;
    settings.period = 5;
    settings.blockValues = 20;
    // Starting below zero lets a first report of 0 pass as not decreasing.
    std::int64_t last = -1, total = 0;
    bool decreasing = false;
    settings.progress = [&](std::int64_t done, std::int64_t all) {
        // The comparison must come before `last` is overwritten. Once set, the flag stays set, so
        // one step back anywhere in the run is enough to fail.
        decreasing = decreasing || done < last;
        last = done;
        total = all;
    };
    RollSeries({{0, 0}, {2, 0}}, x.data(), y.data(), rows, settings, [](const Block&) {});
    EXPECT_FALSE(decreasing);
    // Rules out a run that only ever reports 0 of 0, which would satisfy the equality below.
    EXPECT_GT(total, 0);
    EXPECT_EQ(last, total);
}

// Under raise the first missing value is reported by its row in the
// series, whichever block meets it.
TEST(Roll, RaiseNamesTheRowOfTheMissingValue) {
    const int rows = 60;
    // Both series have a gap, and the one in x comes first. The report must therefore be row 47 of
    // series 0, which is x, and not row 52 of y.
    const std::vector<double> x = Series(9, rows, {47}), y = Series(10, rows, {52});
    RunSettings settings;
    settings.period = 4;
    settings.missing = Missing::Raise;
    for (std::int64_t blockValues : {std::int64_t{1} << 22, std::int64_t{8}}) {
        settings.blockValues = blockValues;
        try {
            RollSeries({{0, 0}}, x.data(), y.data(), rows, settings, [](const Block&) {});
            // Reached only when the run ends without throwing.
            ADD_FAILURE() << "no missing value reported";
        } catch (const MissingValue& m) {
            EXPECT_EQ(m.row, 47);
            EXPECT_EQ(m.series, 0);
        }
    }
}

// The matrix: each pair of columns whole, the diagonal too; one column
// against the others in their order.
TEST(Matrix, EachPairIsTheWholeOfBothColumns) {
    const int rows = 30;
    // Row 4 is missing in two columns and row 9 in one, so the pairs have 30, 29 or 28 complete
    // rows.
    const std::vector<std::vector<double>> data = {Series(11, rows, {}), Series(12, rows, {4}),
                                                   Series(13, rows, {4, 9})};
    const std::vector<Cell> cells = AllCells();
    for (Missing missing : {Missing::Propagate, Missing::Omit, Missing::Library}) {
        // 28 is exactly the smallest number of complete rows of any pair here, so under Omit it
        // tests that a count equal to the minimum still qualifies. 0 is read as 1 for the
        // reference, as a matrix has no period to fall back on.
        for (std::int32_t minPeriods : {0, 28}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(missing)) + ", min-periods " + std::to_string(minPeriods));
            std::vector<const double*> columns;
            for (int c = 0; c < 3; ++c) columns.push_back(data[static_cast<std::size_t>(c)].data());
            RunSettings settings;
            settings.missing = missing;
            settings.rules = Rules::Library;
            settings.minPeriods = minPeriods;
            const std::vector<std::vector<double>> matrix = MatrixValues(cells, columns, rows, -1, settings);
            // With -1 the result is the full square. With a column number it is that column as x
            // against each of the others.
            const std::vector<std::vector<double>> against = MatrixValues(cells, columns, rows, 1, settings);
            ASSERT_EQ(matrix.size(), cells.size());
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const reference::Export f = reference::ExportOf(cells[c].measure);
                const int output = OutputKinds()[cells[c].kind].number;
                ASSERT_EQ(matrix[c].size(), 9u);
                for (int a = 0; a < 3; ++a) {
                    for (int b = 0; b < 3; ++b) {
                        // Stored by rows, with column a as x and b as y: a = 2, b = 1 is at index
                        // 7. Both orders of a pair are compared with their own reference, so
                        // symmetry is not assumed.
                        EXPECT_TRUE(SameBits(matrix[c][static_cast<std::size_t>(a * 3 + b)],
                                             reference::Whole(f, output, data[static_cast<std::size_t>(a)],
                                                              data[static_cast<std::size_t>(b)], PolicyOf(missing),
                                                              minPeriods > 0 ? minPeriods : 1)))
                            << CellName(cells[c]) << " " << a << "," << b;
                    }
                }
                ASSERT_EQ(against[c].size(), 2u);
                // Column 1 is not paired with itself, so the two results belong to columns 0 and
                // 2.
                for (int j = 0; j < 2; ++j) {
                    EXPECT_TRUE(
                        SameBits(against[c][static_cast<std::size_t>(j)],
                                 reference::Whole(f, output, data[1], data[static_cast<std::size_t>(j == 0 ? 0 : 2)],
                                                  PolicyOf(missing), minPeriods > 0 ? minPeriods : 1)))
                        << CellName(cells[c]) << " against, " << j;
                }
            }
        }
    }
}

// One window: short windows as inside a longer array, fewer than two
// usable pairs an error, missing values by the policy.
TEST(Window, ShortWindowsAndMissingValues) {
    // x is missing at row 1 and y at row 7, so a window can miss either one or avoid both.
    const std::vector<double> x = {0.5, NaN, 2, -1, 3, 3, 0.25, 8};
    const std::vector<double> y = {1, 2, 4, 0, 3, -2, 0.5, NaN};
    const std::vector<Cell> cells = AllCells();
    const struct {
        CallShape shape;
        Missing missing;
    } cases[] = {
        {{2, 3, true, true}, Missing::Propagate},    // rows 2 .. 4: three pairs
        {{0, 4, false, true}, Missing::Propagate},   // x 7 .. 4, y 0 .. 3: a missing x
        {{0, 5, true, true}, Missing::Omit},         // four complete pairs of five
        {{0, -1, true, false}, Missing::Library},    // everything
        {{5, -1, true, true}, Missing::Propagate},   // rows 5 .. 7, y missing at 7
        {{6, 9, false, false}, Missing::Propagate},  // x and y rows 1 .. 0: x missing at 1
    };
    for (const auto& c : cases) {
        const Window w = WindowOf(8, c.shape);
        std::vector<double> xw, yw;
        for (std::int64_t k = 0; k < w.n; ++k) {
            // The k-th pair of the window. Each series runs from its own first row in its own
            // direction, so x and y can be read in opposite order. For the first case, k = 0, 1, 2
            // gives rows 2, 3, 4 of both.
            xw.push_back(x[static_cast<std::size_t>(w.xFirst + (c.shape.xForward ? k : -k))]);
            yw.push_back(y[static_cast<std::size_t>(w.yFirst + (c.shape.yForward ? k : -k))]);
        }
        const std::vector<double> values =
            WindowValues(cells, x.data(), y.data(), 8, c.shape, c.missing, Rules::Library);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The minimum is 2 whatever the number of rows in the window, as one window has no
            // setting for it.
            EXPECT_TRUE(SameBits(
                values[i], reference::UnderPolicy(reference::ExportOf(cells[i].measure),
                                                  OutputKinds()[cells[i].kind].number, xw, yw, PolicyOf(c.missing), 2)))
                << CellName(cells[i]) << " shift " << c.shape.shift;
        }
    }
    // Shift 7 leaves one of the 8 rows. In the second case only row 0 of the first three is
    // complete in `x2` and `y2`, hence 1 of 3.
    const struct {
        CallShape shape;
        Missing missing;
        const char* message;
    } bad[] = {
        {{7, -1, true, true}, Missing::Propagate, "the window holds 1 pair: the measures need at least 2"},
        {{0, 3, true, true},
         Missing::Omit,
         "the window holds 3 pairs, 1 of them complete (--missing omit): the measures need at least 2"},
    };
    for (const auto& b : bad) {
        try {
            const std::vector<double> x2 = {1, NaN, 3, 4}, y2 = {1, 2, NaN, 4};
            // The shift tells the two cases apart: 7 uses the eight rows above, anything else the
            // four rows made here. A new case has to fit this choice.
            WindowValues({{0, 0}}, b.shape.shift == 7 ? x.data() : x2.data(), b.shape.shift == 7 ? y.data() : y2.data(),
                         b.shape.shift == 7 ? 8 : 4, b.shape, b.missing, Rules::Statistic);
            ADD_FAILURE() << "computed: " << b.message;
        } catch (const Failure& f) {
            EXPECT_EQ(f.status, EXIT_BAD_INPUT);
            EXPECT_EQ(std::string(f.what()), b.message);
        }
    }
    try {
        WindowValues({{1, 0}}, x.data(), y.data(), 8, CallShape{0, -1, true, true}, Missing::Raise, Rules::Statistic);
        ADD_FAILURE() << "no missing value reported";
    } catch (const MissingValue& m) {
        // x is missing at row 1, before y at row 7, so x's row is the one expected.
        EXPECT_EQ(m.row, 1);
        EXPECT_EQ(m.series, 0);
    }
}

// The rules: under statistic a window in which x or y takes a single value
// (after omitting missing pairs) has no value, in a rolling run, one window
// and a matrix, and every other window has the export's bits; under
// library every window has them.
TEST(Rules, NoValueWithoutSpreadUnderTheStatistic) {
    const int rows = 12;
    // x is 4 in rows 3 to 7 (a missing value among them), y is 2 in rows 8 to 11.
    const std::vector<double> x = {1, 3, 2, 4, 4, NaN, 4, 4, 5, 9, 6, 8};
    const std::vector<double> y = {5, 1, 4, 2, 6, 3, 7, 0, 2, 2, 2, 2};
    const std::vector<Cell> cells = AllCells();
    // Whether the present values in rows first .. end - 1 are all equal. It looks at one series
    // alone, without dropping rows that the other one misses. That is enough here, because leaving
    // out y at row 5 makes no window of y constant.
    auto single = [](const std::vector<double>& v, std::int64_t first, std::int64_t end) {
        double seen = NaN;
        for (std::int64_t r = first; r < end; ++r) {
            const double e = v[static_cast<std::size_t>(r)];
            if (e != e) continue;
            // `seen` is NaN until the first present value, which fails seen == seen, so that value
            // is stored and not compared.
            if (seen == seen && e != seen) return false;
            seen = e;
        }
        return true;
    };
    for (Rules rules : {Rules::Statistic, Rules::Library}) {
        SCOPED_TRACE(rules == Rules::Statistic ? "statistic" : "library");
        // The missing-value policy and the direction are not set, while the reference is asked for
        // Omit and time order. The test thus also depends on those being the defaults.
        RunSettings settings;
        settings.period = 4;
        settings.minPeriods = 3;  // rows 6 and 7: three complete pairs, all with x = 4
        settings.rules = rules;
        Collected got;
        RollSeries(cells, x.data(), y.data(), rows, settings,
                   [&](const Block& block) { got.Take(block, rows, cells.size()); });
        ASSERT_EQ(got.values.size(), cells.size() * rows);
        int empty = 0;
        // Row 3 is the first with a full window of four, rows i - 3 .. i.
        for (std::int64_t i = 3; i < rows; ++i) {
            const bool none = rules == Rules::Statistic && (single(x, i - 3, i + 1) || single(y, i - 3, i + 1));
            empty += none;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                // The reference does not apply the rule itself, so the expected NaN is put in
                // here.
                const double wanted =
                    none ? NaN
                         : reference::Rolling(reference::ExportOf(cells[c].measure),
                                              OutputKinds()[cells[c].kind].number, x, y, i, 4, 3, Policy::Omit, false);
                EXPECT_TRUE(SameBits(got.values[static_cast<std::size_t>(i) * cells.size() + c], wanted))
                    << "row " << i << ", " << CellName(cells[c]);
            }
        }
        // Rows 6 and 7 (x), 11 (y): the fixture shows the rule.
        EXPECT_EQ(empty, rules == Rules::Statistic ? 3 : 0);

        // One window: rows 3 to 7, x's single value with a missing pair omitted.
        const CallShape shape{3, 5, true, true};
        const std::vector<double> one = WindowValues(cells, x.data(), y.data(), rows, shape, Missing::Omit, rules);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // The end iterators are exclusive: rows 3 to 7, five pairs of which row 5 is dropped.
            const std::vector<double> xw(x.begin() + 3, x.begin() + 8), yw(y.begin() + 3, y.begin() + 8);
            const double wanted =
                rules == Rules::Statistic
                    ? NaN
                    : reference::UnderPolicy(reference::ExportOf(cells[c].measure), OutputKinds()[cells[c].kind].number,
                                             xw, yw, Policy::Omit, 2);
            EXPECT_TRUE(SameBits(one[c], wanted)) << CellName(cells[c]);
        }

        // A matrix with a column of one value: no value against it, and a
        // diagonal of exactly 1 for the columns that vary.
        const std::vector<double> flat(rows, 3.0);
        // The constant column is in the middle, so its row of the matrix is at 3 .. 5, and the
        // diagonal entries of x and y are at 0 and 8.
        const std::vector<const double*> columns = {x.data(), flat.data(), y.data()};
        const std::vector<std::vector<double>> matrix =
            MatrixValues({{0, 0}, {1, 0}, {2, 0}}, columns, rows, -1, settings);
        for (std::size_t c = 0; c < 3; ++c) {
            if (rules == Rules::Statistic) {
                for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameBits(matrix[c][static_cast<std::size_t>(3 + k)], NaN)) << c;
                // Compared exactly, without tolerance, although x has a missing row that is
                // omitted.
                EXPECT_EQ(matrix[c][0], 1.0) << c;
                EXPECT_EQ(matrix[c][8], 1.0) << c;
            } else {
                // Under the library's rule the entry of the constant column with itself is
                // whatever the export returns, and nothing replaces it.
                EXPECT_TRUE(SameBits(matrix[c][4], reference::Whole(reference::ExportOf(static_cast<int>(c)), 0, flat,
                                                                    flat, Policy::Omit, 1)))
                    << c;
            }
        }
    }
}

}  // namespace
