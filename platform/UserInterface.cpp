#include "UserInterface.h"

#include <cassert>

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

} // namespace redumiro
