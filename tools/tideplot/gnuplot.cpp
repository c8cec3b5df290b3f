#include "gnuplot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "spawn_child.h"

namespace tideplot {

namespace {

constexpr const char *log_name = "gnuplot.log";

std::string directory_of(const std::string &path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string system_text(int error) {
    return std::strerror(error);
}

// The last line with text in it: gnuplot ends its report of an error with the reason.
std::string last_line_of(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0 || (n < 0 && errno == EINTR)) {
        text.append(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.substr(text.find_last_of('\n') + 1);
}

bool is_png(const std::string &path) {
    constexpr std::array<unsigned char, 8> signature = {0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1a, '\n'};
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::array<unsigned char, 8> head{};
    const bool whole = read(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    close(fd);
    return whole && head == signature;
}

}  // namespace

Scratch::Scratch(const std::string &output) : output_(output) {
    std::string pattern = directory_of(output) + "/.tideplot-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot write " + output + ": " + system_text(errno);
        return;
    }
    path_ = pattern;
}

Scratch::~Scratch() {
    if (path_.empty()) {
        return;
    }
    // Only this program writes here, and only plain files.
    if (DIR *d = opendir(path_.c_str())) {
        while (const dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                unlinkat(dirfd(d), e->d_name, 0);
            }
        }
        closedir(d);
    }
    rmdir(path_.c_str());
}

std::string Scratch::write(const std::string &name, std::string_view text) const {
    const std::string file = path_ + "/" + name;
    // The scratch directory goes with the run: a failure names the output it was for.
    const auto failure = [&](int error) {
        return "cannot write " + output_ + ": " + system_text(error);
    };
    // The directory is private; the mode is the one the published output has.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return failure(errno);
    }
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            close(fd);
            return failure(error);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (close(fd) != 0) {
        return failure(errno);
    }
    return {};
}

std::string unreplaceable(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "" : "cannot write " + path + ": " + system_text(errno);
    }
    return S_ISREG(st.st_mode) ? "" : "cannot write " + path + ": not a regular file";
}

std::string Scratch::publish(const std::string &name) const {
    if (std::string why = unreplaceable(output_); !why.empty()) {
        return why;
    }
    if (rename((path_ + "/" + name).c_str(), output_.c_str()) != 0) {
        return "cannot write " + output_ + ": " + system_text(errno);
    }
    return {};
}

namespace {

// Waits for gnuplot, or for a held signal, which then ends gnuplot's process group.
// Returns that signal, or 0 when gnuplot ended by itself with `status`; `error` is the
// errno of a wait that failed.
int wait_for(pid_t pid, const HeldSignals &held, int &status, int &error) {
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return 0;
        }
        if (done < 0 && errno != EINTR) {
            error = errno;
            return 0;
        }
        const int signal = sigwaitinfo(&held.waited(), nullptr);
        if (signal > 0 && signal != SIGCHLD) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return signal;
        }
    }
}

// gnuplot in the scratch directory, in a process group of its own that can be ended with
// everything it started, with the signal mask tideplot was started with, standard input
// from /dev/null and its messages in the log. Returns 0 or the errno of the start, the
// exec's included.
int spawn_gnuplot(const Scratch &scratch, const std::string &script, const HeldSignals &held,
                  pid_t &pid) {
    const std::string log = scratch.path() + "/" + log_name;
    const int log_fd =
        open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (log_fd < 0) {
        return errno;
    }
    const groundwork::Spawned started = groundwork::spawn({
        .argv = {"gnuplot", script},
        .descriptors = {{0, groundwork::spawn_dev_null}, {1, log_fd}, {2, log_fd}},
        .new_process_group = true,
        .mask = held.previous(),
        .directory = scratch.path(),
    });
    close(log_fd);
    pid = started.pid;
    return started.error;
}

}  // namespace

Drawing run_gnuplot(const Scratch &scratch, const std::string &script, const std::string &picture,
                    const HeldSignals &held) {
    pid_t pid = 0;
    if (const int error = spawn_gnuplot(scratch, script, held, pid); error != 0) {
        // Only a gnuplot that is not there is cured by installing the package.
        return {"cannot run gnuplot: " + system_text(error) +
                (error == ENOENT ? " (it comes with the package gnuplot-nox)" : "")};
    }
    int status = 0, wait_error = 0;
    if (const int signal = wait_for(pid, held, status, wait_error); signal != 0) {
        return {"", signal};
    }
    if (wait_error != 0) {
        return {"cannot wait for gnuplot: " + system_text(wait_error)};
    }
    if (WIFSIGNALED(status)) {
        return {"gnuplot was ended by signal " + std::to_string(WTERMSIG(status))};
    }
    if (WEXITSTATUS(status) != 0) {
        const std::string why = last_line_of(scratch.path() + "/" + log_name);
        return {"gnuplot failed with status " + std::to_string(WEXITSTATUS(status)) +
                (why.empty() ? "" : ": " + why)};
    }
    if (!is_png(scratch.path() + "/" + picture)) {
        return {"gnuplot finished but wrote no PNG picture"};
    }
    return {};
}

std::string gnuplot_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'') {
            out += "''";
        } else if (u < 0x20 || u == 0x7f) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace tideplot
