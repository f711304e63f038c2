// The bad-input corpus as the reliability tests see it: its manifest, what a clear message is,
// and running a piece of work in a child process with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace redumiro::testing {

// One row of tests/data/corpus/MANIFEST.tsv (made by tests/data/make_corpus.py).
struct CorpusCase {
    std::string file;      // name in the corpus folder
    bool written = false;  // reducing it into 600 x 400 writes a file
    bool cutShort = false; // written from what its data held before it ended, and said to be
    bool loaded = false;   // the window loads it
    std::string message;   // beginning of the failure message, "*" for any clear one
    std::string reason;

    std::string Path() const;
};
std::ostream& operator<<(std::ostream& out, const CorpusCase& c);

std::string CorpusFolder();
// Every row of the manifest; an empty list when it cannot be read (the tests then fail).
std::vector<CorpusCase> ReadCorpus();
// `text` as a name gtest takes: every character but letters and digits made an underscore.
std::string TestName(std::string text);
// The name gtest shows for a case: its file name without the extension, as TestName makes it.
std::string CaseName(const CorpusCase& c);

// Whether `message` is clear and starts as the manifest says.
bool MatchesExpected(const std::string& message, const std::string& expected);

// What happened to work run in a child process.
struct ChildResult {
    bool finished = false;      // reported back before the deadline
    bool crashed = false;       // ended by a signal or without reporting (sanitizer reports too)
    int exitCode = 0;
    std::string report;         // what the work returned
    std::chrono::milliseconds elapsed{0};
    std::chrono::seconds deadline{0};
    std::string Describe() const;
};

// Runs `work` in a forked child and collects the text it returns. A child that has not
// reported after `deadline` is killed, so a decoder that would run for minutes cannot hold the
// test up. The child leaves with _exit: no destructors, no sanitizer leak report of its own.
ChildResult RunInChild(const std::function<std::string()>& work, std::chrono::seconds deadline);

// When a child is given up on: far above the few seconds every case needs even in a sanitizer
// build, so that only a runaway reaches it, however busy the machine.
inline constexpr std::chrono::seconds kChildDeadline{60};

} // namespace redumiro::testing
