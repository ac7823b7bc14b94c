// Where velmo-cli writes: the lines a person reads (standard output, or
// standard error when the JSON goes to standard output), errors on standard
// error, and data. On a terminal one line at the bottom can be redrawn in
// place; elsewhere only whole lines are written, with no escape sequences.
// Safe to call from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace velmo {

class TerminalOutput {
public:
    // `humanToStderr`: standard output carries data, so what a person reads goes to standard error.
    explicit TerminalOutput(bool humanToStderr);

    bool terminal() const { return terminal_; }
    // The terminal's width in columns; 80 when not known.
    int columns() const;

    // A whole line (UTF-8, without its line break) above the redrawn line, which is drawn again below it.
    void line(std::string_view text);
    // A question's last words, left open for the answer typed after them.
    void prompt(std::string_view text);
    // A line on standard error, whichever stream a person reads.
    void error(std::string_view text);
    // Terminal only: replaces the redrawn line; "" removes it.
    void redraw(std::string_view text);
    // Bytes on standard output as they are.
    void data(std::string_view bytes);
    // A reader closed standard output (`| head`): nothing more is written there.
    bool stdoutClosed() const { return stdoutClosed_; }

private:
    void write(int fd, std::string_view bytes);

    const int humanFd_;
    const bool terminal_;
    std::mutex mutex_;
    std::string redrawn_;  // on screen below the lines
    std::atomic<bool> stdoutClosed_{false};
};

}  // namespace velmo
