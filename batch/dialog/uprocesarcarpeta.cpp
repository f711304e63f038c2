/*
 * Builds the folder dialog's three panels in code and connects their signals, each handler run
 * through Guarded or RunGuarded. A listing comes from the folder list or from SetPhotoList, goes
 * through BuildFileTable into LoadPhotos, and LoadPhotos replaces the data set dsArchivos. It also
 * replaces the vectors fileBytes_ and listedPaths_, which are indexed by table row like the data
 * set, and then reloads the table. The ticked total follows the table's ticks. The preset chooser
 * follows the four encoding controls, and its own signals are blocked while code sets it, so
 * showing a preset never applies one.
 */
#include "uprocesarcarpeta.h"

#include "batchpaths.h"
#include "DirectoryListBox.h"
#include "DriveComboBox.h"
#include "FolderRun.h"
#include "MetadataList.h"
#include "PhotoList.h"
#include "QtControls.h"
#include "ScreenFit.h"
#include "UserInterface.h"
#include "conversions.h"
#include "file_size.h"
#include "files.h"
#include "uDataSetGenerico.h"
#include "uTablaDataSetGenerico.h"
#include "winLinuxUtils.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace redumiro {

namespace {

// Height of the top band. Its controls sit at fixed coordinates inside it, so they need this room.
constexpr int TopBandHeight = 105;
// Fixed width of the button band on the right. BuildFolderPanel also takes it, with
// FolderListWidth, out of the 547-pixel starting width to size the table pane.
constexpr int ButtonBandWidth = 120;
constexpr int FolderListWidth = 169;

// The dialog's font is Tahoma at 11 pixels; where Tahoma is missing, a narrow sans serif keeps
// the labels within their places.
QFont DialogFont()
{
    QFont font;
    // Qt tries these families in order and uses the first one installed.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans Condensed")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

std::string TextOf(const QLineEdit* edit)
{
    // Goes through the local 8-bit encoding, because the size checks and TryStrToInt take narrow
    // strings.
    return edit->text().toLocal8Bit().toStdString();
}

// The file table, telling the dialog of every tick a person changes.
class TTablaArchivos : public TTablaDataSetGenerico {
public:
    // ticked is called after every click on a tick box in the table.
    TTablaArchivos(QObject* owner, std::function<void()> ticked)
        : TTablaDataSetGenerico(owner, "tablaArchivos", 2, 1, 0), ticked_(std::move(ticked))
    {
    }
    // The base class handles the click first, so ticked_ reads a selection that already has the
    // new state.
    void CheckBox_OnClick(TComponent* sender) override
    {
        TTablaDataSetGenerico::CheckBox_OnClick(sender);
        ticked_();
    }

private:
    // Set by LoadPhotos. It updates the ticked total unless every box is being changed at once.
    std::function<void()> ticked_;
};

std::uint64_t FileBytes(const std::string& path)
{
    std::error_code error;
    // The error_code overload reports a missing or unreadable file in error instead of throwing.
    // Such a file counts as 0 bytes.
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes;
}

// Columns of the file table.
constexpr std::int32_t SizeField = 2;
// Columns 0 and 1 hold the shown name without its extension and the extension itself.
// GetSelectedFiles and GetListedFiles join them again.
constexpr std::int32_t TickField = 3;

} // namespace

std::string ExtensionOf(const std::string& path)
{
    // Copies the view, so the result does not depend on `path` staying alive.
    return std::string(ExtensionPart(path));
}

TfProcesarCarpeta::TfProcesarCarpeta(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Procesar Carpeta"));
    setFont(DialogFont());
    QPalette buttonFace = palette();
    // The window background takes the button colour, so the panels look like the buttons.
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    // BuildFolderPanel must come after BuildTopPanel, because it links DriveComboBox1, made in the
    // top band, to the folder list.
    BuildTopPanel();
    BuildButtonPanel();
    BuildFolderPanel();

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    // The folder panel takes all the spare width; the button band keeps its fixed width.
    bottom->addWidget(Panel3, 1);
    bottom->addWidget(Panel2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addLayout(bottom, 1);

    // The height edit belongs to the dialog itself and stands over the top band.
    eAltoMax_px = MakeEdit(this, "", {145, 56, 48, 21});
    // Raised over Panel1, its earlier sibling, whose area it overlaps.
    eAltoMax_px->raise();
    // The edit is not a child of Panel1, so the tab order is set explicitly to go from width to
    // height.
    setTabOrder(eAnchoMax_px, eAltoMax_px);

    // The splitter sizes in BuildFolderPanel assume this starting width of 547.
    resize(547, 540);
    ConnectEvents();
    FormCreate();
    // With no presets the chooser holds only the no-preset entry, and ShowPresetInEffect selects
    // index 0.
    SetPresets({});
}

TfProcesarCarpeta::~TfProcesarCarpeta()
{
    // Release sets dsArchivos to null before `delete this`, so the data set is not released a
    // second time here.
    if (dsArchivos)
        dsArchivos->Release();
}

void TfProcesarCarpeta::BuildTopPanel()
{
    Panel1 = MakePanel(this);
    Panel1->setFixedHeight(TopBandHeight);
    Label3 = MakeLabel(Panel1, "Ancho Máximo [Pixels]:", {28, 32});
    eAnchoMax_px = MakeEdit(Panel1, "", {145, 29, 48, 21});
    Label1 = MakeLabel(Panel1, "Alto Máximo [Pixels]:", {28, 56});
    Label2 = MakeLabel(Panel1, MetadataListCaption, {215, 32});
    cbMetadatos = MakeMetadataList(Panel1, {280, 29, 120, 21});
    DriveComboBox1 = new TDriveComboBox(Panel1);
    DriveComboBox1->setGeometry(1, 81, 163, 19);
    Label4 = MakeLabel(Panel1, "Ajuste:", {215, 8});
    cbAjuste = new QComboBox(Panel1);
    cbAjuste->setGeometry(290, 4, 145, 21);
    Label5 = MakeLabel(Panel1, "Calidad:", {446, 8});
    eCalidad = MakeSpinBox(Panel1, kLeastJpegQuality, kMostJpegQuality, kDefaultJpegQuality, {490, 4, 50, 21});
    Label6 = MakeLabel(Panel1, "Peso máximo [kB]:", {214, 56});
    ePesoMax = MakeSpinBox(Panel1, 0, kMostLimitKilobytes, 0, {310, 53, 90, 21}, NoLimitText);
    // The arrows move the limit 10 kB at a time.
    ePesoMax->setSingleStep(10);
    // Empty until the first listing calls UpdateTickedTotal.
    lbMarcadas = MakeLabel(Panel1, "", {172, 84});
}

void TfProcesarCarpeta::BuildButtonPanel()
{
    Panel2 = MakePanel(this);
    Panel2->setFixedWidth(ButtonBandWidth);
    BSeleccionarTodos = MakeButton(Panel2, "Seleccionar Todos", {6, 17, 107, 25});
    BSeleccionarNinguno = MakeButton(Panel2, "Seleccionar Ninguno", {6, 48, 107, 25});
    BContinuar = MakeButton(Panel2, "Procesar FOTOS", {5, 159, 107, 25});
    BCancelar = MakeButton(Panel2, "Cancelar", {6, 228, 105, 25});
}

void TfProcesarCarpeta::BuildFolderPanel()
{
    Panel3 = MakePanel(this);
    Splitter1 = new QSplitter(Qt::Horizontal, Panel3);
    // Neither pane can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);
    dlBox = new TDirectoryListBox(Splitter1);
    sb_Archivos = new QScrollArea(Splitter1);
    sb_Archivos->setWidgetResizable(false);
    Splitter1->addWidget(dlBox);
    Splitter1->addWidget(sb_Archivos);
    // When the dialog widens, the extra width goes to the table, not the folder list.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // 547 − 120 − 169 gives the table 258 pixels at the starting width.
    Splitter1->setSizes({FolderListWidth, 547 - ButtonBandWidth - FolderListWidth});
    cbSubcarpetas = new QCheckBox(QStringLiteral("Incluir subcarpetas"), Panel3);
    cbSoloNuevas = new QCheckBox(QStringLiteral("Solo las fotos nuevas o cambiadas"), Panel3);
    auto* boxes = new QHBoxLayout;
    boxes->setContentsMargins(4, 2, 4, 2);
    boxes->addWidget(cbSubcarpetas);
    boxes->addWidget(cbSoloNuevas);
    boxes->addStretch(1);
    auto* layout = new QVBoxLayout(Panel3);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(Splitter1, 1);
    layout->addLayout(boxes);
    // The drive selector changes the folder list, so both must exist by this point.
    DriveComboBox1->SetDirList(dlBox);
}

void TfProcesarCarpeta::ConnectEvents()
{
    // OnChange is a plain callback member, not a Qt signal, so it is assigned rather than
    // connected.
    dlBox->OnChange = [this] { dlBoxChange(); };
    connect(BSeleccionarTodos, &QPushButton::clicked, this, Guarded([this] { BSeleccionarTodosClick(); }));
    connect(BSeleccionarNinguno, &QPushButton::clicked, this, Guarded([this] { BSeleccionarNingunoClick(); }));
    connect(BContinuar, &QPushButton::clicked, this, Guarded([this] { BContinuarClick(); }));
    connect(BCancelar, &QPushButton::clicked, this, Guarded([this] { BCancelarClick(); }));
    // Toggling the box lists the files again and drops earlier ticks. SetDescent blocks this
    // signal and lists again itself.
    connect(cbSubcarpetas, &QCheckBox::toggled, this, Guarded([this] { RefreshFileTable(); }));
    // activated fires only when the user chooses an entry, not on setCurrentIndex.
    // ShowPresetInEffect can therefore select an entry without applying its preset.
    connect(cbAjuste, &QComboBox::activated, this, [this](int index) { RunGuarded([=, this] { cbAjusteChange(index); }); });
    // Any change to the sizes, quality or limit matches the chooser to a preset again. The edits
    // made by cbAjusteChange also come through here.
    const auto changed = Guarded([this] { ShowPresetInEffect(); });
    connect(eCalidad, &QSpinBox::valueChanged, this, changed);
    connect(ePesoMax, &QSpinBox::valueChanged, this, changed);
    connect(eAnchoMax_px, &QLineEdit::textChanged, this, changed);
    connect(eAltoMax_px, &QLineEdit::textChanged, this, changed);
}

void TfProcesarCarpeta::FormCreate()
{
    tablaArchivos = nullptr;
    dsArchivos = nullptr;
}

void TfProcesarCarpeta::SetFolder(const std::string& folder)
{
    // An empty or missing folder leaves the current listing as it is.
    if (folder.empty() || !FolderExists(folder))
        return;
    // Lists again only when the folder list took the folder.
    if (dlBox->SetDirectory(folder))
        RefreshFileTable();
}

std::string TfProcesarCarpeta::GetFolder() const
{
    return dlBox->Directory();
}

TMetadataChoice TfProcesarCarpeta::MetadataChoice() const
{
    return ChosenMetadata(*cbMetadatos);
}

TDescent TfProcesarCarpeta::Descent() const
{
    return cbSubcarpetas->isChecked() ? TDescent::Subfolders : TDescent::ThisFolder;
}

bool TfProcesarCarpeta::OnlyNewPhotos() const
{
    return cbSoloNuevas->isChecked();
}

void TfProcesarCarpeta::SetDescent(TDescent descent)
{
    // If the descent is unchanged, nothing is listed again.
    if (descent == Descent())
        return;
    {
        // The signal is blocked so toggled does not list again on its own. The code below lists
        // again only when there was a listing before.
        const QSignalBlocker quiet(cbSubcarpetas);
        cbSubcarpetas->setChecked(descent == TDescent::Subfolders);
    }
    if (dsArchivos)
        RefreshFileTable();
}

void TfProcesarCarpeta::SetOnlyNewPhotos(bool onlyNew)
{
    cbSoloNuevas->setChecked(onlyNew);
}

TDAofString TfProcesarCarpeta::GetSelectedFiles()
{
    TDAofString files;
    // Empty until the first listing has made both the table and the data set.
    if (!tablaArchivos || !dsArchivos)
        return files;
    for (const std::int32_t index : tablaArchivos->GetSelected()) {
        const TDataRecord* record = dsArchivos->GetRecord(index);
        if (record)
            files.push_back(record->GetValue(0) + record->GetValue(1));
    }
    return files;
}

TDAofString TfProcesarCarpeta::GetListedFiles() const
{
    TDAofString files;
    if (!dsArchivos)
        return files;
    for (std::int32_t index = 0; index < dsArchivos->RecordCount(); ++index) {
        const TDataRecord* record = dsArchivos->GetRecord(index);
        if (record)
            files.push_back(record->GetValue(0) + record->GetValue(1));
    }
    return files;
}

TDAofString TfProcesarCarpeta::GetSelectedPaths()
{
    TDAofString paths;
    if (!tablaArchivos || !dsArchivos)
        return paths;
    for (const std::int32_t index : tablaArchivos->GetSelected())
        if (index >= 0 && static_cast<std::size_t>(index) < listedPaths_.size())
            paths.push_back(listedPaths_[static_cast<std::size_t>(index)]);
    return paths;
}

void TfProcesarCarpeta::SetPhotoList(const std::vector<std::string>& paths)
{
    // Set first and never cleared. From then on, RefreshFileTable ignores folder changes.
    listMode_ = true;
    const std::vector<std::string> photos = ListedPhotos(paths);
    // When none of the paths gave a photo, the shared folder is worked out from the paths as
    // given.
    const std::string common = CommonFolder(photos.empty() ? paths : photos);
    // If there is no shared folder, the folder list stays where it was.
    if (!common.empty())
        dlBox->SetDirectory(common);
    dlBox->setEnabled(false);
    DriveComboBox1->setEnabled(false);
    LoadPhotos(photos, ShownNames(photos));
}

void TfProcesarCarpeta::Release()
{
    if (dsArchivos) {
        // Set to null so the destructor, run by `delete this`, does not release it again.
        dsArchivos->Release();
        dsArchivos = nullptr;
    }
    delete this;
}

void TfProcesarCarpeta::RefreshFileTable()
{
    if (listMode_)  // a list of photos stays as it was given
        return;
    const std::string folder = GetFolder();
    if (folder.empty())
        return;
    // GetFolder gives no trailing separator except for the root, so one is added for the listing.
    BuildFileTable(WithTrailingSeparator(folder));
}

void TfProcesarCarpeta::BuildFileTable(const std::string& folder)
{
    // The name alone, or its path from the folder when the subfolders are listed.
    const std::vector<TListedPhoto> photos = ListPhotos(folder, Descent());
    std::vector<std::string> paths;
    std::vector<std::string> shown;
    paths.reserve(photos.size());
    shown.reserve(photos.size());
    for (const TListedPhoto& photo : photos) {
        // shown is what the table displays and paths is what processing uses. LoadPhotos pairs
        // them by index.
        shown.emplace_back(photo.Relative());
        paths.push_back(photo.path);
    }
    LoadPhotos(paths, shown);
}

void TfProcesarCarpeta::LoadPhotos(const std::vector<std::string>& paths, const std::vector<std::string>& shown)
{
    // Every listing replaces the data set as a whole, so earlier ticks are lost.
    if (dsArchivos) {
        dsArchivos->Release();
        dsArchivos = nullptr;
    }
    dsArchivos = new TDataSetStringGrid({"Archivo", "Extensión", "Tamaño", "Subir"},
                                        static_cast<std::int32_t>(paths.size()), -1);
    fileBytes_.assign(paths.size(), 0);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        TDataRecord* record = dsArchivos->RecordAt(static_cast<std::int32_t>(i));
        // For example, a shown name "2024/playa.jpg" puts "2024/playa" in column 0 and ".jpg" in
        // column 1.
        const std::string_view extension = ExtensionPart(shown[i]);
        record->SetValue(0, shown[i].substr(0, shown[i].size() - extension.size()));
        record->SetValue(1, std::string(extension));
        fileBytes_[i] = FileBytes(paths[i]);
        // A size of 0 (unknown or empty file) shows as a blank cell, not "0".
        record->SetValue(SizeField, fileBytes_[i] ? FormatFileSize(fileBytes_[i]) : std::string());
        // "-1" in the tick column starts every row ticked.
        record->SetValue(TickField, "-1");
    }
    listedPaths_ = paths;

    // Made once and then reused. Later listings only reload it, so the check column and the
    // callback are set up a single time.
    if (!tablaArchivos) {
        tablaArchivos = new TTablaArchivos(sb_Archivos, [this] {
            // During Select All or Select None, tickingAll_ skips the total for each box. The
            // button handler then works it out once.
            if (!tickingAll_)
                RunGuarded([this] { UpdateTickedTotal(); });
        });
        tablaArchivos->SetCheckColumn(TickField, "Subir");
        sb_Archivos->setWidget(tablaArchivos);
    }
    tablaArchivos->LoadDataSet(*dsArchivos);
    // Refreshes the label for the new listing, which starts with every row ticked.
    UpdateTickedTotal();
}

void TfProcesarCarpeta::UpdateTickedTotal()
{
    if (!tablaArchivos) {
        lbMarcadas->clear();
        return;
    }
    std::uint64_t bytes = 0;
    const TDAofNInt ticked = tablaArchivos->GetSelected();
    for (const std::int32_t index : ticked)
        if (index >= 0 && static_cast<std::size_t>(index) < fileBytes_.size())
            bytes += fileBytes_[static_cast<std::size_t>(index)];
    const std::size_t listed = fileBytes_.size();
    std::string text = IntToStr(static_cast<long long>(ticked.size())) + " de " +
                       IntToStr(static_cast<long long>(listed)) + (listed == 1 ? " foto marcada" : " fotos marcadas");
    if (!ticked.empty())
        text += ": " + FormatFileSize(bytes);
    lbMarcadas->setText(QString::fromUtf8(text));
    // The label sits at a fixed position with no layout, so it is resized to fit its text.
    lbMarcadas->adjustSize();
}

void TfProcesarCarpeta::SetPresets(std::vector<TPreset> presets)
{
    presets_ = std::move(presets);
    // Blocked while refilling. Index 0 is always the no-preset entry, and presets_[i] sits at
    // index i + 1.
    const QSignalBlocker quiet(cbAjuste);
    cbAjuste->clear();
    cbAjuste->addItem(QString::fromUtf8(NoPresetName));
    for (const TPreset& preset : presets_)
        cbAjuste->addItem(QString::fromUtf8(preset.name));
    ShowPresetInEffect();
}

TCopyEncoding TfProcesarCarpeta::CopyEncoding() const
{
    // The kB from the spin box times kLimitKilobyte gives bytes. 0 stays 0, meaning no limit.
    return {eCalidad->value(), static_cast<std::uint64_t>(ePesoMax->value()) * kLimitKilobyte};
}

void TfProcesarCarpeta::SetCopyEncoding(const TCopyEncoding& encoding)
{
    eCalidad->setValue(encoding.quality);
    // LimitKilobytes rounds up and caps the value to the spin box's range.
    ePesoMax->setValue(LimitKilobytes(encoding.maxBytes));
}

void TfProcesarCarpeta::ShowPresetInEffect()
{
    const std::optional<std::int32_t> width = TryStrToInt(TextOf(eAnchoMax_px));
    const std::optional<std::int32_t> height = TryStrToInt(TextOf(eAltoMax_px));
    const TCopyEncoding encoding = CopyEncoding();
    std::optional<std::size_t> preset;
    // A preset can match only when both sizes read as whole numbers; otherwise the chooser shows
    // the no-preset entry.
    if (width && height)
        preset = PresetInEffect(presets_, *width, *height, encoding.quality, encoding.maxBytes);
    const QSignalBlocker quiet(cbAjuste);
    cbAjuste->setCurrentIndex(preset ? static_cast<int>(*preset) + 1 : 0);
}

void TfProcesarCarpeta::cbAjusteChange(int index)
{
    // Index 0 is the no-preset entry, so choosing it leaves the values as they are.
    if (index < 1 || index > static_cast<int>(presets_.size()))
        return;
    const TPreset preset = presets_[static_cast<std::size_t>(index) - 1];
    // Each setText and setValue fires ShowPresetInEffect along the way, on values only partly set.
    // The final call matches on all four.
    eAnchoMax_px->setText(QString::fromStdString(IntToStr(preset.width)));
    eAltoMax_px->setText(QString::fromStdString(IntToStr(preset.height)));
    SetCopyEncoding({preset.quality, preset.maxBytes});
    ShowPresetInEffect();
}

int TfProcesarCarpeta::ShowModal()
{
    return exec();
}

// The dialog opens centred on its owner, the main window. A list of photos from several folders
// shows longer names: the dialog opens as much wider as its table needs, within the screen, so
// that the tick column is in view.
void TfProcesarCarpeta::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimised window is
    // restored. Only the dialog's own show resizes and centres it.
    if (event->spontaneous())
        return;
    if (listMode_ && tablaArchivos) {
        // How far the table plus a vertical scroll bar overflows the viewport. For example, a
        // 700-wide table, a 15-wide bar and a 400-wide viewport give 315, so a 547-wide dialog
        // grows to 862 if the screen allows.
        const int missing = tablaArchivos->width() + sb_Archivos->verticalScrollBar()->sizeHint().width() -
                            sb_Archivos->viewport()->width();
        // The screen's usable width minus the window frame. Without a screen it is the current
        // width, so the dialog keeps its size.
        const int room = screen() ? screen()->availableGeometry().width() - (frameGeometry().width() - width()) : width();
        if (missing > 0)
            resize(std::max(width(), std::min(width() + missing, room)), height());
    }
    if (parentWidget())
        CentreOn(*this, *parentWidget());
}

void TfProcesarCarpeta::dlBoxChange()
{
    RefreshFileTable();
}

void TfProcesarCarpeta::BSeleccionarTodosClick()
{
    if (tablaArchivos) {
        // Set around the call so the callback for each box skips the total, which is worked out
        // once below.
        tickingAll_ = true;
        tablaArchivos->SelectAll();
        tickingAll_ = false;
    }
    UpdateTickedTotal();
}

void TfProcesarCarpeta::BSeleccionarNingunoClick()
{
    if (tablaArchivos) {
        tickingAll_ = true;
        tablaArchivos->SelectNone();
        tickingAll_ = false;
    }
    UpdateTickedTotal();
}

void TfProcesarCarpeta::BContinuarClick()
{
    // The width is checked before the height. check.side chooses which edit gets the focus.
    const TSizeCheck check = CheckMaxSize(TextOf(eAnchoMax_px), TextOf(eAltoMax_px));
    if (!check.error.empty())
        return Refuse(check.error.c_str(), check.side == TSizeSide::Width ? eAnchoMax_px : eAltoMax_px);
    accept();
}

void TfProcesarCarpeta::Refuse(const char* message, QLineEdit* edit)
{
    UI().ShowMessage(message);
    edit->setFocus();
}

void TfProcesarCarpeta::BCancelarClick()
{
    reject();
}

} // namespace redumiro
