// A fake of the user-interface seam that records what would have been shown and answers the
// file dialogs from queues that the test fills.
#pragma once

#include "UserInterface.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace redumiro::testing {

class RecordingUI : public IUserInterface {
public:
    // Installs itself as the process seam for its lifetime.
    RecordingUI();
    ~RecordingUI() override;

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::optional<std::string> OpenFile(const std::string& filter) override;
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& proposedName) override;
    void OpenUrl(const std::string& url) override { urls.push_back(url); }
    bool AskYesNo(const std::string& text) override;
    std::optional<std::string> AskText(const std::string& prompt, const std::string& initial) override;

    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::string> urls;
    std::vector<std::string> openFilters, saveFilters;
    std::vector<std::string> saveProposals;  // the name each save dialog started with
    // Answers for the next dialogs; an empty queue (or nullopt) means the user cancels.
    std::deque<std::optional<std::string>> openAnswers, saveAnswers;
    // Questions asked, and the answers to give them; an empty queue answers "No".
    std::vector<std::string> questions;
    std::deque<bool> yesNoAnswers;
    // Texts asked for ("<prompt>|<initial text>"), and the answers; an empty queue cancels.
    std::vector<std::string> textPrompts;
    std::deque<std::optional<std::string>> textAnswers;

};

} // namespace redumiro::testing
