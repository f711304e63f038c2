// Times the folder dialog on one folder as a person opening it would see it: from making the
// dialog to its first complete picture, then "Seleccionar Ninguno" and "Seleccionar Todos" each
// until drawn again, then a scroll through the whole file list a page at a time, every page
// drawn. Prints one line of key=value figures; peak memory is the process's largest resident
// set (VmHWM), so run it once per folder and compare with a run on an empty folder.
// Usage: bench_folder_dialog FOLDER   (under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_folder_dialog FOLDER\n");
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
    auto* dialog = new TfProcesarCarpeta(nullptr);
    dialog->SetFolder(folder);
    dialog->show();
    while (dialog->windowHandle() && !dialog->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    DrawNow(*dialog);
    const double readyMs = Milliseconds(timer);
    const long rssKb = StatusKb("VmRSS");
    const int photos = dialog->dsArchivos ? dialog->dsArchivos->RecordCount() : 0;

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

    // A page at a time from the top to the end, as with Page Down held.
    QScrollBar* bar = dialog->sb_Archivos->verticalScrollBar();
    std::vector<double> pages;
    QElapsedTimer whole;
    whole.start();
    for (int value = bar->minimum(); value < bar->maximum();) {
        value = std::min(value + bar->pageStep(), bar->maximum());
        timer.restart();
        bar->setValue(value);
        DrawNow(*dialog);
        pages.push_back(Milliseconds(timer));
    }
    const double scrollMs = Milliseconds(whole);

    std::printf("photos=%d ready_ms=%.0f rss_mb=%.1f peak_mb=%.1f none_ms=%.1f all_ms=%.1f "
                "pages=%zu scroll_ms=%.0f page_median_ms=%.2f page_max_ms=%.1f\n",
                photos, readyMs, static_cast<double>(rssKb) / 1024,
                static_cast<double>(StatusKb("VmHWM")) / 1024, noneMs, allMs, pages.size(), scrollMs,
                Median(pages), pages.empty() ? 0.0 : *std::max_element(pages.begin(), pages.end()));
    dialog->Release();
    SetUI(nullptr);
    // The buttons must have acted, or the figures would time nothing.
    return noneLeft == 0 && allTicked == static_cast<std::size_t>(photos) ? 0 : 1;
}
