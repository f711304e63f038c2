/*
 * Helpers for the reliability tests: reading the corpus manifest into CorpusCase entries, naming
 * tests after corpus files, checking messages, and running work in a forked child under a
 * deadline. RunInChild has the child send a one-byte marker and its report through a pipe and
 * exit, while the parent reads until the pipe closes or time runs out, kills a child that is late,
 * reaps it and sorts the outcome into finished, crashed or answered.
 */
#include "corpus.h"

#include "clear_message.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace redumiro::testing {

std::string CorpusFolder()
{
    return std::string(REDUMIRO_TEST_DATA) + "/corpus";
}

std::string CorpusCase::Path() const
{
    return CorpusFolder() + "/" + file;
}

std::ostream& operator<<(std::ostream& out, const CorpusCase& c)
{
    return out << c.file << " (" << c.reason << ")";
}

std::vector<CorpusCase> ReadCorpus()
{
    std::vector<CorpusCase> cases;
    // Tab-separated; the first line holds column names and is skipped, and each later line gives
    // file, reduce status, load status, message and reason (the rest of the line); a missing
    // manifest gives no cases.
    std::ifstream manifest(CorpusFolder() + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // column names
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        CorpusCase c;
        std::string reduce, load;
        std::getline(fields, c.file, '\t');
        std::getline(fields, reduce, '\t');
        std::getline(fields, load, '\t');
        std::getline(fields, c.message, '\t');
        std::getline(fields, c.reason);
        // "incomplete" counts as written and also cut short; any other status leaves both false.
        c.written = reduce == "written" || reduce == "incomplete";
        c.cutShort = reduce == "incomplete";
        c.loaded = load == "loaded";
        cases.push_back(c);
    }
    return cases;
}

std::string TestName(std::string text)
{
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return text;
}

std::string CaseName(const CorpusCase& c)
{
    // Cuts at the last dot only: "a.b.jpg" gives "a_b"; with no dot rfind gives npos and the whole
    // name is kept.
    return TestName(c.file.substr(0, c.file.rfind('.')));
}

bool MatchesExpected(const std::string& message, const std::string& expected)
{
    // rfind with start 0 tests for a prefix; "*" accepts any message that passes IsClearMessage.
    return IsClearMessage(message) && (expected == "*" || message.rfind(expected, 0) == 0);
}

std::string ChildResult::Describe() const
{
    std::ostringstream out;
    if (!finished)
        out << "gave no answer within " << deadline.count() << " s";
    else if (crashed)
        out << "crashed (exit code " << exitCode << ")";
    else
        out << "answered \"" << report << "\" after " << elapsed.count() << " ms";
    return out.str();
}

namespace {

// Writes the whole text to the pipe; the child has nothing to do if that fails.
void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

ChildResult RunInChild(const std::function<std::string()>& work, std::chrono::seconds deadline)
{
    using Clock = std::chrono::steady_clock;
    ChildResult result;
    result.deadline = deadline;
    int fds[2];
    // On failure only deadline is set in the returned result.
    if (::pipe(fds) != 0)
        return result;
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            report = work();
            // The 'R' marker separates a normal return, even of an empty report, from an exception
            // ("X") and from a child that wrote nothing.
            report.insert(report.begin(), 'R');
        } catch (...) {
            report = "X";
        }
        WriteAll(fds[1], report);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end must be closed first, or read would never see end of file after the
    // child exits.
    if (child < 0) {
        ::close(fds[0]);
        return result;
    }
    std::string received;
    bool open = true;
    while (open) {
        // The time left is recomputed from start on each pass, so many short reads together still
        // stay within the deadline.
        const auto left = deadline - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (left.count() <= 0)
            break;
        pollfd wait{fds[0], POLLIN, 0};
        // A timeout or interrupted poll loops back; the next pass finds no time left and leaves.
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, static_cast<std::size_t>(n));
        else
            open = false;
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    ::close(fds[0]);
    // Only an end of file (or read error) counts as finished; running out of time leaves open set
    // and the child is killed.
    result.finished = !open;
    if (!result.finished)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal reports 128 plus the signal number, so one killed with SIGKILL
    // shows 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A finished child is a crash when its exit code is not 0, it sent nothing, or its first byte
    // is not 'R', so a thrown exception counts as a crash.
    result.crashed = result.finished && (result.exitCode != 0 || received.empty() || received[0] != 'R');
    // The marker byte is dropped; an "X" leaves an empty report.
    if (!received.empty())
        result.report.assign(received, 1, std::string::npos);
    return result;
}

} // namespace redumiro::testing
