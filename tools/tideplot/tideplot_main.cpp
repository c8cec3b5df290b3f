// tideplot: tidewell's result files as pictures (a bandwidth surface and heat map, several
// tests side by side) or as CSV, and find_elemcost_full's table as a picture of its fit.
// Bad arguments and bad input end with status 2, a failure to draw or write with status 1;
// either way one line on standard error says why, and no output file is left half made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "caches.h"
#include "chart.h"
#include "csv.h"
#include "fit_table.h"
#include "gnuplot.h"
#include "pictures.h"

namespace {

using namespace tideplot;

constexpr int bad_input = 2;
constexpr int failed = 1;

// Result tables are a few kilobytes; anything far larger is not one.
constexpr std::size_t largest_input = 16 << 20;
constexpr int largest_side = 10000;
constexpr int smallest_side = 64;

void usage(std::FILE *to) {
    std::fputs(
        "usage: tideplot [-o OUT.png] [--size WxH] [--lines] RESULT-FILE...\n"
        "       tideplot --csv [-o OUT.csv] RESULT-FILE\n"
        "       tideplot --fit [-o OUT.png] [--size WxH] [TABLE-FILE | -]\n",
        to);
}

enum class Mode { pictures, lines, csv, fit };

struct Options {
    Mode mode = Mode::pictures;
    std::string output;
    PictureSize size;
    std::vector<std::string> files;
    bool help = false;
};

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

// Returns "" or why the arguments are refused.
std::string parse_options(int argc, char **argv, Options &o) {
    bool lines = false, csv = false, fit = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--lines") {
            lines = true;
        } else if (arg == "--csv") {
            csv = true;
        } else if (arg == "--fit") {
            fit = true;
        } else if (arg == "-o" || arg == "--size") {
            if (k + 1 == argc) {
                return arg + " needs a value";
            }
            const char *value = argv[++k];
            if (arg == "-o") {
                o.output = value;
            } else if (!parse_size(value, o.size)) {
                return "--size takes WIDTHxHEIGHT, each " + std::to_string(smallest_side) + " to " +
                       std::to_string(largest_side) + " pixels";
            }
        } else if (arg == "--") {
            o.files.insert(o.files.end(), argv + k + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            o.files.push_back(arg);
        }
    }
    if (o.help) {
        return {};
    }
    if (lines + csv + fit > 1) {
        return "--lines, --csv and --fit exclude each other";
    }
    o.mode = fit ? Mode::fit : csv ? Mode::csv : lines ? Mode::lines : Mode::pictures;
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
    return {};
}

struct Input {
    std::string text;
    std::string error;  // empty when the text was read
};

Input read_all(int fd) {
    Input in;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            in.error = std::strerror(errno);
            return in;
        }
        if (n == 0) {
            return in;
        }
        in.text.append(buf, static_cast<std::size_t>(n));
        if (in.text.size() > largest_input) {
            in.error = "too large for a table (more than 16 MiB)";
            return in;
        }
    }
}

// A file as a user names it: a symbolic link is not followed and a FIFO does not block.
Input read_input(const std::string &path) {
    if (path == "-") {
        return read_all(0);
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {{},
                errno == ELOOP ? "a symbolic link; name the file itself" : std::strerror(errno)};
    }
    struct stat st {};
    Input in;
    if (fstat(fd, &st) != 0) {
        in.error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        in.error = "not a regular file";
    } else {
        in = read_all(fd);
    }
    close(fd);
    return in;
}

int complain(int status, const std::string &what) {
    std::fprintf(stderr, "tideplot: %s\n", what.c_str());
    return status;
}

std::string display_name(const std::string &path) {
    return path == "-" ? "standard input" : path;
}

// Writes the plot's files to a private directory beside the output, draws, and renames
// the picture onto the output only when gnuplot succeeded.
int render(const Plot &plot, const std::string &output) {
    const Scratch scratch(output);
    if (!scratch.error().empty()) {
        return complain(failed, scratch.error());
    }
    std::string why;
    for (const auto &[name, text] : plot.data) {
        if (why.empty()) {
            why = scratch.write(name, text);
        }
    }
    if (why.empty()) {
        why = scratch.write("picture.gp", plot.script);
    }
    if (why.empty()) {
        why = run_gnuplot(scratch, "picture.gp", picture_name);
    }
    if (why.empty()) {
        why = scratch.publish(picture_name);
    }
    return why.empty() ? 0 : complain(failed, why);
}

int write_text(const std::string &text, const std::string &output) {
    if (output.empty()) {
        // A failed write is reported by every program's check of standard output at exit.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    const Scratch scratch(output);
    std::string why = scratch.error();
    if (why.empty()) {
        why = scratch.write("table.csv", text);
    }
    if (why.empty()) {
        why = scratch.publish("table.csv");
    }
    return why.empty() ? 0 : complain(failed, why);
}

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

int run(const Options &o) {
    std::string output = o.output;
    if (output.empty() && o.mode != Mode::csv) {
        output = o.files.size() == 1 && o.files[0] != "-" ? o.files[0] + ".png" : "tideplot.png";
    }
    const PictureSize size = o.size.width != 0 ? o.size : default_size(o.mode, o.files.size());

    if (o.mode == Mode::fit) {
        const Input in = read_input(o.files[0]);
        if (!in.error.empty()) {
            return complain(bad_input, display_name(o.files[0]) + ": " + in.error);
        }
        const FitReading r = parse_fit_table(in.text);
        if (!r.error.empty()) {
            return complain(bad_input, display_name(o.files[0]) + ": " + r.error);
        }
        return render(fit_picture(r.table, size), output);
    }

    std::vector<TitledChart> charts;
    for (const std::string &file : o.files) {
        const Input in = read_input(file);
        if (!in.error.empty()) {
            return complain(bad_input, display_name(file) + ": " + in.error);
        }
        ChartReading r = parse_chart(in.text);
        if (!r.error.empty()) {
            return complain(bad_input, display_name(file) + ": " + r.error);
        }
        charts.push_back({std::move(r.chart), {}});
        charts.back().title = chart_title(charts.back().chart, file);
    }
    if (o.mode == Mode::csv) {
        return write_text(chart_csv(charts[0].chart), o.output);
    }
    const std::vector<Cache> caches = machine_caches();
    if (o.mode == Mode::lines) {
        return render(lines_picture(charts, caches, size), output);
    }
    if (charts.size() == 1) {
        return render(surface_picture(charts[0], caches, size), output);
    }
    return render(panels_picture(charts, caches, size), output);
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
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
