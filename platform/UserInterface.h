// The seam through which application code reaches message boxes, error boxes, file dialogs
// and the desktop: a Qt implementation in the program, a recording fake in the tests.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace redumiro {

class IUserInterface {
public:
    virtual ~IUserInterface() = default;

    // Simple message box with one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // The application's error box, showing an error's own message.
    virtual void ShowError(const std::string& text) = 0;
    // Open-file dialog. `filter` uses the "Description (*.ext)|*.ext|..." form; the result is
    // the chosen full path, or nothing when the user cancels.
    virtual std::optional<std::string> OpenFile(const std::string& filter) = 0;
    // Save-file dialog, same filter form, starting with `proposedName` (a file name, or empty
    // for none) in its name box. It does not ask about an existing file: the caller knows the
    // name it will really write and asks with AskYesNo.
    virtual std::optional<std::string> SaveFile(const std::string& filter, const std::string& proposedName) = 0;
    // A question with the buttons "Sí" and "No"; true for "Sí". Closing the box answers "No".
    virtual bool AskYesNo(const std::string& text) = 0;
    // Opens a web address with the desktop's URL opener; failures are ignored.
    virtual void OpenUrl(const std::string& url) = 0;
    // A line of text asked for with `prompt`, the box holding `initial` at first; nothing when
    // the user cancels.
    virtual std::optional<std::string> AskText(const std::string& prompt, const std::string& initial) = 0;
};

// The application's default error handling: runs `handler`, and shows any exception that
// escapes it in the error box (its own message), so that the program goes on. Every slot
// connected to a widget signal runs its handler through this; Qt must never see an exception.
void RunGuarded(const std::function<void()>& handler);

// The process-wide seam. Set once at start (the program installs the Qt one, tests a fake).
IUserInterface& UI();
void SetUI(IUserInterface* ui);

} // namespace redumiro
