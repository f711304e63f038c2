// The Qt implementation of the user-interface seam: message and error boxes, file dialogs, URLs.
#pragma once

#include "UserInterface.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

namespace redumiro {

// Boxes and dialogs open centred on the window they belong to (DialogParent) and are titled with
// the application name.
class TQtUserInterface : public IUserInterface {
public:
    // The program's main window, over which boxes open while no dialog of its own is in front.
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }
    // What a box or dialog opens over: the modal dialog in front (the folder dialog), else the
    // main window, else the active window (none: the screen's centre).
    QWidget* DialogParent() const;
    // The box ShowMessage (NoIcon) and ShowError (Critical) show, not yet shown.
    std::unique_ptr<QMessageBox> MessageBox(QMessageBox::Icon icon, const std::string& text) const;

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> OpenFile(const std::string& filter) override;
    // A name typed without an extension gets the extension of the filter's first pattern. Never
    // asks about an existing file: the caller does, about the name it writes.
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& proposedName) override;
    bool AskYesNo(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
    std::optional<std::string> AskText(const std::string& prompt, const std::string& initial) override;

private:
    QPointer<QWidget> mainWindow_;
};

// "Desc (*.jpg)|*.jpg|Other|*.a;*.b" becomes "Desc (*.jpg);;Other (*.a *.b)": Qt reads the
// patterns from the parentheses that end each entry, so they are added where the description
// lacks them. A description without a pattern part gets "*".
QString ToQtNameFilter(const std::string& filter);

// The extension of the filter's first pattern when it has the form "*.ext" ("jpg"), else empty.
QString DefaultSuffixOf(const std::string& filter);

} // namespace redumiro
