/*
 * Fakes the user-interface seam: each dialog call is recorded in the public vectors and answered
 * from the test's queues, oldest first, each answer used once. When a queue runs out, file and
 * text dialogs return nullopt and yes/no questions false. The constructor installs the object as
 * the seam and the destructor sets it back to nullptr.
 */
#include "RecordingUI.h"

namespace redumiro::testing {

namespace {
// An empty queue gives nullopt, the same as a queued nullopt: both read as a cancel.
std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue)
{
    if (queue.empty())
        return std::nullopt;
    auto answer = queue.front();
    queue.pop_front();
    return answer;
}
} // namespace

RecordingUI::RecordingUI()
{
    SetUI(this);
}

RecordingUI::~RecordingUI()
{
    SetUI(nullptr);
}

std::optional<std::string> RecordingUI::OpenFile(const std::string& filter)
{
    openFilters.push_back(filter);
    return Next(openAnswers);
}

std::optional<std::string> RecordingUI::SaveFile(const std::string& filter, const std::string& proposedName)
{
    saveFilters.push_back(filter);
    saveProposals.push_back(proposedName);
    return Next(saveAnswers);
}

std::optional<std::string> RecordingUI::AskText(const std::string& prompt, const std::string& initial)
{
    // Prompt and initial text joined by "|" so one entry records both.
    textPrompts.push_back(prompt + "|" + initial);
    return Next(textAnswers);
}

bool RecordingUI::AskYesNo(const std::string& text)
{
    questions.push_back(text);
    if (yesNoAnswers.empty())
        return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

} // namespace redumiro::testing
