// redumiro-batch: reduces every JPEG photo of a folder from the command line.
#include "BatchCommand.h"
#include "files.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const char kInterrupted[] = "\nReducción interrumpida.\n";

// Ctrl+C and SIGTERM are taken by a thread of their own rather than a handler, so that the
// files being written can be removed with ordinary calls before the program ends: 128 plus the
// signal's number, as a shell reports a program the signal ended. `signals` are blocked in every
// thread but that one.
void StartSignalThread(sigset_t signals)
{
    std::thread([signals] {
        int received = 0;
        while (::sigwait(&signals, &received) != 0) {
        }
        redumiro::RemoveFilesBeingWritten();
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kInterrupted, sizeof kInterrupted - 1);
        ::_exit(128 + received);
    }).detach();
}

// Only what a signal handler may do: the same message and exit code, without the removal (a copy
// written unnamed goes with the process; a named one is left for the next run to clear).
void EndOnSignal(int received)
{
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kInterrupted, sizeof kInterrupted - 1);
    ::_exit(128 + received);
}

// With no thread to be had (a limit on threads), a plain handler takes the signals instead.
void StopOnInterrupt(sigset_t signals)
{
    try {
        StartSignalThread(signals);
    } catch (const std::system_error&) {
        struct sigaction action {};
        action.sa_handler = EndOnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

} // namespace

int main(int argc, char** argv)
{
    redumiro::LetWritesFailPastTheSizeLimit();
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before any other thread starts, so that every thread inherits it and only the
    // waiting one takes the signal.
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    StopOnInterrupt(signals);

    const std::vector<std::string> args(argv + 1, argv + argc);
    return redumiro::cli::RunCommandLine(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
