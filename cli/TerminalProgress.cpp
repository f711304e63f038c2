/*
 * Builds the terminal progress line and keeps it redrawn. FormatProgressLine lays out the bar, the
 * count, the clock and a name fitted to the width; TerminalProgress, as a BatchObserver, holds the
 * total, the count done, the current name and the start time, and redraws the line at every event.
 * Started must come first, because it sets the start time the clock counts from.
 */
#include "TerminalProgress.h"

#include "conversions.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace redumiro::cli {

namespace {

constexpr int kBarCells = 20;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Continuation bytes are counted only when they follow a lead byte; a stray one is a column.
std::size_t Columns(const std::string& text)
{
    // A byte from 0xC0 up opens a sequence whose continuation bytes add nothing, so "é" (C3 A9) is
    // one column.
    std::size_t columns = 0;
    bool inSequence = false;
    for (unsigned char c : text) {
        if (IsContinuationByte(c) && inSequence)
            continue;
        ++columns;
        inSequence = c >= 0xC0;
    }
    return columns;
}

// The longest start of `text` that takes at most `columns` columns, cut between characters.
std::string FirstColumns(const std::string& text, std::size_t columns)
{
    std::size_t used = 0;
    bool inSequence = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsContinuationByte(c) && inSequence)
            continue;
        // Stopping at a lead byte once the room is used cuts before that whole character, so no
        // sequence is split.
        if (used == columns)
            return text.substr(0, i);
        ++used;
        inSequence = c >= 0xC0;
    }
    return text;
}

std::string Clock(double seconds)
{
    // Negative times show as 00:00; 3725 seconds gives "1:02:05".
    const long total = static_cast<long>(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    return text;
}

int TerminalColumns()
{
    winsize size{};
    // Width comes from standard error, then COLUMNS, then 80; it is measured once, at
    // construction, so a later resize is not seen.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* env = std::getenv("COLUMNS"); env && std::atoi(env) > 0)
        return std::atoi(env);
    return 80;
}

} // namespace

std::string FormatProgressLine(std::size_t done, std::size_t total, const std::string& current,
                               double elapsedSeconds, int columns)
{
    // With 5 of 20 done, 5 * 20 / 20 = 5 cells; min keeps an overcount from overfilling the bar.
    const std::size_t filled = total == 0 ? kBarCells : std::min(done, total) * kBarCells / total;
    std::string line(1, '[');
    line.append(filled, '#').append(kBarCells - filled, '.').append("]  ");
    line.append(std::to_string(done)).append("/").append(std::to_string(total));
    line.append("  ").append(Clock(elapsedSeconds));
    // One column is kept free so that the line never wraps; a width of 0 or 1 leaves no room.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    const std::string name = PrintableName(current);
    if (name.empty() || line.size() + 2 >= room)
        return FirstColumns(line, room);
    const std::size_t nameRoom = room - line.size() - 2;
    if (Columns(name) <= nameRoom)
        return line + "  " + name;
    // The "..." alone takes 3 columns, so a name gets no room and is left out.
    if (nameRoom <= 3)
        return line;
    return line + "  " + FirstColumns(name, nameRoom - 3) + "...";
}

TerminalProgress::TerminalProgress(std::ostream& terminal)
    : terminal_(terminal), columns_(TerminalColumns())
{
}

void TerminalProgress::Started(std::size_t total)
{
    total_ = total;
    start_ = std::chrono::steady_clock::now();
    Draw();
}

void TerminalProgress::FileStarted(const std::string& name)
{
    current_ = name;
    Draw();
}

void TerminalProgress::FileFinished(const std::string&, bool)
{
    // Counted whether or not the file was written.
    ++done_;
    Draw();
}

void TerminalProgress::Finished()
{
    current_.clear();
    Draw();
    terminal_ << '\n' << std::flush;
}

void TerminalProgress::Draw()
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    // "\x1b[K" clears what a longer previous line left behind.
    terminal_ << '\r' << FormatProgressLine(done_, total_, current_, elapsed.count(), columns_)
              << "\x1b[K" << std::flush;
}

} // namespace redumiro::cli
