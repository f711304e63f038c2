// TForm1: layout, event bindings, start-up and close, the settings file and the frames' places.
#include "uredumiro.h"

#include "MetadataList.h"
#include "ProgressBarView.h"
#include "QtControls.h"
#include "ScreenCursor.h"
#include "ScreenFit.h"
#include "UserInterface.h"
#include "controls.h"
#include "batchpaths.h"
#include "conversions.h"
#include "errors.h"
#include "files.h"
#include "logo.h"
#include "placement.h"
#include "settings.h"

#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#if !defined(REDUMIRO_WEB_ADDRESS) || !defined(REDUMIRO_TUTORIAL_RELATIVE) ||                          \
    !defined(REDUMIRO_TUTORIAL_INSTALLED) || !defined(REDUMIRO_TUTORIAL_SOURCE)
#error "the web address and the tutorial's places are set by the build"
#endif

namespace redumiro {

namespace {

const QColor Purple(128, 0, 128);
const QColor Silver(192, 192, 192);

// Faces with the narrow metrics of "MS Sans Serif" come first, so that captions fit the places
// the layout gives them; the system's sans-serif face is the last resort.
QFont WindowFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                      QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

TShape* MakeFrame(QWidget* parent, TBounds bounds)
{
    auto* frame = new TShape(parent);
    frame->SetBounds(bounds);
    return frame;
}

} // namespace

std::string BuildWebAddress()
{
    return REDUMIRO_WEB_ADDRESS;
}

std::string WindowCaption(const std::string& webAddress)
{
    return webAddress.empty() ? "Redumiro." : "Redumiro.  " + webAddress;
}

std::optional<std::string> TutorialAddress(const std::string& webAddress,
                                           const std::vector<std::string>& localPages,
                                           const std::function<bool(const std::string&)>& exists)
{
    if (!webAddress.empty()) {
        // "https://example.net/" and "https://example.net" name the same site.
        const std::size_t end = webAddress.find_last_not_of('/');
        return webAddress.substr(0, end == std::string::npos ? 0 : end + 1) + "/redumiro/index.php";
    }
    for (const std::string& page : localPages)
        if (exists(page))
            return QUrl::fromLocalFile(QFile::decodeName(page.c_str())).toString(QUrl::FullyEncoded).toStdString();
    return std::nullopt;
}

std::vector<std::string> TutorialPages(const std::string& programFolder)
{
    return {programFolder + "/../" + REDUMIRO_TUTORIAL_RELATIVE, REDUMIRO_TUTORIAL_INSTALLED,
            REDUMIRO_TUTORIAL_SOURCE};
}

std::string EditText(const QLineEdit* edit)
{
    return edit->text().toLocal8Bit().toStdString();
}

void SetEditText(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromLocal8Bit(text));
}

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QString::fromLocal8Bit(WindowCaption()));
    setFont(WindowFont(11));
    SetBackground(this, Purple);
    BuildTopPanel();
    BuildWorkspace();
    BuildStatusBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(StatusBar1);
    setAcceptDrops(true);
    ConnectEvents();
    FormCreate();
    PlaceOnScreen();
}

TForm1::~TForm1()
{
    Padre->removeEventFilter(this);
}

void TForm1::BuildTopPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(160);
    SetBackground(Panel1, Qt::white);
    Image2 = new TLogo(Panel1);
    Image2->setGeometry(648, 4, LogoWidth, LogoHeight);
    btAyuda = MakeButton(Panel1, "Tutorial", {664, 65, 73, 20});
    BuildGroupPhoto(Panel1);
    BuildGroupFolder(Panel1);
    BuildGroupSize(Panel1);
    BuildMetadataChoice(Panel1);
    BuildGroupQuality(Panel1);
}

void TForm1::BuildGroupPhoto(QWidget* panel)
{
    GroupBox1 = MakeGroup(panel, "Procesar de a una foto.", {6, 4, 283, 89});
    Label3 = MakeLabel(GroupBox1, "1)", {17, 20}, WindowFont(19));
    btLoadFoto = MakeButton(GroupBox1, "Seleccionar foto", {39, 19, 99, 25});
    Label4 = MakeLabel(GroupBox1, "2)", {148, 16}, WindowFont(19));
    Button3 = MakeButton(GroupBox1, "Guardar foto", {170, 19, 89, 25});
    Button3->setEnabled(false);
    btTijera = MakeButton(GroupBox1, "Tijera", {39, 61, 113, 25});
    btTijera->hide();
    btCortar = MakeButton(GroupBox1, "Cortar", {158, 61, 52, 25});
    btCortar->hide();
}

void TForm1::BuildGroupFolder(QWidget* panel)
{
    GroupBox2 = MakeGroup(panel, "Procesar una carpeta.", {295, 52, 324, 41});
    Button5 = MakeButton(GroupBox2, "Procesar Una Carpeta", {15, 15, 122, 23});
    pgArchivos = new TProgressBarView(GroupBox2);
    pgArchivos->setGeometry(143, 16, 174, 7);
    pgArchivo = new TProgressBarView(GroupBox2);
    pgArchivo->setGeometry(143, 26, 174, 7);
}

void TForm1::BuildGroupSize(QWidget* panel)
{
    GroupBox3 = MakeGroup(panel, "Dimensiones.", {295, 4, 338, 49});
    btAumentar = MakeButton(GroupBox3, "+", {10, 24, 16, 15});
    btAchicar = MakeButton(GroupBox3, "-", {32, 24, 16, 15});
    Label1 = MakeLabel(GroupBox3, "Ancho [px]", {54, 25});
    eAnchoMax = MakeEdit(GroupBox3, "600", {111, 21, 39, 21});
    Label2 = MakeLabel(GroupBox3, "Alto [px]", {156, 25});
    eAltoMax = MakeEdit(GroupBox3, "400", {200, 21, 41, 21});
    btAplicar = MakeButton(GroupBox3, "<-aplicar", {247, 17, 75, 25});
}

// Below the groups: it applies to "Guardar foto" and to the folder command alike.
void TForm1::BuildMetadataChoice(QWidget* panel)
{
    Label5 = MakeLabel(panel, MetadataListCaption, {12, 95});
    cbMetadatos = MakeMetadataList(panel, {78, 93, 120, 19});
}

TMetadataChoice TForm1::MetadataChoice() const
{
    return ChosenMetadata(*cbMetadatos);
}

void TForm1::BuildWorkspace()
{
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setPalette(QApplication::palette());  // system-coloured scroll bars, not purple
    const QColor workspace = palette().color(QPalette::Dark);
    SetBackground(ScrollBox1->viewport(), workspace);
    auto* area = new QWidget;
    SetBackground(area, workspace);
    Padre = new TPadre(area);
    Padre->setPalette(QPalette(QPalette().color(QPalette::Button)));
    Padre->move(13, 14);
    // Children stack in creation order: the image lowest, the crop rectangle on top.
    Image1 = new TImage(Padre);
    Image1->move(1, 1);
    marcoDerecho = MakeFrame(Padre, {0, 0, FrameThickness, 0});
    marcoEsquina = MakeFrame(Padre, {0, 0, FrameCornerSize, FrameCornerSize});
    marcoInferior = MakeFrame(Padre, {0, 0, 0, FrameThickness});
    Shape1 = MakeFrame(Padre, {1, 1, 65, 65});
    Shape1->SetBrushColor(std::nullopt);
    Shape1->SetPen(Qt::yellow, Qt::DotLine);
    Shape1->hide();
    ScrollBox1->setWidget(area);
    ScrollBox1->setWidgetResizable(false);
}

void TForm1::BuildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setFixedHeight(19);
    SetBackground(StatusBar1, Silver);
    statusLabel_ = new QLabel(StatusBar1);
    StatusBar1->addWidget(statusLabel_, 1);
}

void TForm1::ConnectEvents()
{
    connect(btAyuda, &QPushButton::clicked, this, Guarded([this] { btAyudaClick(); }));
    connect(btLoadFoto, &QPushButton::clicked, this, Guarded([this] { btLoadFotoClick(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(eAnchoMax, &QLineEdit::textChanged, this, Guarded([this] { eAnchoMaxChange(); }));
    connect(eAltoMax, &QLineEdit::textChanged, this, Guarded([this] { eAnchoMaxChange(); }));
    connect(btAumentar, &QPushButton::clicked, this, Guarded([this] { btAumentarClick(); }));
    connect(btAchicar, &QPushButton::clicked, this, Guarded([this] { btAchicarClick(); }));
    connect(btAplicar, &QPushButton::clicked, this, Guarded([this] { btAplicarClick(); }));
    connect(btTijera, &QPushButton::clicked, this, Guarded([this] { btTijeraClick(); }));
    connect(btCortar, &QPushButton::clicked, this, Guarded([this] { btCortarClick(); }));
    connect(Button5, &QPushButton::clicked, this, Guarded([this] { Button5Click(); }));
    // Enter in a size box does what "<-aplicar" does.
    connect(eAnchoMax, &QLineEdit::returnPressed, this, Guarded([this] { btAplicarClick(); }));
    connect(eAltoMax, &QLineEdit::returnPressed, this, Guarded([this] { btAplicarClick(); }));
    Padre->installEventFilter(this);
    ConnectKeys();
    ConnectQualityEvents();
}

void TForm1::ConnectKeys()
{
    const auto bind = [this](QKeySequence keys, auto handler) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, Guarded(handler));
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (btLoadFoto->isEnabled())
            btLoadFotoClick();
    });
    bind(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Save(); });
    bind(QKeySequence(Qt::Key_F1), [this] { btAyudaClick(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
}

// "Guardar foto" by its key: only while the button is enabled, as a click would.
void TForm1::Save()
{
    if (Button3->isEnabled())
        Button3Click();
}

void TForm1::FormCreate()
{
    LastFolder.clear();
    PhotoFileName.clear();
    DraggedCropShape = nullptr;
    ScissorsState = TScissorsState::Off;
    WorkingBitmap.reset();
    try {
        LoadSettings();
    } catch (const Exception&) {
        return FallBackToDefaultSize();
    }
    const TTypedBox box = TypedBox();
    if (!box.Valid())
        return FallBackToDefaultSize();
    PlaceFrames(*box.width, *box.height);
}

// A settings file that cannot be read or holds no sizes is not worth a message: the window
// starts with a 400 x 400 box.
void TForm1::FallBackToDefaultSize()
{
    SetEditText(eAnchoMax, "400");
    SetEditText(eAltoMax, "400");
    LastFolder.clear();
    const TTypedBox box = TypedBox();
    PlaceFrames(box.WidthOrRaise(), box.HeightOrRaise());
}

TTypedBox TForm1::TypedBox() const
{
    TTypedBox box;
    box.widthText = EditText(eAnchoMax);
    box.heightText = EditText(eAltoMax);
    box.width = TryStrToInt(box.widthText);
    box.height = TryStrToInt(box.heightText);
    return box;
}

std::int32_t TTypedBox::WidthOrRaise() const
{
    return width ? *width : StrToInt(widthText);
}

std::int32_t TTypedBox::HeightOrRaise() const
{
    return height ? *height : StrToInt(heightText);
}

// Until the window is shown, the frame the desktop puts around it is not known; a frame this
// large is assumed (a title bar and thin borders), and the window is fitted again once the real
// one is known.
constexpr QMargins AssumedFrame(4, 30, 4, 4);

void TForm1::PlaceOnScreen()
{
    const std::optional<TWindowPlace> remembered = RememberedPlace(settings_);
    placeIsRemembered_ = remembered.has_value();
    wantedPlace_ = remembered ? remembered->client : QRect(FirstFramePosition, FirstClientSize);
    const QRect fitted = FittedPlace(AssumedFrame);
    if (!placeIsRemembered_ && fitted.size() == FirstClientSize &&
        fitted.topLeft() == FirstFramePosition + QPoint(AssumedFrame.left(), AssumedFrame.top())) {
        move(FirstFramePosition);
        resize(FirstClientSize);
    } else {
        setGeometry(fitted);
    }
    if (remembered && remembered->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// The wanted place with a frame of `frame` around it, fitted to the screen it lies on (the one
// holding its centre, else the main screen). The first place is the frame's top-left corner.
QRect TForm1::FittedPlace(const QMargins& frame) const
{
    QRect client = wantedPlace_;
    if (!placeIsRemembered_)
        client.translate(frame.left(), frame.top());
    QScreen* screen = QGuiApplication::screenAt(client.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return client;
    return FitOnScreen(client, frame, screen->availableGeometry(), minimumSizeHint().expandedTo(minimumSize()));
}

// Once the desktop has framed the shown window, the place is fitted with the real frame: no
// farther from the wanted place than that frame needs. A window without a frame keeps the
// place fitted for the assumed one.
void TForm1::FitToTheRealFrame()
{
    if (!isVisible() || !windowHandle() || windowState() != Qt::WindowNoState)
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    const QRect fitted = FittedPlace(frame);
    if (fitted != geometry())
        setGeometry(fitted);
}

TWindowPlace TForm1::Place() const
{
    const bool maximized = isMaximized();
    QRect client = maximized || isFullScreen() ? normalGeometry() : geometry();
    if (!client.isValid())
        client = geometry();
    return {client, maximized};
}

bool TForm1::event(QEvent* event)
{
    // By its first paint the window is on the screen, framed by the desktop (which often frames
    // it without moving it): the frame is looked at once the events of the moment are handled.
    if (event->type() == QEvent::Paint && !placedInFrame_) {
        placedInFrame_ = true;
        QMetaObject::invokeMethod(
            this, [this] { RunGuarded([this] { FitToTheRealFrame(); }); }, Qt::QueuedConnection);
    }
    // Sent when the window lands on another screen, whose scale may differ; the new preview is
    // drawn once the move has been handled.
    if (event->type() == QEvent::ScreenChangeInternal)
        QMetaObject::invokeMethod(
            this, [this] { RunGuarded([this] { FitPreviewToScreen(); }); }, Qt::QueuedConnection);
    return QWidget::event(event);
}

// Closing during a folder run would leave it writing photos unseen: the run is stopped after
// the photo in progress and the window closes when it has ended.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (FolderRunInProgress()) {
        closeAfterRun_ = true;
        StopFolderRun();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && FolderRunInProgress()) {
        StopFolderRun();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!commandsEnabled_)
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.constFirst().isLocalFile())
        event->acceptProposedAction();
}

// The dropped files open as the same files given on the command line would (StartPlan): one photo
// is loaded, one folder or several photos and folders open the folder dialog. Only local files
// count. They open once the drop has ended, so that the program the files came from is not held
// waiting meanwhile.
void TForm1::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!commandsEnabled_ || urls.isEmpty() || !urls.constFirst().isLocalFile())
        return;
    event->acceptProposedAction();
    std::vector<std::string> paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    QMetaObject::invokeMethod(
        this, [this, paths] { RunGuarded([&] { OpenStart(StartPlan(paths, CurrentProcessFolder())); }); },
        Qt::QueuedConnection);
}

void TForm1::OpenPath(const std::string& path)
{
    if (FolderExists(path))
        OpenFolder(path);
    else
        OpenPhoto(path);
}

void TForm1::EnableCommands(bool enabled)
{
    commandsEnabled_ = enabled;
    // A group's buttons keep their own state ("Guardar foto" before the first photo) for when
    // the group is enabled again.
    GroupBox1->setEnabled(enabled);
    GroupBox3->setEnabled(enabled);
    GroupBox4->setEnabled(enabled);
    Button5->setEnabled(enabled);
    // The run took the dialog's choice; one made now would seem to apply to it.
    cbMetadatos->setEnabled(enabled);
}

void TForm1::StopFolderRun()
{
    if (FolderRunInProgress())
        folderRun_ = TFolderRun::Stopping;
}

// A settings file that cannot be written is reported, but the window closes all the same: a
// read-only configuration folder must not keep the user from quitting.
void TForm1::FormClose()
{
    RunGuarded([this] { SaveSettings(); });
    WorkingBitmap.reset();
    previewSource_.reset();
}

void TForm1::LoadSettings()
{
    const std::optional<TSettings> settings = ReadSettingsFile(SettingsFilePath());
    if (!settings)
        return;
    settings_ = *settings;
    SetEditText(eAnchoMax, settings->width);
    SetEditText(eAltoMax, settings->height);
    LastFolder = settings->lastFolder;
    cbMetadatos->setCurrentIndex(MetadataChoiceIndex(MetadataChoiceSetting(*settings)));
    LoadCopySettings();
}

void TForm1::SaveSettings()
{
    RememberPlace(settings_, Place());
    settings_.width = EditText(eAnchoMax);
    settings_.height = EditText(eAltoMax);
    settings_.lastFolder = LastFolder;
    settings_.Set(kMetadataSettingKey, MetadataChoiceName(MetadataChoice()));
    SaveCopySettings();
    WriteSettingsFile(SettingsFilePath(), settings_);
}

void TForm1::PlaceFrames(std::int32_t width, std::int32_t height)
{
    MaxWidth = width;
    MaxHeight = height;
    const TFrameBounds frames = PlaceFrameBounds(Image1->x(), Image1->y(), width, height);
    marcoDerecho->SetBounds(frames.right);
    marcoInferior->SetBounds(frames.bottom);
    marcoEsquina->SetBounds(frames.corner);
}

void TForm1::btAyudaClick()
{
    const std::vector<std::string> pages =
        TutorialPages(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    const std::optional<std::string> address = TutorialAddress(BuildWebAddress(), pages, FileExists);
    if (address)
        UI().OpenUrl(*address);
    else
        UI().ShowMessage(TutorialMissingMessage + PrintableName(pages[1]));
}

void TForm1::Button5Click()
{
    OpenFolder(LastFolder);
}

void TForm1::OpenFolder(const std::string& folder)
{
    RunFolderCommand(folder, {});
}

void TForm1::OpenList(const std::vector<std::string>& paths)
{
    RunFolderCommand(std::string(), paths);
}

void TForm1::OpenStart(const TStartPlan& plan)
{
    const std::string problems = StartProblemsMessage(plan);
    if (!problems.empty())
        UI().ShowMessage(problems);
    switch (plan.kind) {
    case TStartKind::Nothing:
        break;
    case TStartKind::Photo:
    case TStartKind::Folder:
        OpenPath(plan.paths.front());
        break;
    case TStartKind::List:
        OpenList(plan.paths);
        break;
    }
}

void TForm1::RunFolderCommand(const std::string& folder, const std::vector<std::string>& list)
{
    if (!folderCommand_ || FolderRunInProgress())
        return;
    struct RunEnds {
        TForm1& form;
        ~RunEnds() { form.folderRun_ = TFolderRun::Idle; }
    };
    folderRun_ = TFolderRun::Running;
    closeAfterRun_ = false;
    {
        RunEnds runEnds{*this};
        folderCommand_(folder, list);
    }
    // Closing was asked for during the run: it ends the program now that the run has stopped.
    if (closeAfterRun_)
        close();
}

void TForm1::SetStatusText(const std::string& text)
{
    statusText_ = text;
    statusLabel_->setText(QString::fromLocal8Bit(text));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Padre)
        return QWidget::eventFilter(watched, event);
    // During a folder run the preview's mouse work (frames, scissors) waits with the buttons.
    if (!commandsEnabled_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        RunGuarded([&] { Image1MouseDown(p.x(), p.y()); });
        return true;
    }
    case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        RunGuarded([&] { Image1MouseMove(p.x(), p.y()); });
        TrackFrameHover(p);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        RunGuarded([&] { Image1MouseUp(p.x(), p.y()); });
        return true;
    }
    case QEvent::Leave:
        TrackFrameHover(std::nullopt);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace redumiro
