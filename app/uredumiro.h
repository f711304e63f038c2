// The main window TForm1: its controls and state, the settings file, the one-photo road, the
// size controls, the crop tool and the frame handles.
#pragma once

#include "PhotoList.h"
#include "settings.h"

#include "ReducePhotoFile.h"
#include "TBitmap.h"
#include "copy_metadata.h"
#include "geometry.h"
#include "placement.h"

#include <QWidget>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStatusBar;
class QTimer;

namespace redumiro {

class TImage;
class TLogo;
class TPadre;
class TProgressBarView;
class TShape;

// The maker's web address the program was built with (REDUMIRO_WEB_ADDRESS); may be empty.
std::string BuildWebAddress();

// The window caption: "Redumiro.  " and the maker's web address, or "Redumiro." alone when
// there is no address.
std::string WindowCaption(const std::string& webAddress = BuildWebAddress());

// Where "Tutorial" and F1 lead: the maker's page (address + "/redumiro/index.php") when there is
// a web address; otherwise the first of `localPages` for which `exists` holds, as a file://
// address. Nothing when there is no address and no page.
std::optional<std::string> TutorialAddress(const std::string& webAddress,
                                           const std::vector<std::string>& localPages,
                                           const std::function<bool(const std::string&)>& exists);

// The tutorial pages looked for, in order: under the prefix of the program's folder
// (<folder>/../share/redumiro/tutorial/index.html), at the install path the build was configured
// with, and in the source tree.
std::vector<std::string> TutorialPages(const std::string& programFolder);

inline constexpr const char* TutorialMissingMessage = "No se encontró la página del tutorial: ";

// The name a picture is saved under: unchanged when it is longer than 4 characters and ends in
// ".jpg" in any letter case, else with ".jpg" appended ("foto.jpeg" gives "foto.jpeg.jpg").
std::string WithJpgExtension(const std::string& path);

// The name "Guardar foto" starts its dialog with for the photo at `photoPath`: none for a JPEG
// photo (named ".jpg" or ".jpeg" in any letter case), whose name the person chooses as ever;
// for any other, its own name with ".jpg" in place of its extension, as a folder run names its
// copy ("/fotos/IMG_0001.HEIC" -> "IMG_0001.jpg").
std::string ProposedSaveName(const std::string& photoPath);

// Every kind of photo the window opens first, each extension in small and capital letters for
// the file dialogs that tell them apart, then the two JPEG entries of old.
inline constexpr const char* OpenPhotoFilter =
    "Fotos|*.jpg;*.JPG;*.jpeg;*.JPEG;*.heic;*.HEIC;*.heif;*.HEIF;*.hif;*.HIF;*.avif;*.AVIF;*.png;*.PNG;"
    "*.webp;*.WEBP|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg";
inline constexpr const char* SavePhotoFilter = "JPEG Image File (*.jpg)|*.jpg";
inline constexpr const char* NothingToSaveMessage = "No hay ninguna foto reducida para guardar.";
inline constexpr const char* CannotOpenPhotoMessage = "No se pudo abrir la foto: ";
// After the loaded photo's name and size in the status bar when its data ended before its
// picture did: the rest of what is shown was made up, flat.
inline constexpr const char* CutShortStatusNote = "  Foto incompleta: solo se muestra la parte que se pudo leer.";
inline constexpr const char* EmptyPreviewCutMessage =
    "No se puede cortar: la vista previa está vacía (un tamaño máximo es 0).";

// "El archivo <path> ya existe." and, on its own line, "¿Desea reemplazarlo?".
std::string ReplaceQuestion(const std::string& path);

// The status after a save: "Foto guardada en <path> (534 x 400 px, 41,2 kB)" (FormatFileSize),
// and ", calidad 73" when a size limit chose the quality; the file's size is left out when it
// could not be read.
std::string SavedStatus(const std::string& path, std::int32_t width, std::int32_t height,
                        std::optional<std::uintmax_t> bytes, std::optional<int> limitQuality = std::nullopt);

inline constexpr const char* CannotSavePhotoMessage = "No se pudo guardar la foto: ";

// What the copy will be, beside the preview: "Copia: 600 x 400 px, 41,2 kB" (", calidad 73" when
// a limit chose it; the limit's message when even quality 1 does not fit) and, on a second line,
// "Foto: 4000 x 3000 px, 3,2 MB" (its file size left out when unknown).
std::string CopySizeLines(std::int32_t copyWidth, std::int32_t copyHeight, const std::string& copySize,
                          std::int32_t photoWidth, std::int32_t photoHeight, std::optional<std::uintmax_t> photoBytes);

// The crop tool's states: off; armed (on, no rectangle drawn since); drawing (a press is drawing
// a new rectangle); drawn (a rectangle is shown and can be adjusted).
enum class TScissorsState : std::uint8_t { Off = 0, Armed = 1, Drawing = 2, Drawn = 3 };

// The maximum box as typed in the two size edits: each text, and its value when it reads as a
// whole number.
struct TTypedBox {
    std::string widthText, heightText;
    std::optional<std::int32_t> width, height;

    bool Valid() const { return width && height; }
    // The width, or EConvertError "'<text>' is not a valid integer value"; the same for the height.
    std::int32_t WidthOrRaise() const;
    std::int32_t HeightOrRaise() const;
};

// The one main window. Controls keep the names of the window's layout and are public, as the
// folder command and the tests reach them; handlers are public and run on the window's events
// through the application's default error handling (RunGuarded).
class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, in the order of the layout.
    QWidget* Panel1;
    TLogo* Image2;
    QPushButton* btAyuda;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QPushButton* btLoadFoto;
    QLabel* Label4;
    QPushButton* Button3;
    QPushButton* btTijera;
    QPushButton* btCortar;
    QGroupBox* GroupBox2;
    QPushButton* Button5;
    TProgressBarView* pgArchivos;
    TProgressBarView* pgArchivo;
    QGroupBox* GroupBox3;
    QPushButton* btAumentar;
    QPushButton* btAchicar;
    QLabel* Label1;
    QLineEdit* eAnchoMax;
    QLabel* Label2;
    QLineEdit* eAltoMax;
    QPushButton* btAplicar;
    QLabel* Label5;
    QComboBox* cbMetadatos;  // "Metadatos:", the choices in kMetadataChoices order
    // The copies' quality, size limit and presets, and what the copy will be.
    QGroupBox* GroupBox4;
    QLabel* Label8;
    QComboBox* cbAjuste;
    QPushButton* btGuardarAjuste;
    QLabel* Label6;
    QSpinBox* eCalidad;
    QLabel* Label7;
    QSpinBox* ePesoMax;  // kB; 0 shows "sin límite"
    QLabel* lbCopia;
    QScrollArea* ScrollBox1;
    TPadre* Padre;
    TImage* Image1;
    TShape* marcoDerecho;
    TShape* marcoEsquina;
    TShape* marcoInferior;
    TShape* Shape1;
    QStatusBar* StatusBar1;

    // Start-up, settings and tutorial.
    void FormCreate();
    void FormClose();
    void LoadSettings();
    void SaveSettings();
    void PlaceFrames(std::int32_t width, std::int32_t height);
    void btAyudaClick();
    // The one file dropped on the window, or named on the command line: a folder opens the
    // folder dialog on it, anything else is loaded as "Seleccionar foto" loads a photo.
    void OpenPath(const std::string& path);

    // The folder command runs whatever SetFolderCommand installed, with the dialog opening on
    // the last folder; it does nothing without one, nor while a run is going on.
    void Button5Click();
    // The folder command with the dialog opening on `folder` (one dropped on the window).
    void OpenFolder(const std::string& folder);
    // The folder command with the dialog listing the photos that `paths`, photos and folders
    // opened together, stand for.
    void OpenList(const std::vector<std::string>& paths);
    // What the program was started with, or what was dropped on it (StartPlan): the paths it
    // cannot open are named in one message (StartProblemsMessage) first; then the one photo, the
    // one folder or the list opens as OpenPath and OpenList open them.
    void OpenStart(const TStartPlan& plan);
    using TFolderCommand =
        std::function<void(const std::string& startFolder, const std::vector<std::string>& startList)>;
    void SetFolderCommand(TFolderCommand command) { folderCommand_ = std::move(command); }
    const std::string& GetLastFolder() const { return LastFolder; }
    // The settings file's lines after the first three as read at start; the window writes them
    // back at close with whatever the other windows and commands set in the meantime.
    TSettings& MoreSettings() { return settings_; }
    // The window's client area (the one it returns to, when maximised) and whether it is
    // maximised: what the settings file remembers at close.
    TWindowPlace Place() const;
    void SetLastFolder(std::string folder) { LastFolder = std::move(folder); }
    // A folder run is going on; Escape or closing the window asks it to stop after the photo in
    // progress, and closing then ends the program once it has stopped.
    bool FolderRunInProgress() const { return folderRun_ != TFolderRun::Idle; }
    bool FolderRunStopRequested() const { return folderRun_ == TFolderRun::Stopping; }
    void StopFolderRun();
    // While a folder run writes its copies, the commands that would disturb it are held back:
    // choosing, saving, the scissors and the cut, the size controls and the frames, the folder
    // button, drops and their keys. "Tutorial", Escape and closing stay.
    void EnableCommands(bool enabled);
    bool CommandsEnabled() const { return commandsEnabled_; }

    // One photo: load, preview, save.
    void btLoadFotoClick();
    // Loads `path` as "Seleccionar foto" does when that file is chosen, errors included.
    void OpenPhoto(const std::string& path);
    void Button3Click();
    // Loads PhotoFileName; true when the preview was drawn with it (the box read).
    bool LoadPhoto();
    void RenderPreview();
    void DrawPreview();
    // Writes the preview as "Guardar foto" does, with the EXIF block the metadata choice keeps
    // of the loaded photo's (sized as the preview) and the photo's file modification time,
    // at the quality and under the limit set (EFileSizeLimit, with nothing
    // written, when even quality 1 is too large); the quality the limit chose, when there is one.
    std::optional<int> SavePhoto(const std::string& path);
    // The picture "Guardar foto" writes: the preview at the size it takes in the window, the same
    // on every screen (on one of more device pixels than window pixels it is reduced anew).
    TBitmap PreviewAtWindowSize();
    // What copies keep of their photos' metadata ("Guardar foto" and the folder command).
    TMetadataChoice MetadataChoice() const;

    // Size controls.
    void eAnchoMaxChange();
    void btAumentarClick();
    void btAchicarClick();
    void btAplicarClick();
    bool ReadMaxSize(std::int32_t& width, std::int32_t& height);
    void MarkFramesValid();
    void MarkFramesInvalid();

    // Quality, size limit and presets. A preset chosen fills the box, the quality and the limit;
    // the chooser shows the preset the three match, or "(ninguno)". "Guardar ajuste" saves the
    // three under a name asked for (the settings file is written at close, as the rest).
    TCopyEncoding CopyEncoding() const;
    void SetCopyEncoding(const TCopyEncoding& encoding);
    void cbAjusteChange(int index);
    void btGuardarAjusteClick();
    void FillPresetChooser();
    void ShowPresetInEffect();
    // Encodes the preview now at the quality and limit and shows what the copy will be; it runs
    // by itself shortly after the preview or the settings change.
    void UpdateCopySize();
    const std::string& CopySizeText() const { return copySizeText_; }

    // Crop tool and frame handles; positions are in Padre's pixels.
    void btTijeraClick();
    void btCortarClick();
    void Image1MouseDown(int x, int y);
    void Image1MouseMove(int x, int y);
    void Image1MouseUp(int x, int y);
    void marcoDerechoMouseEnter();
    void marcoDerechoMouseLeave();
    void marcoEsquinaMouseEnter();
    void marcoEsquinaMouseLeave();
    void marcoInferiorMouseEnter();
    void marcoInferiorMouseLeave();
    void ShowScissors();
    void HideScissors();
    QPoint PanelToImage(int x, int y) const;
    TShape* FrameAt(int x, int y) const;
    TCropParts CropGrabParts(int x, int y) const;

    // State, read-only.
    const std::string& GetPhotoFileName() const { return PhotoFileName; }
    std::int32_t GetTargetWidth() const { return TargetWidth; }
    std::int32_t GetTargetHeight() const { return TargetHeight; }
    std::int32_t GetMaxWidth() const { return MaxWidth; }
    std::int32_t GetMaxHeight() const { return MaxHeight; }
    std::int32_t GetFullWidth() const { return FullWidth; }
    std::int32_t GetFullHeight() const { return FullHeight; }
    TScissorsState GetScissorsState() const { return ScissorsState; }
    // The two size edits as they stand; each handler decides what a side that is no number means.
    TTypedBox TypedBox() const;
    const TShape* GetDraggedFrame() const { return DraggedFrame; }
    const TBitmap* GetWorkingBitmap() const { return WorkingBitmap.get(); }
    // The status bar's text, as set (bytes; the bar shows it decoded).
    const std::string& StatusText() const { return statusText_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The folder command on `folder`, or on `list` when it has paths; nothing while a run goes on.
    void RunFolderCommand(const std::string& folder, const std::vector<std::string>& list);
    void BuildTopPanel();
    void BuildGroupPhoto(QWidget* panel);
    void BuildGroupFolder(QWidget* panel);
    void BuildGroupSize(QWidget* panel);
    void BuildMetadataChoice(QWidget* panel);
    void BuildGroupQuality(QWidget* panel);
    void ConnectQualityEvents();
    void LoadCopySettings();
    void SaveCopySettings();
    void ScheduleCopySize();
    void BuildWorkspace();
    void BuildStatusBar();
    void ConnectEvents();
    void ConnectKeys();
    void Save();
    void FallBackToDefaultSize();
    void SetStatusText(const std::string& text);
    void SetFramesColour(const QColor& colour);
    void TrackFrameHover(std::optional<QPoint> position);
    void FrameEnter(TShape* frame);
    void FrameLeave(TShape* frame);
    void TurnScissorsOff();
    bool LoadPhotoNamingTheFile();
    // The device pixels a preview of width x height window pixels covers on the window's screen,
    // for a photo of fullWidth x fullHeight.
    TPixelSize PreviewPixels(std::int32_t width, std::int32_t height, std::int32_t fullWidth,
                             std::int32_t fullHeight) const;
    void FitPreviewToScreen();
    // `source` reduced to `size` under the busy cursor, the photo's bar following its rows.
    TBitmap ReducedPicture(TBitmap& source, TPixelSize size);
    void PlaceOnScreen();
    QRect FittedPlace(const QMargins& frame) const;
    void FitToTheRealFrame();

    std::string PhotoFileName;
    std::int32_t TargetWidth = 0, TargetHeight = 0;
    std::int32_t MaxWidth = 0, MaxHeight = 0;
    std::string LastFolder;
    std::int32_t FullWidth = 0, FullHeight = 0;
    TShape* DraggedCropShape = nullptr;
    TCropParts CropDragParts = 0;
    std::int32_t GrabOffsetX = 0, GrabOffsetY = 0;
    TScissorsState ScissorsState = TScissorsState::Off;
    TShape* DraggedFrame = nullptr;
    // Shared with previewSource_: a cut whose preview cannot be drawn (a box that is no number)
    // leaves the preview of the photo before it, which saving and a change of screen still use.
    std::shared_ptr<TBitmap> WorkingBitmap;
    std::shared_ptr<TBitmap> previewSource_;
    // Of the photo loaded last: its EXIF block and its file's modification time.
    std::vector<std::uint8_t> photoExif_;
    std::optional<timespec> photoModified_;

    enum class TFolderRun { Idle, Running, Stopping };

    TSettings settings_;
    // Where the window was asked to open: a remembered client area, or the first start's (its
    // frame's corner and its client size); and whether its fit with the real frame is done.
    QRect wantedPlace_;
    bool placeIsRemembered_ = false;
    bool placedInFrame_ = false;
    // The photo as loaded (before any cut): its pixels and its file's size.
    std::int32_t photoWidth_ = 0, photoHeight_ = 0;
    std::optional<std::uintmax_t> photoBytes_;
    QTimer* copySizeTimer_ = nullptr;
    std::string copySizeText_;
    bool showingPreset_ = false;
    std::string statusText_;
    QLabel* statusLabel_ = nullptr;
    TShape* hoveredFrame_ = nullptr;
    TFolderCommand folderCommand_;
    TFolderRun folderRun_ = TFolderRun::Idle;
    bool closeAfterRun_ = false;
    bool commandsEnabled_ = true;
};

// Reads and writes an edit's text as bytes of the local encoding.
std::string EditText(const QLineEdit* edit);
void SetEditText(QLineEdit* edit, const std::string& text);

} // namespace redumiro
