// The progress line the command-line tool redraws on a terminal: files done of the total, time
// spent, and the file most recently started.
#pragma once

#include "BatchCommand.h"

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>

namespace redumiro::cli {

// One progress line, never wider than `columns` - 1 terminal columns (so that it never wraps):
// "[#####...............]  5/20  00:42  playa.jpg". The bar has 20 cells, filled in proportion
// to done / total (full when total is 0). Time is mm:ss, or h:mm:ss from one hour on. The file
// name comes last, shown through PrintableName (so it cannot move the cursor or turn the line
// around), and is cut with "..." when it does not fit. Columns are counted as UTF-8 characters.
std::string FormatProgressLine(std::size_t done, std::size_t total, const std::string& current,
                               double elapsedSeconds, int columns);

// Redraws the line on `terminal` with a carriage return at every event and ends it with a newline
// when the run finishes.
class TerminalProgress : public BatchObserver {
public:
    explicit TerminalProgress(std::ostream& terminal);

    void Started(std::size_t total) override;
    void FileStarted(const std::string& name) override;
    void FileFinished(const std::string& name, bool written) override;
    void Finished() override;

private:
    void Draw();

    std::ostream& terminal_;
    int columns_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    std::string current_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace redumiro::cli
