/*
 * Serialises every write under one mutex so that the single redrawn line at the bottom of a
 * terminal stays below the whole lines, cleared before each line and drawn again after it. Writes
 * go straight to the file descriptors, loop over partial writes and retries on EINTR, and stop
 * writing to standard output once a reader has closed it.
 */
#include "cli/terminal_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace velmo {
namespace {

// Carriage return, then the ANSI sequence that erases the whole current line.
constexpr std::string_view kClearLine = "\r\x1b[2K";

}  // namespace

TerminalOutput::TerminalOutput(bool humanToStderr)
    : humanFd_(humanToStderr ? STDERR_FILENO : STDOUT_FILENO), terminal_(isatty(humanFd_) == 1) {}

int TerminalOutput::columns() const {
    winsize size{};
    // Falls back to 80 off a terminal, on a failed ioctl, or when the terminal reports zero
    // columns.
    if (terminal_ && ioctl(humanFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void TerminalOutput::write(int fd, std::string_view bytes) {
    if (fd == STDOUT_FILENO && stdoutClosed_) return;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // Any other error, or a zero-byte write, drops the rest of the bytes without a report.
        if (written <= 0) {
            // EPIPE here needs SIGPIPE not to end the process first.
            if (fd == STDOUT_FILENO && errno == EPIPE) stdoutClosed_ = true;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TerminalOutput::line(std::string_view text) {
    std::lock_guard lock(mutex_);
    std::string out;
    if (!redrawn_.empty()) out += kClearLine;
    out += text;
    out += '\n';
    out += redrawn_;
    write(humanFd_, out);
}

void TerminalOutput::prompt(std::string_view text) {
    std::lock_guard lock(mutex_);
    write(humanFd_, text);
}

void TerminalOutput::error(std::string_view text) {
    std::lock_guard lock(mutex_);
    // The progress line is cleared and redrawn only when it shares standard error; otherwise the
    // error goes out untouched.
    const bool shared = humanFd_ == STDERR_FILENO && !redrawn_.empty();
    std::string out = shared ? std::string(kClearLine) : std::string();
    out += text;
    out += '\n';
    if (shared) out += redrawn_;
    write(STDERR_FILENO, out);
}

void TerminalOutput::redraw(std::string_view text) {
    // Off a terminal nothing is drawn and redrawn_ stays empty, so line and error add no escape
    // sequences.
    if (!terminal_) return;
    std::lock_guard lock(mutex_);
    // Skipping unchanged text keeps frequent progress updates from rewriting the same line.
    if (text == redrawn_) return;
    redrawn_ = text;
    // With empty text only the clear goes out, which removes the line.
    std::string out(kClearLine);
    out += text;
    write(humanFd_, out);
}

void TerminalOutput::data(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // Data bypasses the redrawn line, since standard output then carries data rather than the
    // human stream.
    write(STDOUT_FILENO, bytes);
}

}  // namespace velmo
