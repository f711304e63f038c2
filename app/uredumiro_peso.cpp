// TForm1: the copies' quality, size limit and presets, and what the copy will be beside the
// preview.
#include "uredumiro.h"

#include "QtControls.h"
#include "JpegEncoder.h"
#include "UserInterface.h"
#include "controls.h"
#include "conversions.h"
#include "errors.h"
#include "file_size.h"
#include "presets.h"
#include "size_limit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <new>

namespace redumiro {

namespace {

// The copy's size follows the preview once it is on screen, and a run of changes (typing a
// number, holding an arrow) gives one encode.
constexpr int kCopySizeDelayMs = 150;

} // namespace

// Builds the two lines of the copy label: the copy's pixel size followed by copySize exactly as
// passed in, then the photo's pixel size, with its file size added only when it is known.
std::string CopySizeLines(std::int32_t copyWidth, std::int32_t copyHeight, const std::string& copySize,
                          std::int32_t photoWidth, std::int32_t photoHeight, std::optional<std::uintmax_t> photoBytes)
{
    std::string lines = "Copia: " + IntToStr(copyWidth) + " x " + IntToStr(copyHeight) + " px, " + copySize + "\n" +
                        "Foto: " + IntToStr(photoWidth) + " x " + IntToStr(photoHeight) + " px";
    if (photoBytes)
        lines += ", " + FormatFileSize(*photoBytes);
    return lines;
}

// FillPresetChooser runs last because ShowPresetInEffect reads eCalidad and ePesoMax, so both spin
// boxes must already exist. The timer is single-shot, and each start() restarts its wait, so
// changes less than 150 ms apart lead to a single UpdateCopySize.
void TForm1::BuildGroupQuality(QWidget* panel)
{
    GroupBox4 = MakeGroup(panel, "Calidad y peso.", {6, 113, 560, 45});
    Label8 = MakeLabel(GroupBox4, "Ajuste", {10, 23});
    cbAjuste = new QComboBox(GroupBox4);
    cbAjuste->setGeometry(46, 19, 104, 22);
    btGuardarAjuste = MakeButton(GroupBox4, "Guardar ajuste", {154, 18, 90, 25});
    Label6 = MakeLabel(GroupBox4, "Calidad", {256, 23});
    eCalidad = MakeSpinBox(GroupBox4, kLeastJpegQuality, kMostJpegQuality, kDefaultJpegQuality, {300, 19, 50, 22});
    Label7 = MakeLabel(GroupBox4, "Peso máximo [kB]", {362, 23});
    ePesoMax = MakeSpinBox(GroupBox4, 0, kMostLimitKilobytes, 0, {455, 19, 90, 22}, NoLimitText);
    ePesoMax->setSingleStep(10);
    lbCopia = new QLabel(panel);
    lbCopia->setGeometry(576, 119, 270, 36);
    lbCopia->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    copySizeTimer_ = new QTimer(this);
    copySizeTimer_->setSingleShot(true);
    copySizeTimer_->setInterval(kCopySizeDelayMs);
    FillPresetChooser();
}

void TForm1::ConnectQualityEvents()
{
    // QComboBox::activated fires only when the user picks an item, so the setCurrentIndex in
    // ShowPresetInEffect does not re-enter cbAjusteChange. The index is captured by value for the
    // guarded call.
    connect(cbAjuste, &QComboBox::activated, this, [this](int index) { RunGuarded([=, this] { cbAjusteChange(index); }); });
    connect(btGuardarAjuste, &QPushButton::clicked, this, Guarded([this] { btGuardarAjusteClick(); }));
    // Changing the quality or the limit affects both the preset shown and the copy's size. Box
    // edits only re-match the preset, because the copy size follows the box through DrawPreview
    // once the preview is redrawn.
    const auto changed = Guarded([this] {
        ShowPresetInEffect();
        ScheduleCopySize();
    });
    connect(eCalidad, &QSpinBox::valueChanged, this, changed);
    connect(ePesoMax, &QSpinBox::valueChanged, this, changed);
    connect(eAnchoMax, &QLineEdit::textChanged, this, Guarded([this] { ShowPresetInEffect(); }));
    connect(eAltoMax, &QLineEdit::textChanged, this, Guarded([this] { ShowPresetInEffect(); }));
    connect(copySizeTimer_, &QTimer::timeout, this, Guarded([this] { UpdateCopySize(); }));
}

TCopyEncoding TForm1::CopyEncoding() const
{
    // The kilobyte count is widened to 64 bits before the multiplication, so the largest spin box
    // value cannot overflow int.
    return {eCalidad->value(), static_cast<std::uint64_t>(ePesoMax->value()) * kLimitKilobyte};
}

void TForm1::SetCopyEncoding(const TCopyEncoding& encoding)
{
    eCalidad->setValue(encoding.quality);
    ePesoMax->setValue(LimitKilobytes(encoding.maxBytes));
}

void TForm1::FillPresetChooser()
{
    // The blocker keeps the clear, the additions and ShowPresetInEffect's index change from
    // emitting signals. Item 0 is the no-preset entry, so preset i sits at index i + 1.
    const QSignalBlocker quiet(cbAjuste);
    cbAjuste->clear();
    cbAjuste->addItem(QString::fromUtf8(NoPresetName));
    for (const TPreset& preset : AllPresets(settings_))
        cbAjuste->addItem(QString::fromUtf8(preset.name));
    ShowPresetInEffect();
}

// The first preset whose box, quality and limit are those shown; "(ninguno)" when none is.
void TForm1::ShowPresetInEffect()
{
    const TTypedBox box = TypedBox();
    const TCopyEncoding encoding = CopyEncoding();
    std::optional<std::size_t> preset;
    if (box.Valid())
        preset = PresetInEffect(AllPresets(settings_), *box.width, *box.height, encoding.quality, encoding.maxBytes);
    const QSignalBlocker quiet(cbAjuste);
    // Index 0 is shown when the box is not valid or when no preset matches all four values.
    cbAjuste->setCurrentIndex(preset ? static_cast<int>(*preset) + 1 : 0);
}

void TForm1::cbAjusteChange(int index)
{
    const std::vector<TPreset> presets = AllPresets(settings_);
    // Index 0 (no preset) and any index past the current list of presets change nothing.
    if (index < 1 || index > static_cast<int>(presets.size()))
        return;
    const TPreset& preset = presets[static_cast<std::size_t>(index) - 1];
    // Setting the spin boxes fires their valueChanged handlers, and the box edits fire
    // ShowPresetInEffect. Until both are in place, a different preset may be matched, so the call
    // at the end selects the preset from all of the final values.
    SetCopyEncoding({preset.quality, preset.maxBytes});
    // The box as typed: its frames and preview follow as for "<-aplicar".
    SetEditText(eAnchoMax, IntToStr(preset.width));
    SetEditText(eAltoMax, IntToStr(preset.height));
    RenderPreview();
    ShowPresetInEffect();
}

void TForm1::btGuardarAjusteClick()
{
    const TTypedBox box = TypedBox();
    TPreset preset;
    // A box that is not a number throws here, before the user is asked for a name.
    preset.width = box.WidthOrRaise();
    preset.height = box.HeightOrRaise();
    const TCopyEncoding encoding = CopyEncoding();
    preset.quality = encoding.quality;
    preset.maxBytes = encoding.maxBytes;
    const int current = cbAjuste->currentIndex();
    // The name of the preset in effect is offered as the default; when none is in effect, the
    // field starts empty.
    const std::string initial = current > 0 ? cbAjuste->currentText().toUtf8().toStdString() : std::string();
    const std::optional<std::string> name = UI().AskText("Nombre del ajuste:", initial);
    if (!name)
        return;
    preset.name = *name;
    SavePreset(settings_, preset);  // EConvertError for a name it cannot take, nothing saved
    // The chooser is refilled so the new preset is listed. ShowPresetInEffect picks the first
    // match, which can be an older preset with the same box, quality and limit.
    FillPresetChooser();
}

void TForm1::LoadCopySettings()
{
    SetCopyEncoding({RememberedQuality(settings_), RememberedMaxBytes(settings_)});
    FillPresetChooser();
}

// A file that never had these lines gets them only once they differ from what their absence
// means (90, no limit), so that closing the window leaves such a file as it was.
void TForm1::SaveCopySettings()
{
    const TCopyEncoding encoding = CopyEncoding();
    if (encoding.quality != RememberedQuality(settings_))
        RememberQuality(settings_, encoding.quality);
    if (encoding.maxBytes != RememberedMaxBytes(settings_))
        RememberMaxBytes(settings_, encoding.maxBytes);
}

void TForm1::ScheduleCopySize()
{
    // Without a photo no encode is scheduled.
    if (WorkingBitmap)
        copySizeTimer_->start();
}

void TForm1::UpdateCopySize()
{
    // Stopping the timer lets a direct call cancel a pending timeout, so the same state is not
    // encoded twice.
    copySizeTimer_->stop();
    if (!WorkingBitmap || Image1->Picture().Empty()) {
        copySizeText_.clear();
    } else {
        // The copy "Guardar foto" writes: the preview at its size in the window, whatever the
        // screen's pixels.
        const TBitmap picture = PreviewAtWindowSize();
        std::string size;
        try {
            TJpegEncoder jpeg;
            jpeg.Assign(picture);
            const TCopyEncoding encoding = CopyEncoding();
            jpeg.SetCompressionQuality(encoding.quality);
            // EncodeWithinLimit returns the encoded bytes together with the quality it settled on.
            // That quality is shown only when a limit is set, as SavedStatus does.
            const TLimitedJpeg found = EncodeWithinLimit(jpeg, encoding.maxBytes);
            size = FormatFileSize(found.data.size());
            if (encoding.maxBytes != kNoSizeLimit)
                size += ", calidad " + IntToStr(found.quality);
        } catch (const EFileSizeLimit& e) {
            // Even quality 1 is over the limit; the label shows the smallest size that was
            // reached.
            size = "no cabe: " + FormatFileSize(e.LeastSize()) + " a calidad 1";
        } catch (const std::bad_alloc&) {
            // Running out of memory, or any other encoder failure, leaves "?" in the label instead
            // of raising from the timer's handler.
            size = "?";
        } catch (const Exception&) {
            size = "?";
        }
        copySizeText_ = CopySizeLines(picture.Width(), picture.Height(), size, photoWidth_, photoHeight_, photoBytes_);
    }
    lbCopia->setText(QString::fromLocal8Bit(copySizeText_));
}

} // namespace redumiro
