// The Qt implementation of the user-interface seam: message and error boxes, file dialogs, URLs.
#pragma once

#include "UserInterface.h"

#include <QString>

#include <string>

namespace redumiro {

// Boxes and dialogs open over the active window and are titled with the application name.
class TQtUserInterface : public IUserInterface {
public:
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> OpenFile(const std::string& filter) override;
    // A name typed without an extension gets the extension of the filter's first pattern. Never
    // asks about an existing file: the caller does, about the name it writes.
    std::optional<std::string> SaveFile(const std::string& filter) override;
    bool AskYesNo(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
};

// "Desc (*.jpg)|*.jpg|Other|*.a;*.b" becomes "Desc (*.jpg);;Other (*.a *.b)": Qt reads the
// patterns from the parentheses that end each entry, so they are added where the description
// lacks them. A description without a pattern part gets "*".
QString ToQtNameFilter(const std::string& filter);

// The extension of the filter's first pattern when it has the form "*.ext" ("jpg"), else empty.
QString DefaultSuffixOf(const std::string& filter);

} // namespace redumiro
