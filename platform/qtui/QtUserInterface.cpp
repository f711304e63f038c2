/*
 * Turns the program's message, question and file requests into Qt dialogs. Filters arrive as
 * "description|patterns|…" pairs and are rewritten into Qt's ";;" name-filter form. Save dialogs
 * also take the first pattern's extension as their default suffix. Boxes and file dialogs open
 * over DialogParent, and message boxes are TCentredBox so they land centred on it. Texts cross in
 * the local 8-bit encoding, file names through QFile's name encoding.
 */
#include "QtUserInterface.h"

#include "ScreenFit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QUrl>

namespace redumiro {

namespace {

QStringList SplitFilter(const std::string& filter)
{
    // Empty parts are kept, so descriptions stay at even indices and their patterns at odd ones.
    return QString::fromLocal8Bit(filter).split(u'|');
}

QString QtPatterns(const QString& patterns)
{
    // "*.a; *.b;" becomes "*.a *.b": empty pieces are dropped, each kept piece is trimmed, and the
    // pieces are joined with spaces, as Qt separates patterns.
    QStringList parts = patterns.split(u';', Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    return parts.join(u' ');
}

// A message box that opens centred on the window it belongs to. Qt's own placing leaves it off
// the centre by a guess at the desktop's frame, and some desktops place it where they like.
class TCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        // Only a show made by the program, not a spontaneous one from the window system, is
        // recentred, and only when the box has a parent.
        if (!event->spontaneous() && parentWidget())
            CentreOn(*this, *parentWidget());
    }
};

std::optional<std::string> FirstChosen(QFileDialog& dialog)
{
    // A cancelled dialog or one with nothing selected gives no name; otherwise only the first
    // selected file is used.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

} // namespace

QString ToQtNameFilter(const std::string& filter)
{
    const QStringList parts = SplitFilter(filter);
    QStringList entries;
    // Steps over description/pattern pairs; a last description with no pattern part gets "*".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = i + 1 < parts.size() ? QtPatterns(parts[i + 1]) : QStringLiteral("*");
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        // "Desc (*.jpg)" already ends with "(*.jpg)" and is kept as it is; "Other" with "*.a;*.b"
        // becomes "Other (*.a *.b)".
        entries << (description.endsWith(suffix) ? description : description + u' ' + suffix);
    }
    return entries.join(QStringLiteral(";;"));
}

QString DefaultSuffixOf(const std::string& filter)
{
    const QStringList parts = SplitFilter(filter);
    if (parts.size() < 2)
        return {};
    // "*.jpg;*.jpeg" gives "*.jpg" and then "jpg"; a pattern such as "*.*" or "*.jp?" leaves no
    // usable extension and gives empty.
    const QString first = QtPatterns(parts[1]).section(u' ', 0, 0);
    if (!first.startsWith(QStringLiteral("*.")))
        return {};
    const QString extension = first.mid(2);
    if (extension.isEmpty() || extension.contains(u'*') || extension.contains(u'?') ||
        extension.contains(u'['))
        return {};
    return extension;
}

QWidget* TQtUserInterface::DialogParent() const
{
    if (QWidget* dialog = QApplication::activeModalWidget())
        return dialog;
    if (mainWindow_)
        return mainWindow_;
    return QApplication::activeWindow();
}

std::unique_ptr<QMessageBox> TQtUserInterface::MessageBox(QMessageBox::Icon icon, const std::string& text) const
{
    // The only button is Ok, and the title is the application name.
    return std::make_unique<TCentredBox>(icon, QCoreApplication::applicationName(), QString::fromLocal8Bit(text),
                                         QMessageBox::Ok, DialogParent());
}

void TQtUserInterface::ShowMessage(const std::string& text)
{
    MessageBox(QMessageBox::NoIcon, text)->exec();
}

void TQtUserInterface::ShowError(const std::string& text)
{
    MessageBox(QMessageBox::Critical, text)->exec();
}

std::optional<std::string> TQtUserInterface::OpenFile(const std::string& filter)
{
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(ToQtNameFilter(filter));
    return FirstChosen(dialog);
}

std::optional<std::string> TQtUserInterface::SaveFile(const std::string& filter, const std::string& proposedName)
{
    QFileDialog dialog(DialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(ToQtNameFilter(filter));
    dialog.setDefaultSuffix(DefaultSuffixOf(filter));
    // Qt asks nothing about an existing file; the caller asks about the name it writes.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!proposedName.empty())
        dialog.selectFile(QFile::decodeName(proposedName.c_str()));
    return FirstChosen(dialog);
}

bool TQtUserInterface::AskYesNo(const std::string& text)
{
    TCentredBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                    QString::fromLocal8Bit(text), QMessageBox::NoButton, DialogParent());
    QPushButton* yes = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    // Both Enter and Escape answer No, and `clickedButton` is then the No button.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Anything but a click on "Sí" counts as no.
    return box.clickedButton() == yes;
}

std::optional<std::string> TQtUserInterface::AskText(const std::string& prompt, const std::string& initial)
{
    bool accepted = false;
    // Opens over the active window, not DialogParent, and is not recentred by TCentredBox.
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), QCoreApplication::applicationName(),
                              QString::fromLocal8Bit(prompt), QLineEdit::Normal, QString::fromLocal8Bit(initial),
                              &accepted);
    if (!accepted)
        return std::nullopt;
    return text.toLocal8Bit().toStdString();
}

void TQtUserInterface::OpenUrl(const std::string& url)
{
    QDesktopServices::openUrl(QUrl(QString::fromLocal8Bit(url)));
}

} // namespace redumiro
