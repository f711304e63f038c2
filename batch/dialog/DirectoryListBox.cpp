/*
 * Shows a folder tree as a flat list: the chain of folders from the root down to the current
 * folder, then the current folder's subfolders. rowFolders_ is kept parallel to the rows, so a row
 * index always maps back to its path. Fill rebuilds both from directory_. SetDirectory checks and
 * stores a new folder, refills, then runs OnDirectoryShown, and OpenDirectory adds OnChange on
 * top. Double click and Enter both reach OpenRow through RunGuarded. The delegate indents each row
 * by the depth that AddRow stores on its item.
 */
#include "DirectoryListBox.h"

#include "batchpaths.h"
#include "UserInterface.h"
#include "files.h"

#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace redumiro {

namespace {

constexpr int ItemHeight = 16;
constexpr int IndentPerLevel = 8;
// Item data slot for the row's depth in the tree: AddRow writes it and the delegate reads it; a
// missing value reads as 0, which means no indent.
constexpr int DepthRole = Qt::UserRole + 1;

// Indents each row by its depth in the folder tree; the highlight starts at the indent, so the
// chain reads as a staircase down to the current folder.
class FolderRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        // Moving the left edge shifts the icon, the text and the selection highlight together. For
        // example, depth 3 gives 3 * 8 = 24 px.
        indented.rect.adjust(Indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        // The height is always ItemHeight, which is what allows setUniformItemSizes. The width
        // includes the indent, so deep rows still fit in the horizontal scroll range.
        return {natural.width() + Indent(index), ItemHeight};
    }

private:
    static int Indent(const QModelIndex& index) { return index.data(DepthRole).toInt() * IndentPerLevel; }
};

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new FolderRowDelegate(this));
    setUniformItemSizes(true);
    setIconSize({16, 16});
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // row(item) is the same index as in rowFolders_, because AddRow appends one path per item
        // in row order.
        RunGuarded([this, item] { OpenRow(row(item)); });
    });
    directory_ = CurrentProcessFolder();
    Fill();
}

bool TDirectoryListBox::SetDirectory(const std::string& folder)
{
    // A relative folder is normalized with the current folder as the base, so the result depends
    // on directory_ before the change.
    const std::string normalized = NormalizeFolder(folder, directory_);
    // When the folder does not exist, nothing changes: the rows, directory_ and both callbacks are
    // left alone.
    if (!FolderExists(normalized))
        return false;
    directory_ = normalized;
    Fill();
    if (OnDirectoryShown)
        OnDirectoryShown();
    return true;
}

bool TDirectoryListBox::OpenDirectory(const std::string& folder)
{
    if (!SetDirectory(folder))
        return false;
    if (OnChange)
        OnChange();
    return true;
}

void TDirectoryListBox::OpenRow(int row)
{
    // Rows out of range, including the -1 that currentRow gives when nothing is selected, are
    // ignored.
    if (row >= 0 && row < static_cast<int>(rowFolders_.size()))
        OpenDirectory(rowFolders_[static_cast<std::size_t>(row)]);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Taken here so that the dialog does not also treat Enter as pressing a button.
        event->accept();
        RunGuarded([this] { OpenRow(currentRow()); });
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::Fill()
{
    clear();
    rowFolders_.clear();
    const std::vector<std::string> chain = FolderChain(directory_);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::string& folder = chain[i];
        // The first chain entry is the root, shown as "/". Every other entry shows only its last
        // path part, decoded from bytes with the local file-name encoding.
        const QString text = i == 0 ? QStringLiteral("/") : QFile::decodeName(QByteArray::fromStdString(
                                                                std::string(LastPart(folder))));
        AddRow(folder, text, static_cast<int>(i), true);
    }
    // Set before the subfolders are added, because they sit one level below the chain's last
    // entry. For /home/ana, the chain rows get depths 0, 1 and 2, and every subfolder gets depth
    // 3.
    chainLength_ = static_cast<int>(chain.size());
    for (const std::string& name : EnumerateFolders(directory_))
        AddRow(ChildPath(directory_, name), QFile::decodeName(QByteArray::fromStdString(name)), chainLength_, false);
    // Selects the last chain row, which is the current folder, and scrolls it into view.
    setCurrentRow(chainLength_ - 1);
    scrollToItem(currentItem());
}

void TDirectoryListBox::AddRow(const std::string& folder, const QString& text, int depth, bool open)
{
    auto* item = new QListWidgetItem(style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon),
                                     text, this);
    item->setData(DepthRole, depth);
    item->setToolTip(QFile::decodeName(QByteArray::fromStdString(folder)));
    // Pushed in the same order the item is appended, which keeps rowFolders_[i] matching row i.
    rowFolders_.push_back(folder);
}

} // namespace redumiro
