// Reading the two series from a data text: formats, header rows, column
// choice, exact values, and every kind of bad input with its message.
#include <cstdio>
#include <string>
#include <vector>

#include "data.h"
#include "failure.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using duostat_test::Inf;
using duostat_test::NaN;
using duostat_test::SameBits;

// Leaves any setting not passed at its automatic value; an empty column name means that column was
// not chosen by the caller. As the arguments are positional, a case that sets only the label or
// the decimal has to spell out the ones before it.
InputOptions With(const char* x = "", const char* y = "", HeaderMode header = HeaderMode::Automatic,
                  Delimiter delimiter = Delimiter::Automatic, const char* label = "",
                  Decimal decimal = Decimal::Automatic) {
    InputOptions options;
    options.labelColumn = label;
    options.xColumn = x;
    options.yColumn = y;
    options.header = header;
    options.delimiter = delimiter;
    options.decimal = decimal;
    return options;
}

// Shorthand for the cases that differ from the defaults in the decimal setting alone, the last
// argument of With.
InputOptions Decimals(Decimal decimal) {
    return With("", "", HeaderMode::Automatic, Delimiter::Automatic, "", decimal);
}

// The counterpart of With for more than two series: it switches on many and leaves header,
// delimiter and decimal as InputOptions itself sets them. An empty list asks for every numeric
// column, not for none.
InputOptions Many(std::vector<std::string> columns, const char* against = "", const char* label = "") {
    InputOptions options;
    options.many = true;
    options.columns = std::move(columns);
    options.againstColumn = against;
    options.labelColumn = label;
    return options;
}

// One accepted text and what must come out of it. The cases fill the members by position, so a
// member added or moved here means changing every case in GoodCases.
struct GoodCase {
    const char* name;
    std::string text;
    InputOptions options;
    bool header;
    // Column numbers count from 1 in the file, whatever the order of x and y: With("c", "a") on
    // a,b,c gives 3 and 1.
    int xNumber, yNumber;
    // Empty when the text has no header row, since the columns then have only numbers.
    const char* xName;
    const char* yName;
    // One value for each data row, with NaN where the cell is missing. Both lists must have the
    // same length, because the test walks them with one index bounded by the size of xs.
    std::vector<double> xs, ys;
};

// Built at the first call and kept until the program ends, so the reference stays valid. Two cases
// are easy to misread. Under the header 3,2,1, With("1", "2") picks the names, so x is the third
// column and reads 9, not 7. In the row 2020-01-01,1,,3 the blank third field still counts as
// numeric, so y is column 3 and starts with NaN instead of being column 4.
const std::vector<GoodCase>& GoodCases() {
    static const std::vector<GoodCase> cases = {
        {"csv with a header", "a,b\n1,2\n3,4\n", With(), true, 1, 2, "a", "b", {1, 3}, {2, 4}},
        {"tsv", "a\tb\n0.1\t-0\n", With(), true, 1, 2, "a", "b", {0.1}, {-0.0}},
        {"white space, no header", "  1   2\n\t3 4  \n", With(), false, 1, 2, "", "", {1, 3}, {2, 4}},
        {"byte order mark, CR LF, comments and blank lines",
         "\xEF\xBB\xBFx,y\r\n# a note\r\n\r\n  \r\n1,2\r\n5,6",
         With(),
         true,
         1,
         2,
         "x",
         "y",
         {1, 5},
         {2, 6}},
        {"the first two numeric columns by default",
         "date,x,y\n2020-01-01,1,2\n2020-01-02,3,4\n",
         With(),
         true,
         2,
         3,
         "x",
         "y",
         {1, 3},
         {2, 4}},
        {"columns by name", "a,b,c\n1,2,3\n", With("c", "a"), true, 3, 1, "c", "a", {3}, {1}},
        {"columns by number", "1 2 3\n4 5 6\n", With("3", "01"), false, 3, 1, "", "", {3, 6}, {1, 4}},
        {"a header name that is a number wins over the column of that number",
         "3,2,1\n7,8,9\n",
         With("1", "2", HeaderMode::Present),
         true,
         3,
         2,
         "1",
         "2",
         {9},
         {8}},
        {"only y given: x is the first other numeric column",
         "a,b,c\n1,2,3\n",
         With("", "1"),
         true,
         2,
         1,
         "b",
         "a",
         {2},
         {1}},
        {"quoted fields",
         "\"x, first\",\"y \"\"q\"\"\"\n1,\"2\"\n",
         With(),
         true,
         1,
         2,
         "x, first",
         "y \"q\"",
         {1},
         {2}},
        {"blanks around fields", " x , y \n 1 , 2 \n", With(), true, 1, 2, "x", "y", {1}, {2}},
        {"semicolons, with a decimal comma in a column not read",
         "x;y;note\n1;2;1,5\n3;4;x\n",
         With("", "", HeaderMode::Automatic, Delimiter::Semicolon),
         true,
         1,
         2,
         "x",
         "y",
         {1, 3},
         {2, 4}},
        {"other columns may hold anything, and rows may be shorter",
         "x,y,note\n1,2,ok\n3,4,\n5,6\n",
         With(),
         true,
         1,
         2,
         "x",
         "y",
         {1, 3, 5},
         {2, 4, 6}},
        {"missing values: blank, NA, NaN, N/A, null in any case",
         "x,y\n1,NA\nn/a,2\nNULL,\n,4\nnan,Null\n5,-nan\n",
         With(),
         true,
         1,
         2,
         "x",
         "y",
         {1, NaN, NaN, NaN, NaN, 5},
         {NaN, 2, NaN, 4, NaN, NaN}},
        {"semicolons and a decimal comma, both found by themselves",
         "date;a;b\n2020-01-01;1,5;-2,25\n2020-01-02;3;4,125\n",
         With(),
         true,
         2,
         3,
         "a",
         "b",
         {1.5, 3},
         {-2.25, 4.125}},
        {"semicolons and decimal commas without a header",
         "1,5;2,5\n3,25;4\n",
         With(),
         false,
         1,
         2,
         "",
         "",
         {1.5, 3.25},
         {2.5, 4}},
        {"tabs and a decimal comma", "a\tb\n1,5\t2\n", With(), true, 1, 2, "a", "b", {1.5}, {2}},
        {"semicolons with decimal points", "x;y\n1.5;2\n", With(), true, 1, 2, "x", "y", {1.5}, {2}},
        {"--decimal comma in a file whose first row has none",
         "x;y\n1;2\n3,5;4\n",
         Decimals(Decimal::Comma),
         true,
         1,
         2,
         "x",
         "y",
         {1, 3.5},
         {2, 4}},
        {"a column whose first value is missing is numeric",
         "d,a,b,c\n2020-01-01,1,,3\n2020-01-02,2,5,6\n",
         With(),
         true,
         2,
         3,
         "a",
         "b",
         {1, 2},
         {NaN, 5}},
        {"nan, inf and hexadecimal as strtod reads them",
         "nan,-inf\nInfinity,0x1p-3\n",
         With(),
         false,
         1,
         2,
         "",
         "",
         {NaN, Inf},
         {-Inf, 0.125}},
        {"a label column is not taken as x or y",
         "t,x,y\n1,2,3\n",
         With("", "", HeaderMode::Automatic, Delimiter::Automatic, "t"),
         true,
         2,
         3,
         "x",
         "y",
         {2},
         {3}},
        {"values at the ends of the range, exactly",
         "0.1,2.2250738585072014e-308\n4.9406564584124654e-324,1.7976931348623157e308\n",
         With(),
         false,
         1,
         2,
         "",
         "",
         {0.1, 4.9406564584124654e-324},
         {2.2250738585072014e-308, 1.7976931348623157e308}},
    };
    return cases;
}

// Runs each good case through ParseSeries and compares source, header, column numbers, names and
// then values. Mismatches reported with EXPECT let the remaining checks and cases go on.
TEST(ParseSeries, ReadsTheChosenColumnsExactly) {
    for (const GoodCase& c : GoodCases()) {
        // Adds the name of the case to each failure reported in this pass of the loop; without it
        // a failure would show only the line of the check.
        SCOPED_TRACE(c.name);
        const GoodCase& k = c;
        Series s;
        // Caught here so that one rejected text is reported with its message and the later cases
        // still run.
        try {
            s = ParseSeries(k.text, "data.csv", k.options);
        } catch (const Failure& f) {
            ADD_FAILURE() << "failed: " << f.what();
            // The series was never filled, so the checks below would only add misleading failures.
            continue;
        }
        EXPECT_EQ(s.source, "data.csv");
        EXPECT_EQ(s.header, k.header);
        // ASSERT and not EXPECT, because the lines below index both entries. A wrong count leaves
        // the whole test, later cases included.
        ASSERT_EQ(s.columns.size(), 2u);
        ASSERT_EQ(s.values.size(), 2u);
        EXPECT_EQ(s.columns[0].number, k.xNumber);
        EXPECT_EQ(s.columns[1].number, k.yNumber);
        EXPECT_EQ(s.columns[0].name, k.xName);
        EXPECT_EQ(s.columns[1].name, k.yName);
        // The sizes have to match before the loop, which indexes the parsed and the expected
        // values side by side.
        ASSERT_EQ(s.values[0].size(), k.xs.size());
        ASSERT_EQ(s.values[1].size(), k.ys.size());
        for (std::size_t i = 0; i < k.xs.size(); ++i) {
            // Plain equality would not do: NaN is unequal to itself, so every missing value would
            // fail, and -0.0 equals 0.0, so a lost sign in the tsv case would pass.
            EXPECT_TRUE(SameBits(s.values[0][i], k.xs[i])) << "x[" << i << "]";
            EXPECT_TRUE(SameBits(s.values[1][i], k.ys[i])) << "y[" << i << "]";
        }
    }
}

// One text that must be refused, with the options that make it bad: the same x,y text is good by
// default and bad when the header is declared absent.
struct BadCase {
    const char* name;
    std::string text;
    InputOptions options;
    // The whole message, compared exactly. It usually starts with source, line and character, but
    // leaves out what does not apply: an empty file has no line, and --x 0 is wrong whatever the
    // file holds, so it names no file.
    const char* message;
};

// Lines and characters count from 1, and the character is where the field starts: in 3,abc the bad
// field is at 3. For a row that is too short it is one past the end, so the row 4,5 gives 4. Extra
// fields are placed at the first one too many: 1,5,2 under two names gives 5. A long field is
// quoted up to 40 characters, then cut with three dots.
const std::vector<BadCase>& BadCases() {
    static const std::vector<BadCase> cases = {
        {"an empty file", "", With(), "data.csv: the file is empty"},
        {"only blank lines and comments", "\n# c\n  \n", With(), "data.csv: no rows: only blank lines and comments"},
        {"a header and nothing else", "x,y\n", With(), "data.csv:1: no rows of data after the header"},
        {"a row with too few fields", "x,y\n1,2\n3\n", With(),
         "data.csv:3:2: too few fields: the row has 1, column 2 (\"y\") needs 2"},
        {"a field that is not a number", "x,y\n1,2\n3,abc\n", With(),
         "data.csv:3:3: column 2 (\"y\"): \"abc\" is not a number"},
        {"a number with trailing text", "1 2\n3 4.5kg\n", With(), "data.csv:2:3: column 2: \"4.5kg\" is not a number"},
        {"the line counts blank lines and comments", "x,y\n\n1,2\n# c\n\n2,x\n", With(),
         "data.csv:6:3: column 2 (\"y\"): \"x\" is not a number"},
        {"a row with more fields than the header", "x,y\n1,2\n3,4,5\n", With(),
         "data.csv:3:5: the row has 3 fields, more than the 2 of the header (a decimal comma in a comma-separated "
         "file?)"},
        {"decimal commas in a comma-separated file", "x,y\n1,5,2\n", With(),
         "data.csv:2:5: the row has 3 fields, more than the 2 of the header (a decimal comma in a comma-separated "
         "file?)"},
        {"a row with more fields than the first row", "1;2\n3;4;5\n", With(),
         "data.csv:2:5: the row has 3 fields, more than the 2 of the first row"},
        {"a decimal comma where the point is in use", "x;y\n1.5;2\n3;4,5\n", With(),
         "data.csv:3:3: column 2 (\"y\"): \"4,5\" is not a number with a decimal point (--decimal comma reads a "
         "decimal comma)"},
        {"a decimal point where the comma was found", "x;y\n1,5;2\n3;4.5\n", With(),
         "data.csv:3:3: column 2 (\"y\"): \"4.5\" is not a number with a decimal comma (found in the first row of "
         "data; --decimal point reads a decimal point)"},
        {"a decimal point where the comma was chosen", "x;y\n1;2\n3;4.5\n", Decimals(Decimal::Comma),
         "data.csv:3:3: column 2 (\"y\"): \"4.5\" is not a number with a decimal comma (--decimal comma; --decimal "
         "point reads a decimal point)"},
        {"--decimal point in a file of decimal commas", "a;b\n1,5;2\n",
         With("a", "b", HeaderMode::Automatic, Delimiter::Automatic, "", Decimal::Point),
         "data.csv:2:1: column 1 (\"a\"): \"1,5\" is not a number with a decimal point (--decimal comma reads a "
         "decimal comma)"},
        {"a value beyond the range of a double", "1,2\n1e999,2\n", With(),
         "data.csv:2:1: column 1: \"1e999\" is beyond the range of a double"},
        {"a value that would read as zero", "1,2\n-1e-400,2\n", With(),
         "data.csv:2:1: column 1: \"-1e-400\" is too small for a double (it would read as 0)"},
        {"an unknown column name", "x,y\n1,2\n", With("z"),
         "data.csv:1: no column named \"z\" (--x); the columns are \"x\", \"y\""},
        {"a column name without a header", "1,2\n", With("", "a"),
         "data.csv: no column named \"a\" (--y): there is no header row; give the column's number"},
        {"a column number beyond the header", "x,y\n1,2\n", With("", "5"),
         "data.csv:1: there is no column 5 (--y): the header has 2 columns"},
        {"a column number beyond a row without a header", "1,2,3\n4,5\n", With("3"),
         "data.csv:2:4: too few fields: the row has 2, column 3 needs 3"},
        {"column 0", "1,2\n", With("0"), "--x 0: columns are numbered from 1"},
        {"a name that two columns have", "a,a,b\n1,2,3\n", With("a"),
         "data.csv:1:3: the header names two columns \"a\" (1 and 2); choose --x by number"},
        {"fewer than two numeric columns", "name,x\nfoo,1\n", With(),
         "data.csv:2: the first row of data has fewer than two numeric fields to use; choose the columns with --x and "
         "--y"},
        {"a header forced away", "x,y\n1,2\n", With("", "", HeaderMode::Absent),
         "data.csv:1: the first row of data has fewer than two numeric fields to use; choose the columns with --x and "
         "--y"},
        {"a quote never closed", "\"x,y\n1,2\n", With(),
         "data.csv:1:1: the quote that opens this field is never closed"},
        {"text after a closing quote", "\"x\"z,y\n1,2\n", With(),
         "data.csv:1:4: text after the closing quote of a field"},
        {"a label column beyond a row", "d,x,y\n1,2,3\n4,5\n",
         With("x", "y", HeaderMode::Automatic, Delimiter::Automatic, "d"),
         "data.csv:3:4: too few fields: the row has 2, column 3 (\"y\") needs 3"},
        {"an unknown label column", "d,x,y\n1,2,3\n", With("", "", HeaderMode::Automatic, Delimiter::Automatic, "t"),
         "data.csv:1: no column named \"t\" (--label); the columns are \"d\", \"x\", \"y\""},
        {"a label column that a row lacks", "1,2,3\n4,5\n",
         With("1", "2", HeaderMode::Automatic, Delimiter::Automatic, "3"),
         "data.csv:2:4: too few fields: the row has 2, column 3 needs 3"},
        {"a long bad field is cut short", "1,2\n3,abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\n", With(),
         "data.csv:2:3: column 2: \"abcdefghijklmnopqrstuvwxyzabcdefghijklmn...\" is not a number"},
    };
    return cases;
}

// Passes a case only if ParseSeries throws a Failure with both the right exit status and the exact
// text of the message.
TEST(ParseSeries, RejectsBadInputWithFileLineColumnAndReason) {
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        try {
            ParseSeries(c.text, "data.csv", c.options);
            // Reached only when nothing was thrown, that is, when the bad text was taken as good.
            ADD_FAILURE() << "accepted";
        } catch (const Failure& f) {
            EXPECT_EQ(f.status, EXIT_BAD_INPUT);
            // Made a string so that the characters are compared; two plain char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(f.what()), c.message);
        }
    }
}

// The labels: the text of the label column in every data row, unquoted,
// kept whatever it holds (numbers too), in one buffer.
TEST(ParseSeries, KeepsTheLabelOfEveryRow) {
    // Five data rows, each with a different kind of label: plain text, a quoted comma, nothing,
    // doubled quotes and a number. The line # skipped must not become a row or shift the labels
    // after it.
    const std::string text =
        "when,x,y\n2024-01-02,1,2\n\"Jan 3, 2024\",3,4\n# skipped\n,5,6\n\"say \"\"hi\"\"\",7,8\n17,9,10\n";
    const Series s = ParseSeries(text, "d.csv", With("", "", HeaderMode::Automatic, Delimiter::Automatic, "when"));
    ASSERT_TRUE(s.labelled);
    EXPECT_EQ(s.label.number, 1);
    EXPECT_EQ(s.label.name, "when");
    EXPECT_EQ(s.columns[0].number, 2);
    EXPECT_EQ(s.columns[1].number, 3);
    // Checked before the loop below, which indexes five labels.
    ASSERT_EQ(s.labels.size(), 5u);
    const char* expected[] = {"2024-01-02", "Jan 3, 2024", "", "say \"hi\"", "17"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s.labels[i], expected[i]) << i;
    // The labels stand end to end with no separator, so the text alone cannot tell them apart.
    // Here they end at 10, 21, 21, 29 and 31: the empty third label adds no characters but still
    // counts as a label.
    EXPECT_EQ(s.labels.text, "2024-01-02Jan 3, 2024say \"hi\"17");
    EXPECT_EQ(s.values[0], (std::vector<double>{1, 3, 5, 7, 9}));
    // Without --label nothing of the other columns is kept.
    const Series plain = ParseSeries(text, "d.csv", With("x", "y"));
    // The same text with x and y chosen by name: the column when is still in the file but was not
    // asked for.
    EXPECT_FALSE(plain.labelled);
    EXPECT_EQ(plain.labels.size(), 0u);
    EXPECT_TRUE(plain.labels.text.empty());
}

// Writes the content under the test framework's temporary folder and returns the path for
// ReadSeries. An existing file of that name is overwritten.
std::string WriteTemporary(const std::string& name, const std::string& content) {
    const std::string path = ::testing::TempDir() + name;
    // Binary mode, so that the bytes reach the disk as given; in text mode Windows would turn each
    // LF into CR LF and change the line ends under test.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns a string. The path is returned even so, and the caller's read then fails as
    // well.
    EXPECT_NE(file, nullptr) << path;
    if (!file) return path;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return path;
}

// A file is read in pieces of a megabyte: lines that cross from one piece
// to the next, a line longer than a piece, and CR LF split between pieces
// give what the same text gives from memory, and errors name the right line.
TEST(ReadSeries, ReadsAFileInPiecesAsTheWholeTextReads) {
    std::string text = "\xEF\xBB\xBFlabel,x,y\r\n";
    std::vector<double> xs;
    int rows = 0;
    // More than 3 MiB, so the text spans several pieces. Row lengths vary with the numbers, so the
    // breaks are not tied to one place in a line.
    while (text.size() < 3u * (1u << 20)) {
        // Sums of this kind seldom have a short decimal form, so a digit lost at a break between
        // pieces would show in the value.
        const double x = rows * 0.1 + 1e-7 * (rows % 13);
        xs.push_back(x);
        char line[128];
        // Seventeen significant digits are enough to get the same double back, which is what
        // allows the exact comparison with xs further down.
        std::snprintf(line, sizeof line, "row%d,%.17g,%d\r\n", rows, x, rows % 17);
        text += line;
        // These lines hold no data, so xs gets no entry for them, but they still count as lines of
        // the file.
        if (rows % 1000 == 0) text += "# a comment line\r\n\r\n";
        if (rows == 20000) {
            // A label longer than a piece.
            text += std::string(1500000, 'L') + ",1,2\r\n";
            // Keeps xs in step with the additional row, whose x is 1.
            xs.push_back(1);
        }
        ++rows;
    }
    const InputOptions options = With("x", "y", HeaderMode::Automatic, Delimiter::Automatic, "label");
    const Series fromFile = ReadSeries(WriteTemporary("duostat_pieces.csv", text), options);
    // Parsed under another source name, which is why only values and labels are compared and not
    // the source.
    const Series fromMemory = ParseSeries(text, "memory", options);
    ASSERT_EQ(fromFile.values[0].size(), xs.size());
    // Comparing whole vectors works because no cell here is missing; a NaN would make even
    // identical results unequal.
    EXPECT_EQ(fromFile.values[0], xs);
    EXPECT_EQ(fromFile.values, fromMemory.values);
    EXPECT_EQ(fromFile.labels.text, fromMemory.labels.text);
    EXPECT_EQ(fromFile.labels.ends, fromMemory.labels.ends);
    // Rows 0 to 20000 take the indexes 0 to 20000, so the long label, added right after row 20000,
    // is at 20001.
    EXPECT_EQ(fromFile.labels[20001].size(), 1500000u);
    EXPECT_EQ(fromFile.labels[0], "row0");

    // A bad field near the end: the line number counts every line before it.
    const std::string bad = text + "late,1,oops\n";
    std::size_t lineCount = 0;
    // Each LF adds one, so a CR LF pair counts once. The text ends with a line end, so the bad row
    // is on the line after this count; in late,1,oops the third field starts at character 8.
    for (char c : text) lineCount += c == '\n';
    try {
        ReadSeries(WriteTemporary("duostat_pieces_bad.csv", bad), options);
        ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
        const std::string path = ::testing::TempDir() + "duostat_pieces_bad.csv";
        EXPECT_EQ(std::string(f.what()),
                  path + ":" + std::to_string(lineCount + 1) + ":8: column 3 (\"y\"): \"oops\" is not a number");
    }
}

// A missing file and one that cannot be read as a file (a folder): the
// reason comes from the C library, so only its start is fixed.
TEST(ReadSeries, NamesTheFileItCannotOpenOrRead) {
    // Each entry gives a path and how its message must begin; the alternative is null where only
    // one beginning is possible.
    const struct {
        const char* path;
        const char* start;
        const char* alternative;
    } cases[] = {
        {"no-such-folder/no-such-file.csv", "no-such-folder/no-such-file.csv: cannot open: ", nullptr},
        {".", ".: cannot read: ", ".: cannot open: "},
    };
    for (const auto& c : cases) {
        try {
            ReadSeries(c.path, With());
            ADD_FAILURE() << c.path << " was read";
        } catch (const Failure& f) {
            const std::string message = f.what();
            EXPECT_EQ(f.status, EXIT_BAD_INPUT);
            // With 0 as the position, rfind can match only at the start of the message, which
            // makes it a prefix test. The null check comes first because rfind must not be given a
            // null pointer.
            const bool matches =
                message.rfind(c.start, 0) == 0 || (c.alternative && message.rfind(c.alternative, 0) == 0);
            EXPECT_TRUE(matches) << message;
            // A message longer than its fixed start must carry a reason. The two beginnings
            // allowed for the folder have the same length, so measuring against the first serves
            // both.
            EXPECT_GT(message.size(), std::string(c.start).size()) << "no reason given";
        }
    }
    // A lone dash stands for standard input and gets a readable name in messages; a file path is
    // used as it is.
    EXPECT_EQ(SourceName("-"), "<stdin>");
    EXPECT_EQ(SourceName("a.csv"), "a.csv");
    // An empty file is told apart from one of comments only.
    try {
        ReadSeries(WriteTemporary("duostat_empty.csv", ""), With());
        ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
        EXPECT_EQ(std::string(f.what()), ::testing::TempDir() + "duostat_empty.csv: the file is empty");
    }
}

// Expects the file's column numbers and the first data row in the same order, so a mix-up between
// the columns and their values shows even when the right columns were read.
struct ManyCase {
    const char* name;
    std::string text;
    InputOptions options;
    std::vector<int> numbers;  // of the columns read, in order
    std::vector<double> firstRow;
};

// Many columns: those listed, or every numeric one but the label's; with
// --against that column first and not again.
TEST(ParseSeries, ReadsManyColumns) {
    // The first data row makes a, b and c numeric (columns 2, 3 and 5), while d and note are not.
    // The NA in the second row does not take b out.
    const std::string text = "d,a,b,note,c\n2020-01-01,1,2,x,3\n2020-01-02,4,NA,y,6\n";
    const std::vector<ManyCase> cases = {
        {"every numeric column", text, Many({}), {2, 3, 5}, {1, 2, 3}},
        {"every numeric one but the label's", "a,b,c\n1,2,3\n", Many({}, "", "a"), {2, 3}, {2, 3}},
        {"a list, in its order, by name or number", text, Many({"c", "2", "b"}), {5, 2, 3}, {3, 1, 2}},
        {"against a column: it comes first", text, Many({}, "c"), {5, 2, 3}, {3, 1, 2}},
        {"against a column also listed", text, Many({"a", "c", "b"}, "c"), {5, 2, 3}, {3, 1, 2}},
    };
    for (const ManyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Series s = ParseSeries(c.text, "m.csv", c.options);
        std::vector<int> numbers;
        std::vector<double> first;
        for (std::size_t k = 0; k < s.columns.size(); ++k) {
            numbers.push_back(s.columns[k].number);
            // Values are held by series and then by row, so this is the first data row of series
            // k.
            first.push_back(s.values[k][0]);
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(first, c.firstRow);
    }
    const struct {
        InputOptions options;
        const char* message;
    } bad[] = {
        {Many({"a", "a"}), "--columns: column 2 (\"a\") is given twice"},
        {Many({"a", "e"}),
         "m.csv:1: no column named \"e\" (--columns); the columns are \"d\", \"a\", \"b\", "
         "\"note\", \"c\""},
        {Many({}, "zz"),
         "m.csv:1: no column named \"zz\" (--against); the columns are \"d\", \"a\", \"b\", "
         "\"note\", \"c\""},
        {Many({"note", "a"}), "m.csv:2:16: column 4 (\"note\"): \"x\" is not a number"},
    };
    for (const auto& b : bad) {
        try {
            ParseSeries(text, "m.csv", b.options);
            ADD_FAILURE() << "accepted: " << b.message;
        } catch (const Failure& f) {
            EXPECT_EQ(std::string(f.what()), b.message);
        }
    }
    // Without a list at least two numeric columns are needed here too, but the advice names
    // --columns in place of --x and --y.
    try {
        ParseSeries("d,a\nx,1\n", "m.csv", Many({}));
        ADD_FAILURE() << "one numeric column accepted";
    } catch (const Failure& f) {
        EXPECT_EQ(
            std::string(f.what()),
            "m.csv:2: the first row of data has fewer than two numeric fields to use; choose them with --columns");
    }
}

// Under --missing raise every missing cell is listed where the file has it,
// in the order of the file (line, then character), whatever the order of
// the series.
TEST(ParseSeries, ListsTheMissingCellsInFileOrder) {
    // The series are deliberately in the opposite order to the file: series 0 is b, column 2, and
    // series 1 is a, column 1. A list in series order would therefore differ from one in file
    // order.
    InputOptions options = With("b", "a");
    options.listMissing = true;
    const Series s = ParseSeries("a,b\n1,NA\n,2\n3,4\n , \n", "m.csv", options);
    // Rows count data rows from 0, lines and characters count from 1. Blanks before a missing cell
    // are passed over: in the last line, a blank on each side of the comma, a is placed at 2, on
    // the comma, and b at 4, one past the end. So a, series 1, comes before b, series 0.
    const std::vector<std::vector<int>> expected = {
        // row, series, line, column
        {0, 0, 2, 3},
        {1, 1, 3, 1},
        {3, 1, 5, 2},
        {3, 0, 5, 4},
    };
    ASSERT_EQ(s.missingCells.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MissingCell& m = s.missingCells[i];
        // Gathers the four numbers into one vector, so that a mismatch prints the whole cell and
        // not just the member that differs.
        EXPECT_EQ((std::vector<int>{static_cast<int>(m.row), m.series, m.line, m.column}), expected[i]) << i;
    }
    // Not asked for: none kept.
    EXPECT_TRUE(ParseSeries("a,b\n1,NA\n", "m.csv", With()).missingCells.empty());
}

}  // namespace
