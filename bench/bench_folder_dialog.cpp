// Times the folder dialog on one folder as a person opening it would see it: from making the
// dialog to its first complete picture (wall and processor time), then "Seleccionar Ninguno" and
// "Seleccionar Todos" each until drawn again, then scrolling the file list a page at a time from
// the top (at most 300 pages, as with Page Down held) and in 100 jumps spread over the whole list
// (as when the scroll bar's thumb is dragged), every step drawn. Prints one line of key=value
// figures; peak memory is the process's largest resident set (VmHWM), so run it once per folder
// and compare with a run on an empty folder. With --ready-only it stops once the dialog is
// ready (for builds whose buttons and scrolling take minutes on a big folder).
// Usage: bench_folder_dialog FOLDER [--ready-only]   (under xvfb-run, or QT_QPA_PLATFORM=offscreen)
#include "QtUserInterface.h"
#include "UserInterface.h"
#include "uDataSetGenerico.h"
#include "uprocesarcarpeta.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

using namespace redumiro;

namespace {

// A line of /proc/self/status in kB, e.g. "VmHWM".
long StatusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Lets the window system show what is pending, then draws the whole dialog at once.
void DrawNow(QWidget& dialog)
{
    QCoreApplication::processEvents();
    dialog.repaint();
    QCoreApplication::processEvents();
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

double ProcessorMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Milliseconds of each step: the scroll bar set to each value in turn and the dialog drawn.
std::vector<double> Scroll(QWidget& dialog, QScrollBar& bar, const std::vector<int>& values)
{
    std::vector<double> steps;
    QElapsedTimer timer;
    for (const int value : values) {
        timer.restart();
        bar.setValue(value);
        DrawNow(dialog);
        steps.push_back(Milliseconds(timer));
    }
    return steps;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool readyOnly = argc == 3 && std::string(argv[2]) == "--ready-only";
    if (argc != 2 && !readyOnly) {
        std::fprintf(stderr, "usage: bench_folder_dialog FOLDER [--ready-only]\n");
        return 2;
    }
    const std::string folder = argv[1];
    TQtUserInterface ui;
    SetUI(&ui);

    // The program is running when a person opens the dialog: fonts and styles are loaded.
    {
        auto* warm = new TfProcesarCarpeta(nullptr);
        warm->show();
        DrawNow(*warm);
        warm->Release();
    }

    QElapsedTimer timer;
    timer.start();
    const double processorStart = ProcessorMilliseconds();
    auto* dialog = new TfProcesarCarpeta(nullptr);
    dialog->SetFolder(folder);
    dialog->show();
    while (dialog->windowHandle() && !dialog->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    DrawNow(*dialog);
    const double readyMs = Milliseconds(timer);
    const double readyProcessorMs = ProcessorMilliseconds() - processorStart;
    const long rssKb = StatusKb("VmRSS");
    const int photos = dialog->dsArchivos ? dialog->dsArchivos->RecordCount() : 0;
    if (readyOnly) {
        std::printf("photos=%d ready_ms=%.0f ready_cpu_ms=%.0f rss_mb=%.1f peak_mb=%.1f\n", photos, readyMs,
                    readyProcessorMs, static_cast<double>(rssKb) / 1024,
                    static_cast<double>(StatusKb("VmHWM")) / 1024);
        return 0;
    }

    timer.restart();
    dialog->BSeleccionarNinguno->click();
    DrawNow(*dialog);
    const double noneMs = Milliseconds(timer);
    const std::size_t noneLeft = dialog->GetSelectedFiles().size();

    timer.restart();
    dialog->BSeleccionarTodos->click();
    DrawNow(*dialog);
    const double allMs = Milliseconds(timer);
    const std::size_t allTicked = dialog->GetSelectedFiles().size();

    QScrollBar* bar = dialog->sb_Archivos->verticalScrollBar();
    std::vector<int> pageValues;
    for (int value = bar->minimum(); value < bar->maximum() && pageValues.size() < 300;) {
        value = std::min(value + bar->pageStep(), bar->maximum());
        pageValues.push_back(value);
    }
    const std::vector<double> pages = Scroll(*dialog, *bar, pageValues);
    // Jumps back and forth over the list, every one far from the last.
    std::vector<int> jumpValues;
    if (bar->maximum() > bar->minimum())
        for (int k = 0; k < 100; ++k)
            jumpValues.push_back(bar->minimum() + static_cast<int>(static_cast<long long>(k * 37 % 100)
                                                                   * (bar->maximum() - bar->minimum()) / 99));
    const std::vector<double> jumps = Scroll(*dialog, *bar, jumpValues);
    const auto largest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };

    std::printf("photos=%d ready_ms=%.0f ready_cpu_ms=%.0f rss_mb=%.1f peak_mb=%.1f none_ms=%.1f "
                "all_ms=%.1f pages=%zu page_median_ms=%.2f page_max_ms=%.1f jumps=%zu "
                "jump_median_ms=%.2f jump_max_ms=%.1f\n",
                photos, readyMs, readyProcessorMs, static_cast<double>(rssKb) / 1024,
                static_cast<double>(StatusKb("VmHWM")) / 1024, noneMs, allMs, pages.size(), Median(pages),
                largest(pages), jumps.size(), Median(jumps), largest(jumps));
    dialog->Release();
    SetUI(nullptr);
    // The buttons must have acted, or the figures would time nothing.
    return noneLeft == 0 && allTicked == static_cast<std::size_t>(photos) ? 0 : 1;
}
