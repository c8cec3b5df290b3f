// What code of this process writes to its standard output or standard error, through
// stdio or straight to the descriptor, set aside in a file while it runs.
#pragma once

#include <string>

namespace support {

// Redirects descriptor 1 or 2 (STDOUT_FILENO, STDERR_FILENO) into a file from construction
// until text() or destruction, whichever comes first. The matching stdio stream is flushed
// at both ends, so text still buffered when the capture starts stays out of it and text
// buffered while it runs comes in. A file rather than a pipe: code that writes a lot
// cannot block on a reader that only comes afterwards.
//
//     support::Capture err(STDERR_FILENO);
//     call_that_reports();
//     EXPECT_EQ(err.text(), "call_that_reports: no such file\n");
//
// With a path, the text goes to that file, which stays: a death-test child that ends the
// process while capturing leaves its output there for the parent to read. Without one, an
// anonymous file is used and nothing remains. Capturing holds two descriptors, and none
// once it has stopped.
class Capture {
  public:
    explicit Capture(int fd, const std::string &path = "");
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    // Stops capturing (the descriptor is what it was before) and gives all that was written.
    // Later calls give the same text.
    std::string text();

  private:
    void stop();

    int fd_;
    int saved_ = -1;  // the descriptor's original file, put back by stop()
    int file_ = -1;   // where the writes go meanwhile
    bool stopped_ = false;
    std::string text_;
};

}  // namespace support
