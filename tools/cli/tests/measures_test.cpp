// The window that one export-like call takes, and the names of measures and
// outputs: the library's, snake_case, any case, the numbers, and the
// engine's own statistics.
#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"
#include "measures.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;

struct WindowCase {
    std::int64_t length, shift, period;
    bool xForward, yForward;
    Window expected;
};

// n = min(period, length - shift) (every pair after shift for a negative
// period); a forward series starts at index shift and counts up, a backward
// one starts at length - 1 - shift and counts down.
TEST(WindowOf, FollowsTheLibrarysMapping) {
    const WindowCase cases[] = {
        {8, 2, 3, true, false, {3, 2, 4, 5, 3}},     {8, 2, 3, false, false, {3, 5, 3, 5, 3}},
        {8, 2, 3, false, true, {3, 5, 3, 2, 4}},     {6, 4, 9, true, true, {2, 4, 5, 4, 5}},
        {6, 5, 9, true, false, {1, 5, 5, 0, 0}},     {5, 0, 5, true, true, {5, 0, 4, 0, 4}},
        {11, 0, -1, true, true, {11, 0, 10, 0, 10}}, {10, 0, 4, false, false, {4, 9, 6, 9, 6}},
        {10, 7, 100, true, true, {3, 7, 9, 7, 9}},   {10, 3, -1, false, true, {7, 6, 0, 3, 9}},
        {4, 9, 2, true, true, {0, 0, 0, 0, 0}},
    };
    for (const WindowCase& c : cases) {
        const Window w = WindowOf(c.length, CallShape{c.shift, c.period, c.xForward, c.yForward});
        const Window& e = c.expected;
        const std::string where =
            std::to_string(c.length) + "/" + std::to_string(c.shift) + "/" + std::to_string(c.period);
        EXPECT_EQ(w.n, e.n) << where;
        if (e.n == 0) continue;
        EXPECT_EQ(w.xFirst, e.xFirst) << where;
        EXPECT_EQ(w.xLast, e.xLast) << where;
        EXPECT_EQ(w.yFirst, e.yFirst) << where;
        EXPECT_EQ(w.yLast, e.yLast) << where;
    }
}

// A pair is complete when neither of its values is missing; opposite
// directions pair other values than one direction does.
TEST(CompletePairs, PairsTheValuesAsTheWindowReadsThem) {
    const double nan = duostat_test::NaN;
    const std::vector<double> x = {nan, 2, 3, 4, 5};
    const std::vector<double> y = {1, 2, 3, nan, nan};
    const struct {
        CallShape shape;
        std::int64_t complete;
    } cases[] = {
        {{0, -1, true, true}, 2},   // (-, 1) (2, 2) (3, 3) (4, -) (5, -)
        {{0, -1, true, false}, 3},  // (-, -) (2, -) (3, 3) (4, 2) (5, 1)
        {{0, -1, false, true}, 3},  // (5, 1) (4, 2) (3, 3) (2, -) (-, -)
        {{1, 2, true, false}, 1},   // (2, -) (3, 3)
        {{1, 3, false, false}, 2},  // (4, -) (3, 3) (2, 2)
        {{5, -1, true, true}, 0},   // no pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompletePairs(x.data(), y.data(), 5, c.shape), c.complete)
            << c.shape.shift << "/" << c.shape.period << "/" << c.shape.xForward << c.shape.yForward;
    }
}

std::vector<std::string> Names(const std::vector<Cell>& cells) {
    std::vector<std::string> names;
    for (const Cell& cell : cells) names.push_back(CellName(cell));
    return names;
}

struct SelectionCase {
    const char* measures;
    const char* outputs;
    std::vector<std::string> cells;
};

TEST(SelectCells, NamesInAnySpellingAndNumbersInTableOrder) {
    const std::vector<SelectionCase> cases = {
        {"pearson", "all", {"Pearson.Coefficient", "Pearson.FisherZ", "Pearson.Significance"}},
        {"spearman", "3", {"Spearman.SquaredRankDiffSum"}},
        {"all", "3", {"Kendall.NormalScore", "Spearman.SquaredRankDiffSum"}},
        {"all", "NormalScore", {"Kendall.NormalScore"}},
        {"all", "5", {"Spearman.SquaredRankDiffZ"}},
        {"kendall,pearson",
         "fisherz,0",
         {"Pearson.Coefficient", "Pearson.FisherZ", "Kendall.Coefficient", "Kendall.FisherZ"}},
        {"PEARSON,Pearson", "SIGNIFICANCE", {"Pearson.Significance"}},
        {"spearman", "ExpectedSquaredRankDiffSum,4", {"Spearman.ExpectedSquaredRankDiffSum"}},
        // snake_case and other spellings of the same names
        {"pearson", "fisher_z,Fisher-Z,FISHER_Z", {"Pearson.FisherZ"}},
        {"spearman",
         "squared_rank_diff_z,expected_squared_rank_diff_sum",
         {"Spearman.ExpectedSquaredRankDiffSum", "Spearman.SquaredRankDiffZ"}},
        {"kendall", "normal_score", {"Kendall.NormalScore"}},
        // the engine's statistics by name and number; "all" is every output, the engine's last
        {"kendall",
         "tie_corrected_z,TieCorrectedSignificance,exact_significance",
         {"Kendall.TieCorrectedZ", "Kendall.TieCorrectedSignificance", "Kendall.ExactSignificance"}},
        {"all",
         "102,0",
         {"Pearson.Coefficient", "Kendall.Coefficient", "Kendall.ExactSignificance", "Spearman.Coefficient"}},
        {"kendall",
         "all",
         {"Kendall.Coefficient", "Kendall.FisherZ", "Kendall.Significance", "Kendall.NormalScore",
          "Kendall.TieCorrectedZ", "Kendall.TieCorrectedSignificance", "Kendall.ExactSignificance", "Kendall.PValue"}},
        {"pearson,kendall", "p_value,significance", {"Pearson.Significance", "Kendall.Significance", "Kendall.PValue"}},
    };
    for (const SelectionCase& c : cases) {
        EXPECT_EQ(Names(SelectCells(c.measures, c.outputs)), c.cells) << c.measures << " / " << c.outputs;
    }
}

TEST(SelectCells, RejectsUnknownNamesWithTheChoices) {
    const struct {
        const char* measures;
        const char* outputs;
        const char* message;
    } cases[] = {
        // Names are the engine's to find, and its words say what is wrong.
        {"pearsn", "all", "unknown --measure 'pearsn'; the measures are pearson, kendall, spearman (or all)"},
        {"pearson,", "all", "unknown --measure ''; the measures are pearson, kendall, spearman (or all)"},
        {"pearson", "NormalScore",
         "pearson has no --output 'NormalScore' (an output of kendall); its outputs are coefficient, fisher_z, "
         "significance"},
        {"pearson", "tie_corrected_z",
         "pearson has no --output 'tie_corrected_z' (an output of kendall); its outputs are coefficient, fisher_z, "
         "significance"},
        {"spearman", "fisher",
         "unknown --output 'fisher'; spearman's outputs are coefficient, fisher_z, significance, "
         "squared_rank_diff_sum, expected_squared_rank_diff_sum, squared_rank_diff_z"},
        // An output that none of the chosen measures has: the words for each.
        {"all", "7",
         "unknown --output '7'; pearson's outputs are coefficient, fisher_z, significance; unknown --output '7'; "
         "kendall's outputs are coefficient, fisher_z, significance, normal_score, tie_corrected_z, "
         "tie_corrected_significance, exact_significance, p_value; unknown --output '7'; spearman's outputs are "
         "coefficient, "
         "fisher_z, significance, squared_rank_diff_sum, expected_squared_rank_diff_sum, squared_rank_diff_z"},
        // A measure named that gets no output: the first item it lacks.
        {"pearson,kendall", "NormalScore,tie_corrected_z",
         "pearson has no --output 'NormalScore' (an output of kendall); its outputs are coefficient, fisher_z, "
         "significance"},
    };
    for (const auto& c : cases) {
        try {
            SelectCells(c.measures, c.outputs);
            ADD_FAILURE() << "accepted: " << c.measures << " / " << c.outputs;
        } catch (const Failure& f) {
            EXPECT_EQ(f.status, EXIT_BAD_INPUT);
            EXPECT_EQ(std::string(f.what()), c.message);
        }
    }
}

}  // namespace
