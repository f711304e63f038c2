// The folder list of the folder dialog: the chain of folders from the root down to the current
// one, then the current folder's subfolders, as a classic directory list box.
#pragma once

#include "batchpaths.h"

#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

namespace redumiro {

// One row per folder: the chain to the current folder (open folders, each indented one step
// more), then its subfolders (closed folders, hidden ones left out). Double click or Enter on a
// row makes that folder the current one and runs OnChange. Paths are bytes; rows show them
// decoded for the screen.
class TDirectoryListBox : public QListWidget {
public:
    // Starts on the process's current folder.
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The current folder, normalized (no trailing "/" except the root).
    const std::string& Directory() const { return directory_; }
    // Shows `folder` without running OnChange; false (nothing changed) when it names no
    // existing folder.
    bool SetDirectory(const std::string& folder);
    // As the user opening a folder: shows it, then runs OnChange. False when it names no
    // existing folder.
    bool OpenDirectory(const std::string& folder);
    // Opens the folder of that row (as a double click on it would).
    void OpenRow(int row);

    // The folder each row stands for, in row order.
    const std::vector<std::string>& RowFolders() const { return rowFolders_; }
    // How many of the rows are the chain to the current folder (the rest are subfolders).
    int ChainLength() const { return chainLength_; }

    // The dialog's change handler: runs after the user opened another folder.
    std::function<void()> OnChange;
    // Runs after every change of the current folder, by the user or not (the drive selector
    // follows it).
    std::function<void()> OnDirectoryShown;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    void AddRow(const std::string& folder, const QString& text, int depth, bool open);

    std::string directory_;
    std::vector<std::string> rowFolders_;
    int chainLength_ = 0;
};

} // namespace redumiro
