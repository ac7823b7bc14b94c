// Ctrl+C (SIGINT) and SIGTERM for velmo-cli: the first one is handed to the
// event loop, where the command stops cleanly; a second one ends the program
// at once. A closed standard output raises no signal: writes to it just fail.
#pragma once

#include <QObject>

#include <functional>

namespace velmo {

class Interrupts {
public:
    // `exitStatus`: what a second interrupt ends the program with.
    explicit Interrupts(int exitStatus);
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;
    ~Interrupts();

    // Runs on the main thread, from the event loop, after the first interrupt.
    void onInterrupt(std::function<void()> handler) { handler_ = std::move(handler); }
    bool interrupted() const;

private:
    QObject context_;
    std::function<void()> handler_;
};

}  // namespace velmo
