// Rendering through gnuplot without a shell, in a private directory next to the output, so
// that the output appears complete or not at all.
#pragma once

#include <string>
#include <string_view>

#include "held_signals.h"

namespace tideplot {

// A directory of its own (mode 0700) beside the output file, so that the finished picture
// can be renamed onto the output within one file system. Everything in it goes with it.
class Scratch {
  public:
    // error() tells why the directory could not be made.
    explicit Scratch(const std::string &output);
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    const std::string &error() const { return error_; }
    const std::string &path() const { return path_; }
    // Each returns "" or why it failed.
    std::string write(const std::string &name, std::string_view text) const;
    // Renames the directory's file `name` onto the output path, if that is still free or a
    // regular file.
    std::string publish(const std::string &name) const;

  private:
    std::string output_;
    std::string path_;
    std::string error_;
};

// "" when an output may be renamed onto `path`: nothing is there, or a regular file. A
// device, FIFO, link or directory at that name is left alone, and this says so.
std::string unreplaceable(const std::string &path);

// How a drawing ended: `error` is "" or one line that says what went wrong; `signal` is the
// held signal that ended the wait (gnuplot has then been ended), or 0.
struct Drawing {
    std::string error;
    int signal = 0;
};

// Runs `gnuplot SCRIPT` (found on PATH) in the scratch directory, in a process group of its
// own, with standard input from /dev/null and its messages in a log there; then checks that
// `picture` is a PNG file. A held signal that comes during the wait ends gnuplot's group.
Drawing run_gnuplot(const Scratch &scratch, const std::string &script, const std::string &picture,
                    const HeldSignals &held);

// A gnuplot string literal that shows the text as it is: single quotes (no backquote
// commands or macros expand in them), quotes doubled, control characters replaced.
std::string gnuplot_quoted(std::string_view text);

}  // namespace tideplot
