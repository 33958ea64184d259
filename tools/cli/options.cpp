/*
 * Turns the command line into an Options value, or refuses it with a message that names the option
 * at fault, and writes the usage text. Both jobs are driven by one table of options: each entry
 * holds the names, the modes that take it, its help and a setter that stores its value. Parsing
 * runs the setters in the order of the arguments and notes which options were met. From those it
 * works out the mode, checks which options go together, and then hands the numbers to the engine's
 * checks. The measure and output lists are resolved last, so that the order of options on the
 * command line does not matter to them.
 */
#include "options.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "duostat_engine.h"
#include "failure.h"
#include "numbers.h"

namespace duostat_cli {
namespace {

// ---------------------------------------------------------------------------
// Where each option may stand.

constexpr int MODE_COUNT = 4;  // the members of Mode, in their order
// A Placement with fewer messages than modes would still compile, and the slots left out would be
// null, which means that the mode takes the option. This stops the build when Mode grows, until
// the rows below have been looked at.
static_assert(static_cast<int>(Mode::Matrix) + 1 == MODE_COUNT, "a placement has a message for every mode");

// For each mode, in the order of Mode, the message that refuses an option
// there ("{}" stands for the option as it was given), or null where the
// mode takes it.
struct Placement {
    // Indexed by the Mode converted to int, so the order of the messages in each row below has to
    // follow the enum.
    const char* refusal[MODE_COUNT];
};

constexpr const char* ONE_WINDOW_IN_ROLLING =
    "{} shapes one window; --rolling reads every window backward from the row where it ends "
    "(--newest-first for the host's order)";
constexpr const char* ONE_WINDOW_IN_MATRIX = "{} shapes one window; --matrix takes the whole of each column";
constexpr const char* NOT_ROLLING = "{} is for --rolling: add it";
constexpr const char* NOT_MATRIX = "{} is for --matrix (--rolling writes CSV)";
// Shared by CHART_RANGE, for a run that is not rolling, and by NEEDS_SVG, for a rolling run
// without --svg, so either omission gives the same message.
constexpr const char* NOT_CHARTED = "{} chooses the part of a rolling run that --svg charts: add both";

//                                     Table    Rolling  RollingPairs Matrix
constexpr Placement EVERY_MODE = {{nullptr, nullptr, nullptr, nullptr}};
constexpr Placement ONE_WINDOW = {{nullptr, ONE_WINDOW_IN_ROLLING, ONE_WINDOW_IN_ROLLING, ONE_WINDOW_IN_MATRIX}};
// --period has a meaning in three modes: the length of the one window in a table, and of each
// window in both kinds of rolling run.
constexpr Placement WINDOWS = {{nullptr, nullptr, nullptr, "{}: --matrix takes the whole of each column"}};
constexpr Placement ROLLING_RUNS = {{NOT_ROLLING, nullptr, nullptr, NOT_ROLLING}};
// Only the table refuses --min-periods. A rolling run counts the pairs of a window with it, a
// matrix the rows that a pair of columns needs.
constexpr Placement RUNS_AND_MATRIX = {{"{} is for --rolling and --matrix: add one", nullptr, nullptr, nullptr}};
// This message has no "{}" because it names both options itself. The null for Rolling is not
// reached by these options: either of them turns a rolling run into RollingPairs.
constexpr Placement MANY_COLUMNS = {
    {"--columns and --against choose the columns of --matrix or --rolling: add one", nullptr, nullptr, nullptr}};
constexpr Placement MATRIX_ONLY = {{NOT_MATRIX, NOT_MATRIX, NOT_MATRIX, nullptr}};
// --svg works for a run of two columns and for a matrix, but not for many pairs in one rolling
// run, hence the different messages on its two refusals.
constexpr Placement CHARTS = {{"{} draws a rolling run or a matrix: add --rolling or --matrix", nullptr,
                               "{} draws a rolling run of two columns (--x, --y) or a matrix", nullptr}};
constexpr Placement CHART_RANGE = {{NOT_CHARTED, nullptr, NOT_CHARTED, NOT_CHARTED}};
// The null under Table lets --state without --follow pass this check and reach NEEDS_FOLLOW, whose
// message fits better. --follow itself does not meet that slot, since it makes the run a rolling
// one.
constexpr Placement FOLLOWS = {{nullptr, nullptr, "{} follows two columns (--x, --y)",
                                "{} follows rows as they come; --matrix takes whole columns"}};

// An option that must come with another, and the message when it does not.
struct Requirement {
    // The long name, as in OptionInfo::name. IsGiven compares with that name, so a short form on
    // the command line satisfies it as well.
    const char* option;
    const char* message;  // "{}" stands for the option that needs it
};

// Used by --rolling and --follow, which have no default window length. Checking it here gives a
// message about the absent option before the engine sees a period that nobody set.
constexpr Requirement NEEDS_PERIOD = {"--period", "{} needs --period N, the rows of each window"};
constexpr Requirement NEEDS_SVG = {"--svg", NOT_CHARTED};
constexpr Requirement NEEDS_FOLLOW = {"--follow", "{} keeps the state of --follow: add it"};

// Options of which a command line takes one side or the other, not both.
struct Exclusion {
    // A side with a single option leaves its second slot null, which IsGiven takes as not given.
    const char* one[2];
    const char* other[2];
    // Thrown as it stands, without Fill, so it has to name the options itself.
    const char* message;
};

// Checked from the top, and the first pair that clashes is the one reported. One option from each
// side is enough: --y with --against is refused as much as --x with --columns.
constexpr Exclusion EXCLUSIONS[] = {
    {{"--rolling"}, {"--matrix"}, "--rolling and --matrix: choose one"},
    {{"--x", "--y"},
     {"--columns", "--against"},
     "--x and --y choose two columns, --columns and --against many: choose one way"},
    {{"--last"}, {"--from", "--to"}, "--last with --from or --to: choose one way"},
    {{"--follow"}, {"--out", "--svg"}, "--follow writes each row to standard output as it comes: no --out or --svg"},
    {{"--follow"},
     {"--newest-first", "--window-columns"},
     "--follow reads rows oldest first, one at a time: no --newest-first or --window-columns"},
};

// Options of earlier versions, refused with what became of them.
struct Retired {
    // Compared after a "=value" has been split off, so "--library=FILE" gets this message too.
    // With the value apart, the refusal comes before that value is looked at.
    const char* name;
    const char* message;
};

constexpr Retired RETIRED[] = {
    {"--library",
     "--library: the program no longer loads the library; it computes with the library's code compiled into it"},
    {"--full-windows",
     "--full-windows: no longer needed: a row whose window holds fewer than --min-periods pairs (by default "
     "--period) has an empty field"},
};

// ---------------------------------------------------------------------------
// What the options set.

// The options read so far, and the --measure and --output lists, which are
// read once every option is in.
struct Reading {
    // The setters write here. Giving an option that stores a value a second time replaces the
    // first value, so the last one counts.
    Options options;
    std::string measures = "all";
    std::string outputs = "all";
};

// The value of an option that counts something. Its range is the engine's
// to check (the period, min-periods, threads, shift), but for --last, which
// only the chart uses.
std::int32_t IntegerOption(const std::string& option, const std::string& value) {
    // A negative number passes, since ParseInteger takes a sign: "-3" comes back as -3 and is left
    // to the later checks. "1e3", "1.5" and the empty text are refused here.
    std::int32_t number = 0;
    if (!ParseInteger(value, number)) {
        throw UsageError(option + ": \"" + value + "\" is not an integer (a whole number, at most 2147483647)");
    }
    return number;
}

// --period: a whole number beyond the 32-bit range means the most pairs a
// window can hold, 2147483647, as in every binding of the engine.
std::int32_t PeriodOption(const std::string& option, const std::string& value) {
    // Three outcomes: "20" fits and is returned as it is; "3000000000" does not fit but is all
    // digits, so it becomes 2147483647; "1.5" and "-3000000000" are not plain digits and are
    // refused.
    std::int32_t number = 0;
    if (ParseInteger(value, number)) return number;
    const std::size_t digits = !value.empty() && value[0] == '+' ? 1 : 0;
    // There must be at least one digit after an optional '+', so a lone "+" is not a whole number.
    // A '-' is not skipped, which keeps large negative numbers from turning into the largest
    // period.
    const bool whole = value.size() > digits && value.find_first_not_of("0123456789", digits) == std::string::npos;
    // ParseInteger has already failed on this text, so IntegerOption does not return here: it is
    // called for the error it throws.
    return whole ? std::numeric_limits<std::int32_t>::max() : IntegerOption(option, value);
}

// A value that may not be empty: `what` says what it names.
std::string NonEmpty(const std::string& option, const std::string& value, const char* what) {
    if (value.empty()) throw UsageError(option + " needs " + what);
    return value;
}

// The text is kept as given. Whether it is a header name or a 1-based number is not settled while
// the command line is read.
std::string ColumnOption(const std::string& option, const std::string& value) {
    return NonEmpty(option, value, "a column name or number");
}

// Takes the word or the character itself, in lower case and spelled in full. "space" is a second
// word for whitespace, but a literal blank is not accepted.
Delimiter DelimiterOption(const std::string& value) {
    if (value == "comma" || value == ",") return Delimiter::Comma;
    if (value == "tab" || value == "\t") return Delimiter::Tab;
    if (value == "semicolon" || value == ";") return Delimiter::Semicolon;
    if (value == "whitespace" || value == "space") return Delimiter::Whitespace;
    throw UsageError("--delimiter: \"" + value + "\" is not one of comma, tab, semicolon, whitespace");
}

// Matches exactly, like DelimiterOption. The two are independent here: "--delimiter comma
// --decimal comma" passes both functions.
Decimal DecimalOption(const std::string& value) {
    if (value == "point" || value == ".") return Decimal::Point;
    if (value == "comma" || value == ",") return Decimal::Comma;
    throw UsageError("--decimal: \"" + value + "\" is not one of point, comma");
}

// This is the way of computing that --mode names (library or running), not the Mode of the
// program, which follows from other options. The engine owns the names, so a new one needs no
// change here.
std::int32_t ModeOption(const std::string& value) {
    std::int32_t mode = 0;
    DuostatWhere where{};
    const std::int32_t status = DuostatFindMode(value.c_str(), &mode, &where);
    // The refusal carries the engine's status and position along with the text that was given, so
    // the message can quote what the user wrote.
    if (status != DUOSTAT_ENGINE_OK) throw EngineRefusal(status, where, value.c_str());
    return mode;
}

// The engine recognizes the name and returns its own number for the policy, which MissingOf turns
// into the program's enum.
Missing MissingOption(const std::string& value) {
    std::int32_t policy = 0;
    DuostatWhere where{};
    const std::int32_t status = DuostatFindMissing(value.c_str(), &policy, &where);
    if (status != DUOSTAT_ENGINE_OK) throw EngineRefusal(status, where, value.c_str());
    return MissingOf(policy);
}

// Works as MissingOption does: the engine looks up the name and RulesOf converts the number it
// returns.
Rules RulesOption(const std::string& value) {
    std::int32_t rules = 0;
    DuostatWhere where{};
    const std::int32_t status = DuostatFindRules(value.c_str(), &rules, &where);
    if (status != DUOSTAT_ENGINE_OK) throw EngineRefusal(status, where, value.c_str());
    return RulesOf(rules);
}

// A comma-separated list of column names or numbers.
std::vector<std::string> ColumnList(const std::string& value) {
    // Names keep their order and duplicates are not removed. Spaces around a comma stay part of
    // the name: "a, b" gives "a" and " b".
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        // Without a further comma the rest of the text is the last name. For "a,b" the first turn
        // takes "a" and sets start to 2, the second finds no comma and takes "b".
        const std::size_t comma = value.find(',', start);
        const std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Catches ",a", "a,,b", "a," and the empty value. After a trailing comma, start equals the
        // size of the text, for which substr gives an empty string rather than throwing.
        if (name.empty()) throw UsageError("--columns: an empty column name in \"" + value + "\"");
        names.push_back(name);
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

// ---------------------------------------------------------------------------
// The options.

// The parts of the usage text, in its order.
enum class Section { Input, Computed, OneWindow, Rolling, Matrix, Running };

using Setter = void (*)(Reading& reading, const std::string& option, const std::string& value);

// One row of the table that serves both the parser and the usage text. An option added to the
// table is therefore parsed, checked against the mode and listed without further code, as long as
// its section has a heading in SECTIONS.
struct OptionInfo {
    const char* name;       // "--jobs"
    const char* shortName;  // "-j", or null; it takes a value attached ("-j4") as well as apart
    // This also steers the parser: when it is not null, the option takes the text after '=' or the
    // next argument; when it is null, "--name=value" is refused.
    const char* argument;   // what the usage calls its value ("N"), or null: it takes none
    // Must not be null, because CheckPlacements follows it for each option given. An option
    // without limits points to EVERY_MODE.
    const Placement* placement;
    Section section;
    // The usage's text; null: listed on one line with the option before it,
    // whose text serves both.
    const char* help;
    // Stores the value (`option` is the name as given, for messages); null
    // for an option whose presence alone counts (it chooses the mode).
    Setter set;
    // Null by default, so that rows without a requirement can end at their setter. It names one
    // other option at most.
    const Requirement* needs = nullptr;
};

// Every option, in the order in which the usage lists them.
const OptionInfo OPTIONS[] = {
    {"--x", nullptr, "COL", &EVERY_MODE, Section::Input,
     "the two columns, by header name or 1-based number (default: the first two columns whose fields in the first "
     "row of data are numbers or missing)",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.input.xColumn = ColumnOption(option, value);
     }},
    {"--y", nullptr, "COL", &EVERY_MODE, Section::Input, nullptr,
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.input.yColumn = ColumnOption(option, value);
     }},
    {"--columns", nullptr, "A,B,...", &MANY_COLUMNS, Section::Input,
     "with --matrix or --rolling: many columns (default for --matrix: every column numeric in the first row of "
     "data, but the label's)",
     [](Reading& r, const std::string&, const std::string& value) { r.options.input.columns = ColumnList(value); }},
    {"--against", nullptr, "COL", &MANY_COLUMNS, Section::Input,
     "with --matrix or --rolling: that column against each of the others, not every pair",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.input.againstColumn = ColumnOption(option, value);
     }},
    {"--header", nullptr, nullptr, &EVERY_MODE, Section::Input,
     "whether the first row names the columns (default: it does when none of its fields is a number)",
     [](Reading& r, const std::string&, const std::string&) { r.options.input.header = HeaderMode::Present; }},
    {"--no-header", nullptr, nullptr, &EVERY_MODE, Section::Input, nullptr,
     [](Reading& r, const std::string&, const std::string&) { r.options.input.header = HeaderMode::Absent; }},
    {"--delimiter", nullptr, "D", &EVERY_MODE, Section::Input,
     "comma, tab, semicolon or whitespace (default from the first row: a tab; else a semicolon when every comma "
     "stands between two digits; else a comma; else a semicolon; else white space)",
     [](Reading& r, const std::string&, const std::string& value) {
         r.options.input.delimiter = DelimiterOption(value);
     }},
    {"--decimal", nullptr, "D", &EVERY_MODE, Section::Input,
     "point or comma (default: comma in a file that is not comma-separated whose first row of data has numbers "
     "with a decimal comma, as spreadsheets write them in much of Europe; else point)",
     [](Reading& r, const std::string&, const std::string& value) { r.options.input.decimal = DecimalOption(value); }},
    {"--missing", nullptr, "P", &EVERY_MODE, Section::Input, "omit (default), propagate, raise or library (see above)",
     [](Reading& r, const std::string&, const std::string& value) { r.options.missing = MissingOption(value); }},
    {"--label", nullptr, "COL", &ROLLING_RUNS, Section::Input,
     "with --rolling: the column (a date or time) that names each row: the CSV's first column and the chart's "
     "ticks",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.input.labelColumn = ColumnOption(option, value);
     }},

    {"--measure", nullptr, "M", &EVERY_MODE, Section::Computed,
     "{measures} or all (default), or a comma-separated list",
     [](Reading& r, const std::string&, const std::string& value) { r.measures = value; }},
    {"--output", nullptr, "O", &EVERY_MODE, Section::Computed,
     "a comma-separated list of outputs by name (the library's spelling, FisherZ, or snake_case, fisher_z, in any "
     "case) or number, or all (default: every output of each measure, the library's and then the engine's). "
     "{outputs}. Kendall's Significance is the normal score's p with no tie correction; TieCorrectedSignificance "
     "is tau-b's p with the variance of S corrected for ties, as scipy and R give it; ExactSignificance the exact "
     "permutation p for fewer than 50 pairs without ties, else empty; PValue the p-value to read: the exact one "
     "where there is one, else the tie-corrected one",
     [](Reading& r, const std::string&, const std::string& value) { r.outputs = value; }},
    {"--rules", nullptr, "R", &EVERY_MODE, Section::Computed,
     "statistic (default: a window in which x or y takes a single value gives an empty field, nan in tables; "
     "Pearson's values do not change when a column is multiplied by a power of two, nor overflow; a matrix's "
     "diagonal is that of r = 1 for a column that varies) or library (the exports' own values, bit for bit)",
     [](Reading& r, const std::string&, const std::string& value) { r.options.rules = RulesOption(value); }},

    {"--shift", nullptr, "N", &ONE_WINDOW, Section::OneWindow, "rows skipped at each series' reference end (default 0)",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.shape.shift = IntegerOption(option, value);
     }},
    {"--period", nullptr, "N", &WINDOWS, Section::OneWindow,
     "rows per window, at least 2: the one window's (default: every row after the shift), or with --rolling "
     "each window's (no default)",
     [](Reading& r, const std::string& option, const std::string& value) {
         // Kept apart from shape.period, since the mode is not known yet. ParseCommandLine copies
         // it into the shape if the run turns out to be a table.
         r.options.period = PeriodOption(option, value);
     }},
    {"--x-backward", nullptr, nullptr, &ONE_WINDOW, Section::OneWindow,
     "read that series' window upward from its last row",
     [](Reading& r, const std::string&, const std::string&) { r.options.shape.xForward = false; }},
    {"--y-backward", nullptr, nullptr, &ONE_WINDOW, Section::OneWindow, nullptr,
     [](Reading& r, const std::string&, const std::string&) { r.options.shape.yForward = false; }},

    {"--rolling", nullptr, nullptr, &EVERY_MODE, Section::Rolling,
     "a CSV with a row per data row: its label (--label) or row number, then one column per chosen output "
     "(\"Pearson.Coefficient\", ...); with --columns or --against, every pair of the columns (or the one against "
     "each of the others) as a long CSV, one pair after the other, each row of it the label or row number, the x "
     "column, the y column and the values",
     nullptr, &NEEDS_PERIOD},
    {"--min-periods", nullptr, "N", &RUNS_AND_MATRIX, Section::Rolling,
     "the usable pairs a window needs, 1 to --period (default: --period; for --matrix the rows a pair needs, "
     "default 1)",
     [](Reading& r, const std::string& option, const std::string& value) {
         // Stored as given. The check against the period has to wait until all options are in,
         // because --period may come later on the command line.
         r.options.minPeriods = IntegerOption(option, value);
     }},
    {"--newest-first", nullptr, nullptr, &ROLLING_RUNS, Section::Rolling, "the host's order (see above)",
     [](Reading& r, const std::string&, const std::string&) { r.options.newestFirst = true; }},
    {"--mode", nullptr, "MODE", &ROLLING_RUNS, Section::Rolling,
     "library (default: every window computed afresh, the library's bits) or running (Pearson alone: exact "
     "running sums, r within one ulp of the window's exact value, the same cost at any --period)",
     [](Reading& r, const std::string&, const std::string& value) { r.options.computing = ModeOption(value); }},
    {"--window-columns", nullptr, nullptr, &ROLLING_RUNS, Section::Rolling,
     "also each window's shift (the export's argument), n (rows in the window) and first and last row",
     [](Reading& r, const std::string&, const std::string&) { r.options.windowColumns = true; }},
    {"--svg", nullptr, "FILE", &CHARTS, Section::Rolling,
     "with two columns: a chart of each chosen output, time running left to right, the labels as ticks; long "
     "runs as a band of each pixel column's least and greatest value with a line through it; the scale set by "
     "the bulk of the values (points beyond it are clipped and marked); rows with short windows on a shaded "
     "ground. With --matrix: a heatmap of each chosen output with a legend",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.svgPath = NonEmpty(option, value, "a file name");
     }},
    {"--from", nullptr, "A", &CHART_RANGE, Section::Rolling,
     "chart the rows from A to B, each a label (the first row whose label is or starts with it; --to the last) "
     "or a row number",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.from = NonEmpty(option, value, "a label or a row number");
     },
     &NEEDS_SVG},
    {"--to", nullptr, "B", &CHART_RANGE, Section::Rolling, nullptr,
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.to = NonEmpty(option, value, "a label or a row number");
     },
     &NEEDS_SVG},
    {"--last", nullptr, "N", &CHART_RANGE, Section::Rolling, "chart the last N rows",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.last = IntegerOption(option, value);
         // The engine's checks in ParseCommandLine are not given this number, so its lower bound
         // is tested here: 0 and negative numbers are refused, 1 is the least accepted.
         if (r.options.last < 1) throw UsageError(option + ": " + value + " is too small: it counts the rows charted");
     },
     &NEEDS_SVG},

    {"--follow", nullptr, nullptr, &FOLLOWS, Section::Rolling,
     "a rolling run over rows as they come: from standard input until its end, or from FILE as it grows (as tail "
     "-f follows it) until SIGINT, SIGTERM or SIGHUP; each row's line of --rolling's CSV is written and flushed "
     "once the row is complete",
     [](Reading& r, const std::string&, const std::string&) { r.options.follow = true; }, &NEEDS_PERIOD},
    {"--state", nullptr, "FILE", &FOLLOWS, Section::Rolling,
     "with --follow: the run's state, read on start when FILE exists (a followed file skips the rows it has "
     "counted) and written on exit, whole or not at all",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.statePath = NonEmpty(option, value, "a file name");
     },
     &NEEDS_FOLLOW},

    {"--matrix", nullptr, nullptr, &EVERY_MODE, Section::Matrix,
     "the matrix of each chosen output over the columns (--columns; default every numeric one), each pair of "
     "columns taken whole (with --missing omit the rows complete in both); a table",
     nullptr},
    {"--csv", nullptr, nullptr, &MATRIX_ONLY, Section::Matrix, "a CSV instead of the table",
     [](Reading& r, const std::string&, const std::string&) { r.options.csv = true; }},

    {"--out", "-o", "FILE", &EVERY_MODE, Section::Running, "write the table or CSV to FILE, not standard output",
     [](Reading& r, const std::string& option, const std::string& value) {
         r.options.outputPath = NonEmpty(option, value, "a file name");
     }},
    {"--jobs", "-j", "N", &EVERY_MODE, Section::Running,
     "compute on N threads (default, and 0: the processors this process may run on, by its affinity and CPU "
     "quota, at most DUOSTAT_THREADS); the output is the same for every N. On a terminal a long run shows its progress "
     "on standard error.",
     [](Reading& r, const std::string& option, const std::string& value) {
         // 0 is let through, since it stands for the default number of threads.
         r.options.jobs = IntegerOption(option, value);
     }},
    {"--version", nullptr, nullptr, &EVERY_MODE, Section::Running, "the program's version",
     [](Reading& r, const std::string&, const std::string&) { r.options.version = true; }},
    {"--help", "-h", nullptr, &EVERY_MODE, Section::Running, "this text",
     [](Reading& r, const std::string&, const std::string&) { r.options.help = true; }},
};

// The name has to match in full, in its long or short form: "--col" does not find --columns. The
// pointer leads into the static table, so it can be kept.
const OptionInfo* FindOption(const std::string& name) {
    for (const OptionInfo& option : OPTIONS) {
        if (name == option.name || (option.shortName && name == option.shortName)) return &option;
    }
    // Null means unknown. The caller words the error, except for an attached short form, where
    // null just leaves the argument whole.
    return nullptr;
}

// An option met on the command line, by the name it was given.
struct Given {
    const OptionInfo* option;
    // The spelling used on the command line, without any value, so that messages speak of "-j" to
    // someone who wrote "-j4".
    std::string name;
};

bool IsGiven(const std::vector<Given>& given, const char* name) {
    if (!name) return false;
    for (const Given& g : given) {
        // Compares the table's long name, not the spelling used, so "-o FILE" counts as "--out".
        // The conversion to std::string makes this a comparison of the characters and not of two
        // pointers.
        if (g.option->name == std::string(name)) return true;
    }
    return false;
}

// `text` with each "{}" replaced by `name`.
std::string Fill(const char* text, const std::string& name) {
    std::string message = text;
    // The search goes on behind the inserted name, so inserted text is not searched again and the
    // loop ends whatever the name holds. A message without "{}" comes back unchanged.
    for (std::size_t at = message.find("{}"); at != std::string::npos; at = message.find("{}", at + name.size())) {
        message.replace(at, 2, name);
    }
    return message;
}

// The mode rules: which options go together and in which mode each stands.
void CheckPlacements(const std::vector<Given>& given, Mode mode) {
    // Exclusions come first because the mode is already one-sided by now: with --rolling and
    // --matrix together it is Matrix, and both options stand in every mode, so the loop over
    // placements would let the pair pass.
    for (const Exclusion& exclusion : EXCLUSIONS) {
        const bool one = IsGiven(given, exclusion.one[0]) || IsGiven(given, exclusion.one[1]);
        const bool other = IsGiven(given, exclusion.other[0]) || IsGiven(given, exclusion.other[1]);
        if (one && other) throw UsageError(exclusion.message);
    }
    // Goes through the options in the order they were given, so the first misplaced one on the
    // command line is the one named.
    for (const Given& g : given) {
        const char* refusal = g.option->placement->refusal[static_cast<int>(mode)];
        if (refusal) throw UsageError(Fill(refusal, g.name));
    }
    // Requirements come after placements. "--from 5" alone is refused by the mode; with --rolling
    // and --period it passes that loop and fails here for lack of --svg.
    for (const Given& g : given) {
        const Requirement* needs = g.option->needs;
        if (needs && !IsGiven(given, needs->option)) throw UsageError(Fill(needs->message, g.name));
    }
}

}  // namespace

// Reads all arguments first, then settles the mode, then checks. A refusal leaves as an exception,
// so a returned Options has passed every check here, unless help or the version was asked for.
Options ParseCommandLine(const std::vector<std::string>& arguments) {
    Reading reading;
    // A reference into reading, so what the setters store through it is seen here under the
    // shorter name. The return statements copy it out.
    Options& options = reading.options;
    std::vector<Given> given;
    bool haveFile = false;
    bool endOfOptions = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is too short to be an option and so counts as the data file, standard input.
        // After "--" everything is a file name, which allows one such as "-data.csv".
        const bool isOption = !endOfOptions && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            // A flag and not a test of the path, so the count of files does not depend on what the
            // path holds.
            if (haveFile)
                throw UsageError("more than one data file: \"" + options.path + "\" and \"" + argument + "\"");
            options.path = argument;
            haveFile = true;
            continue;
        }
        if (argument == "--") {
            // The marker itself is dropped. A second "--" is no longer an option and is taken as a
            // file name.
            endOfOptions = true;
            continue;
        }
        // "--name=value", and a short form with its value attached ("-j4").
        std::string name = argument;
        std::string value;
        bool inlineValue = false;
        // The first '=' splits, so "--label=a=b" gives the value "a=b". It matters only for long
        // names: in "-j=4" the value is "=4", which is then refused as no integer.
        const std::size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0) {
            if (equals != std::string::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
                // Needed beside the value because "--out=" has an empty value that was still
                // given: it must go to the setter, not make the parser take the next argument.
                inlineValue = true;
            }
        } else if (argument.size() > 2) {
            // Splits only if the first two characters are a short option that takes a value: "-j4"
            // becomes "-j" and "4". "-hx" stays whole, since -h takes none, and is refused as
            // unknown.
            const OptionInfo* attached = FindOption(argument.substr(0, 2));
            if (attached && attached->argument) {
                name = argument.substr(0, 2);
                value = argument.substr(2);
                inlineValue = true;
            }
        }
        // Has to come before the table is searched, where these names are not found and would get
        // the plain message about an unknown option.
        for (const Retired& retired : RETIRED) {
            if (name == retired.name) throw UsageError(retired.message);
        }
        const OptionInfo* option = FindOption(name);
        if (!option) throw UsageError("unknown option " + name + " (see duostat --help)");
        if (!option->argument && inlineValue) throw UsageError(name + " takes no value");
        if (option->argument && !inlineValue) {
            if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value");
            // The next argument is the value whatever it looks like, so "--shift -1" hands "-1" to
            // the setter. Stepping i past it keeps the loop from reading it again as an option or
            // a file.
            value = arguments[++i];
        }
        // --rolling and --matrix have no setter. Their entry in given is all that the choice of
        // mode needs.
        if (option->set) option->set(reading, name, value);
        given.push_back(Given{option, name});
    }

    // Help and version need no file and skip the checks below, so the mode and the cells are not
    // worked out for them. All arguments have been read by now, so an unknown option beside --help
    // is still refused.
    if (options.help || options.version) return options;
    if (!haveFile) throw UsageError("no data file given (a file name, or - for standard input; see duostat --help)");
    // --follow is a rolling run by itself, with or without --rolling.
    const bool rolling = IsGiven(given, "--rolling") || IsGiven(given, "--follow");
    const bool matrix = IsGiven(given, "--matrix");
    const bool manyColumns = IsGiven(given, "--columns") || IsGiven(given, "--against");
    // Matrix is tested first, so it wins if --rolling is there too, until CheckPlacements refuses
    // the pair. --columns without --rolling or --matrix gives Table, whose placement then asks for
    // one of them.
    options.mode = matrix ? Mode::Matrix : !rolling ? Mode::Table : manyColumns ? Mode::RollingPairs : Mode::Rolling;
    // Runs before the engine's checks, so that an option in the wrong mode is refused by name and
    // not through a number that the mode does not use.
    CheckPlacements(given, options.mode);

    options.input.many = matrix || manyColumns;
    // Copied only when given. Otherwise the shape keeps its own default, which the usage describes
    // as every row after the shift.
    if (options.mode == Mode::Table && IsGiven(given, "--period")) options.shape.period = options.period;
    // The engine's checks of the numbers, with the default that an absent
    // --min-periods means.
    RunSettings settings;
    settings.period = options.period;
    // With "--rolling --period 20" this is 20, so a window needs all its pairs; adding
    // "--min-periods 5" makes it 5. A matrix has no period to fall back on and uses 1.
    settings.minPeriods = IsGiven(given, "--min-periods") ? options.minPeriods : matrix ? 1 : options.period;
    settings.newestFirst = options.newestFirst;
    settings.missing = options.missing;
    settings.rules = options.rules;
    settings.computing = options.computing;
    settings.threads = options.jobs;
    // One check for each kind of run. The table's also needs the shape, which holds the shift, the
    // period and the directions; both rolling modes share the last branch.
    if (options.mode == Mode::Table) {
        CheckWindow(options.shape, settings);
    } else if (matrix) {
        CheckMatrix(settings);
    } else {
        CheckRolling(settings);
    }
    // With "raise" the run stops at a missing cell and names its place, so the reader of the input
    // is asked to list such cells.
    options.input.listMissing = options.missing == Missing::Raise;
    // Waits until here because "all" outputs depends on the measures chosen, and --output may
    // stand before --measure.
    options.cells = SelectCells(reading.measures, reading.outputs);
    // Needs the chosen cells, so it follows SelectCells. Tables and matrices can skip it: the
    // placement of --mode has already refused that option there.
    if (options.mode == Mode::Rolling || options.mode == Mode::RollingPairs) CheckMeasures(settings, options.cells);
    return options;
}

std::string VersionText() { return std::string("duostat ") + DuostatEngineVersion() + "\n"; }

namespace {

// ---------------------------------------------------------------------------
// The usage text.

constexpr std::size_t WIDTH = 79;        // the longest line
// Leaves 56 of the 79 characters for the text of an option.
constexpr std::size_t HELP_COLUMN = 23;  // where an option's text starts

// `text` as lines of at most `width` characters, broken at spaces (a word
// longer than that stands on a line of its own), each after `indent`
// spaces; the first line after `first` instead when it is given.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t width, std::string first = std::string()) {
    // Builds one line at a time and moves it to `out` once the next word does not fit. The last
    // line is added at the end, so even an empty text gives one line.
    std::string out;
    std::string line = first.empty() ? std::string(indent, ' ') : first;
    bool empty = true;  // no word on the line yet
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        // Two spaces in a row give an empty word, which is skipped, so runs of blanks shrink to
        // one.
        if (word.empty()) continue;
        // The 1 is the space before the word. At width 79, a line of 74 characters takes a word of
        // 4 (79 in all) but not one of 5. A line without a word is not broken, or a long word
        // would leave an empty line before it.
        if (!empty && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = std::string(indent, ' ');
            empty = true;
        }
        // The first word follows the indent or `first` directly, so a caller that passes `first`
        // has to pad it up to the column itself.
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    return out + line + "\n";
}

std::string Paragraph(const std::string& text) { return Wrap(text, 2, WIDTH); }

struct SectionText {
    Section section;
    const char* heading;
    // Holds what applies to the section as a whole and not to one option.
    const char* after;  // a paragraph below its options, or null
};

constexpr SectionText SECTIONS[] = {
    {Section::Input, "Input:",
     "Blank lines and lines starting with # are skipped. Every chosen field must be a number or missing: decimal "
     "or hexadecimal (0x1.8p1) with an optional sign, inf or infinity in any case, read exactly whatever the "
     "locale. A row with more fields than the header (or the first row) is an error."},
    {Section::Computed, "What is computed:", nullptr},
    {Section::OneWindow, "One window (the default): a table of every chosen output",
     "The table shows the window used (n and each series' first and last index, 0-based data rows). A window of "
     "fewer than two usable pairs is an error."},
    {Section::Rolling, "Every row: --rolling --period N", nullptr},
    {Section::Matrix, "Every pair of columns: --matrix", nullptr},
    {Section::Running, "Results and running:", nullptr},
};

// "--x COL", or "-o, --out FILE" with the short form.
std::string Synopsis(const OptionInfo& option) {
    // Gives "-j, --jobs N" for an option with both names and an argument, "--csv" for one with
    // neither a short name nor an argument.
    std::string text = option.shortName ? std::string(option.shortName) + ", " + option.name : option.name;
    if (option.argument) text += std::string(" ") + option.argument;
    return text;
}

// Picks the options of one section in the table's order. An entry without help is printed with the
// entry it follows, so the two must stay next to each other in OPTIONS.
std::string OptionLines(Section section) {
    std::string text;
    for (std::size_t k = 0; k < sizeof OPTIONS / sizeof OPTIONS[0]; ++k) {
        const OptionInfo& option = OPTIONS[k];
        if (option.section != section || !option.help) continue;
        // The option and those after it that share its text.
        std::string names = "  " + Synopsis(option);
        // Stops at the next entry that has a text of its own. For --x it adds --y and gives "  --x
        // COL, --y COL".
        for (std::size_t j = k + 1; j < sizeof OPTIONS / sizeof OPTIONS[0] && !OPTIONS[j].help; ++j) {
            names += ", " + Synopsis(OPTIONS[j]);
        }
        // "{measures}" and "{outputs}": the lists of the engine's table.
        std::string help = option.help;
        for (const auto& list :
             {std::make_pair("{measures}", MeasureListText()), std::make_pair("{outputs}", OutputListText())}) {
            // Replaces the first occurrence only, so a help text can use each placeholder once.
            const std::size_t at = help.find(list.first);
            if (at != std::string::npos) help.replace(at, std::strlen(list.first), list.second);
        }
        // At least one space must separate names and text. "  --x COL, --y COL" has 18 characters
        // and gets 5 spaces up to the column; "  --x-backward, --y-backward" has 28, so its text
        // starts on the next line.
        if (names.size() + 1 > HELP_COLUMN) {
            text += names + "\n" + Wrap(help, HELP_COLUMN, WIDTH);
        } else {
            text += Wrap(help, HELP_COLUMN, WIDTH, names + std::string(HELP_COLUMN - names.size(), ' '));
        }
    }
    return text;
}

}  // namespace

// Put together on each call: fixed paragraphs around the sections, whose option lists come from
// OPTIONS and from the engine's lists of measures and outputs. A change of an option's behavior
// may also touch the conventions below, which are written out by hand.
std::string UsageText() {
    std::string text = "Usage: duostat [options] FILE\n";
    text += Wrap(
        "Measures the association between columns of FILE (- for standard input), a CSV, TSV, semicolon or "
        "white-space separated text with an optional header row, by the duostat library's Pearson, Kendall and "
        "Spearman measures.",
        0, WIDTH);
    text += "\nConventions (as in every duostat tool):\n";
    text += Paragraph(
        "Data run oldest first (time order). A rolling value stands at the row where its window ends, the --period "
        "rows up to and including that row, and results come in the input's order, one per row. --newest-first "
        "takes the host's order instead: row 0 is the newest and the window at row i reads rows i, i + 1, ... A "
        "row whose window holds fewer than --min-periods usable pairs (default: the period) gives an empty field; "
        "a window of 2 to 5 pairs is computed as the library computes it inside a longer array, and the library's "
        "guard value is never given as a result. --missing chooses what a missing value does: omit (default: each "
        "window is computed on its complete pairs, and --min-periods counts those, as pandas and spreadsheets "
        "do), propagate (a window holding one gives an empty field), raise (stop at the first missing cell, named "
        "by file, line and column), library (passed to the library as a NaN, which each measure counts by its own "
        "rule, as a host gets it). Missing values are blank fields and NA, NaN, N/A and null in any case. --rules "
        "library with --missing library gives the exports' own values, as a host calling the library gets them.");
    text += Paragraph(
        "Changed since 1.0: --missing omit (was propagate) and --rules statistic (new; the exports' values are "
        "--rules library) are the defaults, and --output all takes the engine's statistics too, Kendall's PValue "
        "among them. Changed in 1.0: rolling runs were newest first, and short windows were given down to a "
        "single pair (the guard value); time order and --min-periods = --period are the defaults.");
    // The order of SECTIONS is the order on the screen. An option whose section is not in that
    // array would still be parsed but not shown here.
    for (const SectionText& section : SECTIONS) {
        text += std::string("\n") + section.heading + "\n" + OptionLines(section.section);
        if (section.after) text += Paragraph(section.after);
    }
    text += "\n";
    text += Wrap(
        "Values are printed in the shortest form that reads back to the same double (\"0.1\", \"1e+05\", \"-0\"; "
        "inf, -inf; in tables nan). Files named by -o and --svg are checked before the work starts and written "
        "completely or not at all. Exit status: 0 on success, 2 for bad usage, bad input, a window that cannot be "
        "computed or a result that cannot be written.",
        0, WIDTH);
    return text;
}

}  // namespace duostat_cli
