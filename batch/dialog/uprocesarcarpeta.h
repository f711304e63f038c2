// TfProcesarCarpeta: the modal dialog in which the user picks a folder, ticks its JPEG files in
// a table and confirms the maximum width and height. It lists and validates; it writes nothing.
#pragma once

#include "FolderRun.h"
#include "ReducePhotoFile.h"
#include "presets.h"
#include "copy_metadata.h"
#include "xMatDefs.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;

namespace redumiro {

class TDataSetStringGrid;
class TDirectoryListBox;
class TDriveComboBox;
class TTablaDataSetGenerico;

// Caption "Procesar Carpeta", client area 547 x 540, centred on its owner. Controls keep the
// names of the dialog's layout and are public, as the folder command and the tests reach them.
// Every handler runs through the default error handling.
//
// Lifetime: made with new by the folder command and ended with Release(), which also frees the
// data set. Closing (OK or Cancel) only hides it: the folder, the sizes and the ticks stay
// readable until Release.
class TfProcesarCarpeta : public QDialog {
public:
    explicit TfProcesarCarpeta(QWidget* owner);
    ~TfProcesarCarpeta() override;

    QFrame* Panel1;
    QLabel* Label3;
    QLineEdit* eAnchoMax_px;
    QLabel* Label1;
    QLineEdit* eAltoMax_px;
    QLabel* Label2;
    QComboBox* cbMetadatos;  // "Metadatos:", the choices in kMetadataChoices order
    TDriveComboBox* DriveComboBox1;
    QFrame* Panel2;
    QPushButton* BSeleccionarTodos;
    QPushButton* BSeleccionarNinguno;
    QPushButton* BContinuar;
    QPushButton* BCancelar;
    QFrame* Panel3;
    TDirectoryListBox* dlBox;
    QSplitter* Splitter1;
    QScrollArea* sb_Archivos;
    // The copies' preset, quality and size limit, and what the ticked photos weigh.
    QLabel* Label4;
    QComboBox* cbAjuste;
    QLabel* Label5;
    QSpinBox* eCalidad;
    QLabel* Label6;
    QSpinBox* ePesoMax;  // kB; 0 shows "sin límite"
    QLabel* lbMarcadas;
    // Under the folder list and the file table: "Incluir subcarpetas" lists the photos of the
    // subfolders too (each by its path from the folder), and "Solo las fotos nuevas o cambiadas"
    // leaves the copies that are up to date as they are. Both unticked when the dialog opens.
    QCheckBox* cbSubcarpetas;
    QCheckBox* cbSoloNuevas;

    // The file table, made on the first listing and kept for the dialog's life; null until then.
    TTablaDataSetGenerico* tablaArchivos = nullptr;
    // The data set of the files listed last, owned by the dialog; null until the first listing.
    TDataSetStringGrid* dsArchivos = nullptr;

    void FormCreate();

    // Shows `folder` in the folder list and lists its files, when it names an existing folder;
    // otherwise changes nothing.
    void SetFolder(const std::string& folder);
    // The folder shown in the folder list, without a trailing "/" except for the root "/".
    std::string GetFolder() const;
    // What the copies will keep of their photos' metadata.
    TMetadataChoice MetadataChoice() const;
    // Names (with their extensions, no folder) of the ticked files, in table order; with
    // "Incluir subcarpetas" ticked, their paths from the folder ("2024/playa.jpg"). Empty while
    // no folder has been listed.
    TDAofString GetSelectedFiles();
    // Names of every file listed, ticked or not, in table order (paths from the folder, as
    // GetSelectedFiles gives them).
    TDAofString GetListedFiles() const;

    // Whether the subfolders' photos are listed, and whether only new or changed photos are
    // reduced: the two check boxes.
    TDescent Descent() const;
    bool OnlyNewPhotos() const;
    // Ticks or clears "Incluir subcarpetas"; the photos are listed again when a folder was.
    void SetDescent(TDescent descent);
    void SetOnlyNewPhotos(bool onlyNew);
    // The presets the chooser offers (after "(ninguno)"); choosing one fills the sizes, the
    // quality and the limit, and the chooser shows the preset the four match.
    void SetPresets(std::vector<TPreset> presets);
    TCopyEncoding CopyEncoding() const;
    void SetCopyEncoding(const TCopyEncoding& encoding);
    void cbAjusteChange(int index);
    void ShowPresetInEffect();
    // "3 de 5 fotos marcadas: 9,6 MB" under the sizes, as the ticks change.
    void UpdateTickedTotal();
    // Full paths of the ticked photos, in table order, in either mode.
    TDAofString GetSelectedPaths();
    // Full paths of every photo listed, ticked or not, in table order.
    const std::vector<std::string>& ListedPaths() const { return listedPaths_; }
    // Lists the photos `paths` stand for (ListedPhotos: a folder gives its photos), all ticked,
    // in place of a folder's: "Archivo" shows each from the folder they all share on
    // (ShownNames), the folder list shows that folder, and the folder list and the drive
    // selector are disabled, as choosing another folder would drop the list (RefreshFileTable
    // leaves it as it is). An empty list shows an empty table.
    void SetPhotoList(const std::vector<std::string>& paths);
    // The dialog lists the photos given to SetPhotoList rather than a folder's.
    bool ListMode() const { return listMode_; }
    // Frees the data set, then the dialog with all its controls. Nothing may use it afterwards.
    void Release();

    // Lists the files of the folder shown in the folder list.
    void RefreshFileTable();
    // Lists the photos of `folder` (ListPhotos; with "Incluir subcarpetas", those of its
    // subfolders too, the column "Archivo" showing each one's path from the folder) with their file
    // sizes (FormatFileSize; empty when unknown), every one ticked, replacing the data set and reloading the table (made on first use). Ticks made
    // before are lost.
    void BuildFileTable(const std::string& folder);

    // Shows the dialog modally: QDialog::Accepted when confirmed with "Procesar FOTOS",
    // QDialog::Rejected otherwise.
    int ShowModal();

    void dlBoxChange();
    void BSeleccionarTodosClick();
    void BSeleccionarNingunoClick();
    // Checks both sizes (whole numbers of at least 3, the width first); the first problem is
    // shown in a message, the focus goes to its edit and the dialog stays open. Else closes
    // with OK.
    void BContinuarClick();
    void BCancelarClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildTopPanel();
    void BuildButtonPanel();
    void BuildFolderPanel();
    void ConnectEvents();
    void Refuse(const char* message, QLineEdit* edit);
    // Lists the photos `paths` (full paths), every one ticked, showing `shown` (one for each) in
    // "Archivo" without the extension.
    void LoadPhotos(const std::vector<std::string>& paths, const std::vector<std::string>& shown);

    std::vector<TPreset> presets_;
    std::vector<std::uint64_t> fileBytes_;  // of each listed photo, 0 when unknown
    std::vector<std::string> listedPaths_;  // each listed photo's full path
    bool listMode_ = false;
    // While every box is ticked or cleared at once: the total is worked out once, at the end,
    // rather than again for each box in view.
    bool tickingAll_ = false;
};

// The extension of a path as found on disk, dot included: from the last "." after the last
// "/"; empty when there is none.
std::string ExtensionOf(const std::string& path);

} // namespace redumiro
