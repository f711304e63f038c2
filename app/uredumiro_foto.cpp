// TForm1: loading, previewing and saving one photo, and the size controls.
#include "uredumiro.h"

#include "DecodeAndReduce.h"
#include "EngineState.h"
#include "FitWithinBox.h"
#include "ReduceBitmap.h"
#include "ProgressBarView.h"
#include "ScreenCursor.h"
#include "JpegEncoder.h"
#include "PhotoReader.h"
#include "UserInterface.h"
#include "batchpaths.h"
#include "controls.h"
#include "conversions.h"
#include "errors.h"
#include "mapped_file.h"
#include "file_size.h"
#include "files.h"
#include "size_limit.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <system_error>

namespace redumiro {

namespace {

std::optional<std::uintmax_t> FileSize(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return bytes;
}

// Anything at that name counts, a dangling link or a folder included: the user is asked before
// the name is taken over.
bool SomethingAt(const std::string& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
           !error;
}

} // namespace

std::string WithJpgExtension(const std::string& path)
{
    if (path.size() > 4) {
        std::string ending = path.substr(path.size() - 4);
        std::transform(ending.begin(), ending.end(), ending.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ending == ".jpg")
            return path;
    }
    return path + ".jpg";
}

std::string ProposedSaveName(const std::string& photoPath)
{
    const std::string name = photoPath.substr(photoPath.rfind('/') + 1);
    if (name.empty())
        return {};
    const std::string copy = CopyFileNames({name}).front();
    return copy == name ? std::string() : copy;
}

std::string ReplaceQuestion(const std::string& path)
{
    return "El archivo " + PrintableName(path) + " ya existe.\n¿Desea reemplazarlo?";
}

std::string SavedStatus(const std::string& path, std::int32_t width, std::int32_t height,
                        std::optional<std::uintmax_t> bytes, std::optional<int> limitQuality)
{
    std::string status = "Foto guardada en " + PrintableName(path) + " (" + IntToStr(width) + " x " +
                         IntToStr(height) + " px";
    if (bytes)
        status += ", " + FormatFileSize(*bytes);
    if (limitQuality)
        status += ", calidad " + IntToStr(*limitQuality);
    return status + ")";
}

void TForm1::btLoadFotoClick()
{
    const std::optional<std::string> chosen = UI().OpenFile(OpenPhotoFilter);
    if (!chosen)
        return;
    OpenPhoto(*chosen);
}

void TForm1::OpenPhoto(const std::string& path)
{
    PhotoFileName = path;
    Button3->setEnabled(true);
    {
        TBusyCursor busy;
        // A box that reads gets its preview from the load itself; otherwise the box's own rules
        // apply, as when it is edited.
        if (!LoadPhotoNamingTheFile())
            RenderPreview();
    }
    TurnScissorsOff();
}

// The codec's reason alone ("El archivo no es una foto JPEG ...") does not say which file it
// is about; the box names it on a line of its own.
bool TForm1::LoadPhotoNamingTheFile()
{
    const auto fail = [this](const std::string& reason) {
        // The reason may name the file too: escaped as well, it stays on its one line.
        throw Exception(CannotOpenPhotoMessage + PrintableName(PhotoFileName) + "\n" + PrintableName(reason));
    };
    try {
        return LoadPhoto();
    } catch (const Exception& e) {
        fail(e.what());
    } catch (const std::bad_alloc&) {
        fail(EOutOfMemory().what());
    }
    return false;
}

bool TForm1::LoadPhoto()
{
    Image1->move(0, 0);
    TBusyCursor busy;
    // Nothing of an earlier photo goes into a copy of this one, even when this one fails.
    photoExif_.clear();
    photoModified_.reset();
    const auto file = std::make_shared<const TMappedFile>(PhotoFileName);
    const timespec modified = file->Modified();
    // Read by what the file holds, whatever its name says.
    const std::unique_ptr<TPhotoReader> reader = redumiro::OpenPhoto(TPhotoSource(file));
    const TPhotoInfo& info = reader->Info();
    photoExif_ = info.exif;
    photoModified_ = modified;
    auto decoded = std::make_shared<TBitmap>();
    // When the box reads, the preview is reduced while the photo is decoded, and the photo is
    // never shown at full size in between.
    const TTypedBox box = TypedBox();
    std::int32_t width = -1, height = -1;
    if (box.Valid())
        FitWithinBox(width, height, info.width, info.height, *box.width, *box.height);
    const bool withPreview = width >= 0 && height >= 0;
    TPictureData data = TPictureData::whole;
    if (withPreview) {
        const TPixelSize device = PreviewPixels(width, height, info.width, info.height);
        TBitmap preview(device.width, device.height);
        data = DecodeAndReduce(*reader, preview, &pgArchivo->Model(), 0, decoded.get());
        // What the engine keeps for later photos of the same size would only hold memory here.
        ReleaseCachedMemory();
        MaxWidth = *box.width;
        MaxHeight = *box.height;
        TargetWidth = width;
        TargetHeight = height;
        Image1->SetPicture(std::move(preview), width, height);
    } else {
        data = reader->Decode(*decoded, 0);
        reader->ReleaseData();
        Image1->SetPicture(*decoded);
        TargetWidth = decoded->Width();
        TargetHeight = decoded->Height();
    }
    FullWidth = decoded->Width();
    FullHeight = decoded->Height();
    WorkingBitmap = std::move(decoded);
    previewSource_ = WorkingBitmap;
    photoWidth_ = FullWidth;
    photoHeight_ = FullHeight;
    photoBytes_ = FileSize(PhotoFileName);
    ScheduleCopySize();
    SetStatusText(PrintableName(PhotoFileName) + "(" + IntToStr(FullWidth) + ", " + IntToStr(FullHeight) + ")" +
                  (data == TPictureData::cutShort ? CutShortStatusNote : ""));
    return withPreview;
}

// Every failure stays here: a box that is not a number, or one the picture cannot be drawn in,
// leaves the preview as it was.
void TForm1::RenderPreview()
{
    const TTypedBox box = TypedBox();
    if (!box.width)
        return;
    MaxWidth = *box.width;
    if (!box.height)
        return;
    MaxHeight = *box.height;
    if (!WorkingBitmap)
        return;
    try {
        FitWithinBox(TargetWidth, TargetHeight, FullWidth, FullHeight, MaxWidth, MaxHeight);
        DrawPreview();
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
}

void TForm1::DrawPreview()
{
    if (TargetWidth < 0 || TargetHeight < 0)
        throw Exception("The preview cannot have a negative size");
    const TPixelSize device = PreviewPixels(TargetWidth, TargetHeight, FullWidth, FullHeight);
    Image1->SetPicture(ReducedPicture(*WorkingBitmap, device), TargetWidth, TargetHeight);
    previewSource_ = WorkingBitmap;
    ScheduleCopySize();
}

TBitmap TForm1::ReducedPicture(TBitmap& source, TPixelSize size)
{
    TBusyCursor busy;
    TBitmap picture(size.width, size.height);
    ReduceBitmap(source, picture, &pgArchivo->Model());
    // What the engine keeps for later pictures of the same size would only hold memory here.
    ReleaseCachedMemory();
    return picture;
}

TPixelSize TForm1::PreviewPixels(std::int32_t width, std::int32_t height, std::int32_t fullWidth,
                                 std::int32_t fullHeight) const
{
    return DevicePixels(width, height, Image1->devicePixelRatioF(), fullWidth, fullHeight);
}

// The window has moved to a screen of another scale: the preview is reduced again, from the
// photo it shows, for the device pixels it now covers; its size in the window stays.
void TForm1::FitPreviewToScreen()
{
    if (!previewSource_ || Image1->Picture().Empty())
        return;
    const std::int32_t width = Image1->ShownWidth(), height = Image1->ShownHeight();
    const TPixelSize device = PreviewPixels(width, height, previewSource_->Width(), previewSource_->Height());
    if (device == TPixelSize{Image1->Picture().Width(), Image1->Picture().Height()})
        return;
    Image1->SetPicture(ReducedPicture(*previewSource_, device), width, height);
}

// The picture at the size it takes in the window, as the preview of a screen of one device
// pixel per window pixel: that preview itself, or the same reduction made now.
TBitmap TForm1::PreviewAtWindowSize()
{
    const TBitmap& shown = Image1->Picture();
    if (shown.Width() == Image1->ShownWidth() && shown.Height() == Image1->ShownHeight())
        return shown;
    return ReducedPicture(*previewSource_, {Image1->ShownWidth(), Image1->ShownHeight()});
}

void TForm1::Button3Click()
{
    const TTypedBox box = TypedBox();
    MaxWidth = box.WidthOrRaise();
    MaxHeight = box.HeightOrRaise();
    // Encoding an empty picture writes a 0-byte ".jpg": nothing is saved instead.
    if (Image1->Picture().Empty()) {
        UI().ShowMessage(NothingToSaveMessage);
        return;
    }
    const std::optional<std::string> chosen = UI().SaveFile(SavePhotoFilter, ProposedSaveName(PhotoFileName));
    if (!chosen)
        return;
    // The question is about the file really written, after ".jpg" is added.
    const std::string path = WithJpgExtension(*chosen);
    if (SomethingAt(path) && !UI().AskYesNo(ReplaceQuestion(path)))
        return;
    std::optional<int> limitQuality;
    try {
        limitQuality = SavePhoto(path);
    } catch (const EFileSizeLimit& e) {
        throw Exception(CannotSavePhotoMessage + PrintableName(path) + "\n" + e.what());
    } catch (const Exception& e) {
        // The writer's message names the file: escaped, a line break in the name cannot start
        // a line of its own.
        throw Exception(PrintableName(e.what()));
    }
    SetStatusText(
        SavedStatus(path, Image1->ShownWidth(), Image1->ShownHeight(), FileSize(path), limitQuality));
}

std::optional<int> TForm1::SavePhoto(const std::string& path)
{
    if (Image1->Picture().Empty())
        throw Exception(NothingToSaveMessage);
    const TBitmap picture = PreviewAtWindowSize();
    TJpegEncoder jpeg;
    jpeg.SetExifPayload(CopyExifPayload(photoExif_, MetadataChoice(), picture.Width(), picture.Height()));
    jpeg.Assign(picture);
    const TCopyEncoding encoding = CopyEncoding();
    jpeg.SetCompressionQuality(encoding.quality);
    const TLimitedJpeg found = EncodeWithinLimit(jpeg, encoding.maxBytes);
    WriteOptions options;
    options.modified = photoModified_;
    WriteFileSafely(path, found.data.data(), found.data.size(), options);
    if (encoding.maxBytes == kNoSizeLimit)
        return std::nullopt;
    return found.quality;
}

void TForm1::eAnchoMaxChange()
{
    const TTypedBox box = TypedBox();
    if (box.Valid()) {
        PlaceFrames(*box.width, *box.height);
        MarkFramesValid();
    } else {
        MarkFramesInvalid();
    }
}

bool TForm1::ReadMaxSize(std::int32_t& width, std::int32_t& height)
{
    const TTypedBox box = TypedBox();
    if (!box.width) {
        UI().ShowMessage("El Ancho máximo debe ser un número entero!");
        eAnchoMax->setFocus();
        return false;
    }
    if (!box.height) {
        UI().ShowMessage("El Alto máximo debe ser un número entero!");
        eAltoMax->setFocus();
        return false;
    }
    width = *box.width;
    height = *box.height;
    return true;
}

void TForm1::btAumentarClick()
{
    std::int32_t width = 0, height = 0;
    if (!ReadMaxSize(width, height))
        return;
    SetEditText(eAnchoMax, IntToStr(GrowStep(width, GrowLimitWidth)));
    SetEditText(eAltoMax, IntToStr(GrowStep(height, GrowLimitHeight)));
    RenderPreview();
}

void TForm1::btAchicarClick()
{
    std::int32_t width = 0, height = 0;
    if (!ReadMaxSize(width, height))
        return;
    SetEditText(eAnchoMax, IntToStr(ShrinkStep(width)));
    SetEditText(eAltoMax, IntToStr(ShrinkStep(height)));
    RenderPreview();
}

void TForm1::btAplicarClick()
{
    RenderPreview();
}

void TForm1::MarkFramesValid()
{
    SetFramesColour(QColor(255, 255, 255));
}

void TForm1::MarkFramesInvalid()
{
    SetFramesColour(QColor(255, 0, 0));
}

void TForm1::SetFramesColour(const QColor& colour)
{
    marcoDerecho->SetBrushColor(colour);
    marcoInferior->SetBrushColor(colour);
    marcoEsquina->SetBrushColor(colour);
}

} // namespace redumiro
