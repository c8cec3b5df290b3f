// tideplot: tidewell's result files as pictures (a bandwidth surface and heat map, several
// tests side by side) or as CSV, and find_elemcost_full's table as a picture of its fit.
// Bad arguments and bad input end with status 2, a failure to draw or write with status 1;
// either way one line on standard error says why, and no output file is left half made.
#include <getopt.h>
#include <sys/stat.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chart.h"
#include "csv.h"
#include "curve.h"
#include "fit_table.h"
#include "gnuplot.h"
#include "held_signals.h"
#include "input.h"
#include "levels.h"
#include "pictures.h"

namespace {

using namespace tideplot;

// Bad arguments and unreadable or unusable input end with 2; a failure while checking, drawing or
// writing the output ends with 1.
constexpr int bad_input = 2;
constexpr int failed = 1;

// Bounds for --size in either direction; the largest also caps the default sizes and the heat
// map's side.
constexpr int largest_side = 10000;
constexpr int smallest_side = 64;

void usage(std::FILE *to) {
    std::fputs(
        "usage: tideplot [-o OUT.png] [--size WxH] [--lines] RESULT-FILE...\n"
        "       tideplot --levels [--lines] RESULT-FILE...\n"
        "       tideplot --csv [-o OUT.csv] RESULT-FILE\n"
        "       tideplot --fit [-o OUT.png] [--size WxH] [TABLE-FILE | -]\n",
        to);
}

// Picked by --lines, --csv or --fit, with pictures when none is given; --levels is a separate flag
// in Options, not a mode.
enum class Mode { pictures, lines, csv, fit };

// Zero width means --size was not given, and an empty output means run picks the default name.
struct Options {
    Mode mode = Mode::pictures;
    std::string output;
    PictureSize size;
    std::vector<std::string> files;
    bool levels = false;  // the picture's marks as text instead of the picture
    bool help = false;
};

// Reads "WxH": for "800x600" the first strtol stops at 'x' and the second must reach the end, so
// "800x" and "800x600px" are refused. Out-of-range values from strtol fail the bounds check before
// the casts to int.
bool parse_size(const char *text, PictureSize &size) {
    char *end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x') {
        return false;
    }
    const char *h_text = end + 1;
    const long h = std::strtol(h_text, &end, 10);
    if (end == h_text || *end != '\0' || w < smallest_side || w > largest_side ||
        h < smallest_side || h > largest_side) {
        return false;
    }
    size = {static_cast<int>(w), static_cast<int>(h)};
    return true;
}

// Returns "" or why the arguments are refused. Long options take their value after a blank
// or an "=" (--size=800x600); options and files may come in any order, and "--" ends the
// options.
std::string parse_options(int argc, char **argv, Options &o) {
    // Values start at 256 so they can never equal a short option's character ('o', 'h', ':' or
    // '?').
    enum : int { size = 256, lines, csv, fit, levels };
    static const option long_options[] = {
        {"size", required_argument, nullptr, size},
        {"lines", no_argument, nullptr, lines},
        {"csv", no_argument, nullptr, csv},
        {"fit", no_argument, nullptr, fit},
        {"levels", no_argument, nullptr, levels},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    bool want_lines = false, want_csv = false, want_fit = false;
    opterr = 0;  // the refusals below say it in tideplot's words
    // The scan starts again from argv[1], whatever getopt state was left before.
    optind = 1;
    // The leading ':' makes getopt_long return ':' for a missing value instead of '?', which the
    // ':' case relies on.
    for (int c; (c = getopt_long(argc, argv, ":o:h", long_options, nullptr)) != -1;) {
        // In the error cases below, no value has been consumed, so this is the word that held the
        // offending option.
        const std::string arg = argv[optind - 1];
        switch (c) {
            case 'h':
                o.help = true;
                break;
            case lines:
                want_lines = true;
                break;
            case csv:
                want_csv = true;
                break;
            case fit:
                want_fit = true;
                break;
            case levels:
                o.levels = true;
                break;
            case 'o':
                o.output = optarg;
                break;
            case size:
                if (!parse_size(optarg, o.size)) {
                    return "--size takes WIDTHxHEIGHT, each " + std::to_string(smallest_side) +
                           " to " + std::to_string(largest_side) + " pixels";
                }
                break;
            case ':':
                // For a long option optopt holds its enum value, not a letter, so the word as
                // typed names it; -o is named by letter since it may be bundled with other letters
                // in one word.
                return (optopt == 'o' ? std::string("-o") : arg) + " needs a value";
            default:
                // "--csv=x": a known option given a value it does not take.
                if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
                    // The text between "--" and "=": "--csv=x" gives "csv". The loop skips the
                    // terminating entry, whose name is null.
                    const std::string name = arg.substr(2, arg.find('=') - 2);
                    for (const option &known : long_options) {
                        if (known.name != nullptr && name == known.name) {
                            return "--" + name + " takes no value";
                        }
                    }
                }
                // An unknown short option is named by its letter alone, as the word may bundle
                // several; a long one is named by the whole word.
                return "unknown option " + (optopt != 0 && arg.rfind("--", 0) != 0
                                                ? "-" + std::string(1, static_cast<char>(optopt))
                                                : arg);
        }
    }
    // GNU getopt_long has moved the non-options behind the options and consumed "--", so
    // everything from optind on is a file.
    o.files.assign(argv + optind, argv + argc);
    // --help wins before any conflict check, so it works with any other arguments.
    if (o.help) {
        return {};
    }
    // The flags count as 0 or 1, so this catches any two of the three.
    if (want_lines + want_csv + want_fit > 1) {
        return "--lines, --csv and --fit exclude each other";
    }
    if (o.levels && (want_csv || want_fit)) {
        return "--levels is for result files drawn as pictures, not with --csv or --fit";
    }
    // A nonzero width can only come from --size, since parse_size accepts nothing below 64.
    if (o.levels && (!o.output.empty() || o.size.width != 0)) {
        return "--levels prints on standard output and draws nothing: no -o or --size";
    }
    o.mode = want_fit     ? Mode::fit
             : want_csv   ? Mode::csv
             : want_lines ? Mode::lines
                          : Mode::pictures;
    // --fit alone reads the table from standard input.
    if (o.mode == Mode::fit && o.files.empty()) {
        o.files.emplace_back("-");
    }
    if (o.files.empty()) {
        return "no result file";
    }
    if ((o.mode == Mode::csv || o.mode == Mode::fit) && o.files.size() > 1) {
        return "one file at a time";
    }
    if (o.mode == Mode::csv && o.size.width != 0) {
        return "--size is for pictures";
    }
    if (o.mode != Mode::csv && o.output == "-") {
        return "-o - (standard output) is for --csv";
    }
    return {};
}

// Returns the status so that callers can write return complain(...).
int complain(int status, const std::string &what) {
    std::fprintf(stderr, "tideplot: %s\n", what.c_str());
    return status;
}

std::string display_name(const std::string &path) {
    return path == "-" ? "standard input" : path;
}

// Makes `file` in a private directory beside the output and renames it onto the output,
// unless a held signal came meanwhile: then the directory goes and the run ends by it.
template <typename Make>
int publish_made(const std::string &output, const char *file, Make make) {
    // The inner block ends the Scratch's life before end_by is called, so its teardown happens
    // before the run ends by the signal.
    const HeldSignals held;
    int signal = 0;
    std::string why;
    {
        const Scratch scratch(output);
        why = scratch.error();
        if (why.empty()) {
            const Drawing d = make(scratch, held);
            why = d.error;
            // A signal reported by the drawing takes precedence; otherwise one that arrived while
            // signals were held counts.
            signal = d.signal != 0 ? d.signal : held.pending();
        }
        // The output is replaced only when nothing failed and no signal came; otherwise it is left
        // as it was.
        if (why.empty() && signal == 0) {
            why = scratch.publish(file);
        }
    }
    if (signal != 0) {
        end_by(signal);
    }
    return why.empty() ? 0 : complain(failed, why);
}

// Writes the plot's files to a private directory beside the output, draws, and renames
// the picture onto the output only when gnuplot succeeded.
int render(const Plot &plot, const std::string &output) {
    // Data files are written first, then the script, then gnuplot runs; the first failed write
    // returns its reason and gnuplot is not started.
    return publish_made(output, picture_name, [&](const Scratch &scratch, const HeldSignals &held) {
        for (const auto &[name, text] : plot.data) {
            if (std::string why = scratch.write(name, text); !why.empty()) {
                return Drawing{why};
            }
        }
        if (std::string why = scratch.write("picture.gp", plot.script); !why.empty()) {
            return Drawing{why};
        }
        return run_gnuplot(scratch, "picture.gp", picture_name, held);
    });
}

int write_text(const std::string &text, const std::string &output) {
    // "-" writes straight to standard output, without a scratch directory or rename.
    if (output == "-") {
        // A failed write is reported by every program's check of standard output at exit.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    constexpr const char *table_name = "table.csv";
    return publish_made(output, table_name, [&](const Scratch &scratch, const HeldSignals &) {
        return Drawing{scratch.write(table_name, text)};
    });
}

// Fit and lines pictures use a fixed size; one panel picture is wide. Panels form a near-square
// grid: 5 files give ceil(sqrt 5) = 3 columns and 2 rows, 2400x1200; 200 files give 15 columns,
// capped at 10000 wide.
PictureSize default_size(Mode mode, std::size_t files) {
    if (mode == Mode::fit || mode == Mode::lines) {
        return {1200, 700};
    }
    if (files == 1) {
        return {1600, 700};
    }
    const auto cols = static_cast<int>(std::ceil(std::sqrt(files)));
    const auto rows = static_cast<int>((files + cols - 1) / cols);
    return {std::min(800 * cols, largest_side), std::min(600 * rows, largest_side)};
}

// The input that `output` names (through links and hard links alike), or nullptr.
const std::string *input_at(const std::string &output, const std::vector<std::string> &files,
                            const std::vector<Input> &inputs) {
    // stat follows symbolic links, and matching device and inode also catches hard links. A
    // missing output fails stat and matches nothing.
    struct stat st {};
    if (stat(output.c_str(), &st) != 0) {
        return nullptr;
    }
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (inputs[k].device == st.st_dev && inputs[k].inode == st.st_ino) {
            return &files[k];
        }
    }
    return nullptr;
}

// Refuses an output that would destroy a measurement or something that is not a file.
int check_output(const std::string &output, const std::vector<std::string> &files,
                 const std::vector<Input> &inputs) {
    // Standard output can destroy no file.
    if (output == "-") {
        return 0;
    }
    if (const std::string *input = input_at(output, files, inputs)) {
        return complain(bad_input, "the output " + output + " is the input " +
                                       display_name(*input) + "; name another output");
    }
    // Any other refusal of the path ends with status 1 and its reason.
    if (const std::string why = unreplaceable(output); !why.empty()) {
        return complain(failed, why);
    }
    return 0;
}

// Loaded-latency curves: as CSV, or overlaid in one picture.
int run_curves(const Options &o, const std::vector<Input> &inputs, const std::string &output,
               PictureSize size) {
    std::vector<TitledCurve> curves;
    for (std::size_t k = 0; k < o.files.size(); ++k) {
        CurveReading r = parse_curve(inputs[k].text);
        // Drawability is checked only for pictures, so CSV accepts any curve that parses.
        if (r.error.empty() && o.mode != Mode::csv) {
            r.error = undrawable(r.curve);
        }
        if (!r.error.empty()) {
            return complain(bad_input, display_name(o.files[k]) + ": " + r.error);
        }
        // The title is built after the move, from the stored curve.
        curves.push_back({std::move(r.curve), {}});
        curves.back().title = curve_title(curves.back().curve, o.files[k]);
    }
    // --levels is refused only after every file has parsed, so a bad input is reported first.
    if (o.levels) {
        return complain(bad_input, display_name(o.files[0]) +
                                       ": a loaded-latency curve has no working sets, so no "
                                       "levels; --csv gives its figures");
    }
    // The output is checked only once all inputs are accepted, so input errors always come first,
    // with status 2.
    if (const int refused = check_output(output, o.files, inputs); refused != 0) {
        return refused;
    }
    if (o.mode == Mode::csv) {
        // CSV mode was limited to one file by parse_options, so the first curve is the only one.
        return write_text(curve_csv(curves[0].curve), output);
    }
    return render(curve_picture(curves, size), output);
}

int run(const Options &o) {
    std::string output = o.output;
    if (output.empty()) {
        // CSV defaults to standard output; a single named file gets ".png" appended ("run.txt"
        // becomes "run.txt.png"); standard input or several files give "tideplot.png".
        output = o.mode == Mode::csv                        ? "-"
                 : o.files.size() == 1 && o.files[0] != "-" ? o.files[0] + ".png"
                                                            : "tideplot.png";
    }
    // An explicit --size wins over the default for whichever mode is drawn.
    const auto size_for = [&](Mode drawn) {
        return o.size.width != 0 ? o.size : default_size(drawn, o.files.size());
    };
    std::vector<Input> inputs;
    // Every file is read before any is parsed; the first read error ends the run.
    for (const std::string &file : o.files) {
        inputs.push_back(read_input(file));
        if (!inputs.back().error.empty()) {
            return complain(bad_input, display_name(file) + ": " + inputs.back().error);
        }
    }

    // A curve given to --fit is refused with a hint rather than failing as a malformed table.
    if (o.mode == Mode::fit && is_curve(inputs[0].text)) {
        return complain(bad_input, display_name(o.files[0]) +
                                       ": a loaded-latency curve, not a cycles-per-element table; "
                                       "it is drawn without --fit");
    }
    if (o.mode == Mode::fit) {
        const FitReading r = parse_fit_table(inputs[0].text);
        const std::string why = r.error.empty() ? undrawable(r.table) : r.error;
        if (!why.empty()) {
            return complain(bad_input, display_name(o.files[0]) + ": " + why);
        }
        const int refused = check_output(output, o.files, inputs);
        return refused != 0 ? refused : render(fit_picture(r.table, size_for(Mode::fit)), output);
    }

    // A curve is known by its heading; one named as tidewell names curves is read as one too,
    // so that a damaged heading is reported as a curve's.
    std::ptrdiff_t curves = 0;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        // Each bool adds 0 or 1, counting the files taken as curves.
        curves += is_curve(inputs[k].text) || named_as(o.files[k], tidewell::Result::curve);
    }
    // Curves and tables are refused together unless all files are one kind or all the other.
    if (curves != 0 && curves != static_cast<std::ptrdiff_t>(inputs.size())) {
        return complain(bad_input,
                        "a loaded-latency curve (.curve) and a result table do not share a "
                        "picture; draw each kind by itself");
    }
    if (curves != 0) {
        // Curves use the lines picture's default size, 1200x700.
        return run_curves(o, inputs, output, size_for(Mode::lines));
    }
    std::vector<TitledChart> charts;
    for (std::size_t k = 0; k < o.files.size(); ++k) {
        ChartReading r = parse_chart(inputs[k].text, o.mode == Mode::csv ? csv_rows : picture_rows);
        if (r.error.empty() && o.mode != Mode::csv) {
            r.error = undrawable(r.chart);
        }
        if (!r.error.empty()) {
            return complain(bad_input, display_name(o.files[k]) + ": " + r.error);
        }
        // A table of totals is known only by its file name, as the TitledChart comment says.
        charts.push_back({std::move(r.chart), {}, named_as(o.files[k], tidewell::Result::total)});
        charts.back().title = chart_title(charts.back().chart, o.files[k]);
    }
    if (o.mode != Mode::csv) {
        if (const std::string why = unmixable(charts); !why.empty()) {
            return complain(bad_input, why);
        }
    }
    const bool handover = charts[0].chart.kind.measure == Measure::handover;
    if (o.levels && handover) {
        return complain(bad_input, display_name(o.files[0]) +
                                       ": a core-to-core table has no working sets, so no "
                                       "levels; --csv gives its figures");
    }
    // The machine's caches are read only once the input has been accepted.
    const std::vector<Cache> caches = machine_caches();
    if (o.levels) {
        for (const std::string &mark : picture_marks(charts, caches, o.mode == Mode::lines)) {
            std::printf("%s\n", mark.c_str());
        }
        return 0;
    }
    if (const int refused = check_output(output, o.files, inputs); refused != 0) {
        return refused;
    }
    if (o.mode == Mode::csv) {
        return write_text(chart_csv(charts[0].chart), output);
    }
    if (handover) {
        const std::size_t n = charts[0].chart.processors.size();
        // Roughly 60 pixels per processor plus a margin, square: 4 processors give 540, raised to
        // 700; 16 give 1260; 200 give 12300, capped at 10000.
        const int side = std::clamp(static_cast<int>(n) * 60 + 300, 700, largest_side);
        return render(
            heat_map_picture(charts[0], o.size.width != 0 ? o.size : PictureSize{side, side}),
            output);
    }
    // Latency is drawn as lines however it is asked for: nanoseconds per load over the
    // working set, one line per stride.
    if (o.mode == Mode::lines || charts[0].chart.kind.measure == Measure::latency) {
        return render(lines_picture(charts, caches, size_for(Mode::lines)), output);
    }
    // One bandwidth file is drawn as a surface beside its heat map; several are drawn as panels.
    if (charts.size() == 1) {
        return render(surface_picture(charts[0], caches, size_for(o.mode)), output);
    }
    return render(panels_picture(charts, caches, size_for(o.mode)), output);
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    // Refused arguments print their reason and the usage on standard error; --help prints the
    // usage on standard output and exits 0.
    if (const std::string why = parse_options(argc, argv, o); !why.empty()) {
        std::fprintf(stderr, "tideplot: %s\n", why.c_str());
        usage(stderr);
        return bad_input;
    }
    if (o.help) {
        usage(stdout);
        return 0;
    }
    return run(o);
}
