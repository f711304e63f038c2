/*
 * Holds the process-wide IUserInterface that UI() returns, and reports handlers' escaping
 * exceptions through its error box.
 */
#include "UserInterface.h"

#include "errors.h"

#include <cassert>
#include <exception>
#include <new>

namespace redumiro {

namespace {
IUserInterface* g_ui = nullptr;
}

IUserInterface& UI()
{
    assert(g_ui && "SetUI must be called before any dialog is shown");
    return *g_ui;
}

void SetUI(IUserInterface* ui) { g_ui = ui; }

void RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, which it derives from, so memory failures show the
        // program's own out-of-memory message.
        UI().ShowError(EOutOfMemory().what());
    } catch (const std::exception& e) {
        UI().ShowError(e.what());
    } catch (...) {
        UI().ShowError("Error");
    }
}

} // namespace redumiro
