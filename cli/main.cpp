// redumiro-batch: reduces every JPEG photo of a folder from the command line.
#include "BatchCommand.h"
#include "files.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ctrl+C and SIGTERM are taken by a thread of their own rather than a handler, so that the
// files being written can be removed with ordinary calls before the program ends: 128 plus the
// signal's number, as a shell reports a program the signal ended.
void StopOnInterrupt(sigset_t signals)
{
    std::thread([signals] {
        int received = 0;
        while (::sigwait(&signals, &received) != 0) {
        }
        redumiro::RemoveFilesBeingWritten();
        const char message[] = "\nReducción interrumpida.\n";
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(128 + received);
    }).detach();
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
