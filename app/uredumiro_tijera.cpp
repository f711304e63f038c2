// TForm1: the crop tool (scissors) and the dragging of the frames that mark the maximum box.
#include "uredumiro.h"

#include "ScreenCursor.h"
#include "UserInterface.h"
#include "controls.h"
#include "conversions.h"
#include "errors.h"

#include <QLineEdit>
#include <QPushButton>

namespace redumiro {

namespace {

// Default, and any value the switch does not list, gives nullopt.
std::optional<Qt::CursorShape> QtShape(TCursor cursor)
{
    switch (cursor) {
    case TCursor::Default: return std::nullopt;
    case TCursor::Cross: return Qt::CrossCursor;
    case TCursor::SizeAll: return Qt::SizeAllCursor;
    case TCursor::SizeNWSE: return Qt::SizeFDiagCursor;
    case TCursor::SizeNESW: return Qt::SizeBDiagCursor;
    case TCursor::SizeNS: return Qt::SizeVerCursor;
    case TCursor::SizeWE: return Qt::SizeHorCursor;
    case TCursor::HourGlass: return Qt::WaitCursor;
    }
    return std::nullopt;
}

void SetCursor(TCursor cursor)
{
    SetScreenCursor(QtShape(cursor));
}

std::string CropStatus(const TBounds& crop)
{
    return "Tijera: (" + IntToStr(crop.width) + " x " + IntToStr(crop.height) + ")";
}

} // namespace

void TForm1::btTijeraClick()
{
    // The button's text records the state: TurnScissorsOff sets it to "Tijera", and ShowScissors
    // changes it.
    if (btTijera->text() == QStringLiteral("Tijera"))
        ShowScissors();
    else
        HideScissors();
}

void TForm1::ShowScissors()
{
    btTijera->setText(QStringLiteral("Ocultar Tijera"));
    Shape1->hide();
    btCortar->show();
    SetCursor(TCursor::Cross);
    // Armed waits for a mouse press to start a new rectangle, since the old one was just hidden.
    ScissorsState = TScissorsState::Armed;
    SetStatusText("-");
}

void TForm1::HideScissors()
{
    TurnScissorsOff();
    SetStatusText("-");
}

// HideScissors without the status text, which a new photo keeps.
void TForm1::TurnScissorsOff()
{
    btTijera->setText(QStringLiteral("Tijera"));
    btTijera->show();
    Shape1->hide();
    btCortar->hide();
    SetCursor(TCursor::Default);
    ScissorsState = TScissorsState::Off;
}

void TForm1::btCortarClick()
{
    // HideScissors only hides Shape1, so its bounds can still be read below.
    HideScissors();
    if (!WorkingBitmap)
        return;
    TCropRegion region;
    try {
        // Each axis is scaled from the preview's size in the window to the photo's full size, and
        // the rectangle is mapped through those scales.
        const double sx = CropScale(Image1->ShownWidth(), FullWidth);
        const double sy = CropScale(Image1->ShownHeight(), FullHeight);
        region = CropRegionOf(Shape1->Bounds(), sx, sy);
    } catch (const EZeroDivide&) {
        // The preview has a side of 0 pixels (a box of 0): there is nothing to cut from.
        throw Exception(EmptyPreviewCutMessage);
    }
    // Full size becomes the cut's size, and RenderPreview fits it into the box again. The copy
    // label's "Foto" line keeps the loaded photo's size, from photoWidth_ and photoHeight_.
    WorkingBitmap->SetPixelFormat(TPixelFormat::pf24bit);
    auto cut = std::make_unique<TBitmap>(CopyCropRegion(*WorkingBitmap, region));
    FullWidth = cut->Width();
    FullHeight = cut->Height();
    WorkingBitmap = std::move(cut);
    RenderPreview();
}

QPoint TForm1::PanelToImage(int x, int y) const
{
    // Converts panel coordinates to coordinates within Image1. For example, with Image1 at (10,
    // 20), the panel point (110, 70) becomes (100, 50).
    return {x - Image1->x(), y - Image1->y()};
}

TShape* TForm1::FrameAt(int x, int y) const
{
    const TFrameBounds frames{marcoDerecho->Bounds(), marcoInferior->Bounds(), marcoEsquina->Bounds()};
    switch (redumiro::FrameAt(frames, x, y)) {
    case TFrame::Right: return marcoDerecho;
    case TFrame::Bottom: return marcoInferior;
    case TFrame::Corner: return marcoEsquina;
    case TFrame::None: break;
    }
    return nullptr;
}

TCropParts TForm1::CropGrabParts(int x, int y) const
{
    return redumiro::CropGrabParts(Shape1->Bounds(), x, y);
}

void TForm1::Image1MouseDown(int px, int py)
{
    const QPoint p = PanelToImage(px, py);
    // Pressing on a frame takes priority over the scissors and turns them off. The frame is then
    // dragged until the mouse is released.
    if (TShape* frame = FrameAt(p.x(), p.y())) {
        HideScissors();
        DraggedFrame = frame;
        return;
    }
    DraggedFrame = nullptr;
    // A new rectangle starts with zero size at the pointer and grows by its right and bottom
    // edges.
    if (ScissorsState == TScissorsState::Armed || ScissorsState == TScissorsState::Drawing) {
        DraggedCropShape = Shape1;
        Shape1->SetBounds({p.x(), p.y(), 0, 0});
        Shape1->show();
        ScissorsState = TScissorsState::Drawing;
        CropDragParts = CropPart::Right | CropPart::Bottom;
    } else if (ScissorsState == TScissorsState::Drawn) {
        DraggedCropShape = Shape1;
        // The grab offset lets a move of the whole rectangle keep the grabbed point under the
        // pointer.
        GrabOffsetX = p.x() - Shape1->Bounds().left;
        GrabOffsetY = p.y() - Shape1->Bounds().top;
        CropDragParts = CropGrabParts(p.x(), p.y());
    }
}

void TForm1::Image1MouseMove(int px, int py)
{
    const QPoint p = PanelToImage(px, py);
    // The right frame sets only the width and the bottom frame only the height; the corner frame
    // sets both. The preview is redrawn only on release.
    if (DraggedFrame) {
        if (DraggedFrame != marcoInferior)
            SetEditText(eAnchoMax, IntToStr(p.x()));
        if (DraggedFrame != marcoDerecho)
            SetEditText(eAltoMax, IntToStr(p.y()));
        return;
    }
    if (!DraggedCropShape) {
        // When nothing is being dragged, the cursor shows which part of the visible rectangle is
        // under the pointer.
        if (!Shape1->isHidden())
            SetCursor(CursorForCropParts(CropGrabParts(p.x(), p.y())));
        return;
    }
    TBounds crop = DraggedCropShape->Bounds();
    // Moving the rectangle as a whole keeps its size, so the status is not updated.
    if (CropDragParts == CropPart::Inside) {
        crop.left = p.x() - GrabOffsetX;
        crop.top = p.y() - GrabOffsetY;
        DraggedCropShape->SetBounds(crop);
        return;
    }
    crop = DragCropEdges(crop, CropDragParts, p.x(), p.y());
    DraggedCropShape->SetBounds(crop);
    SetStatusText(CropStatus(crop));
}

void TForm1::Image1MouseUp(int px, int py)
{
    const QPoint p = PanelToImage(px, py);
    if (DraggedFrame) {
        DraggedFrame = nullptr;
        RenderPreview();
        return;
    }
    if (ScissorsState == TScissorsState::Drawing) {
        // The rectangle's final bounds come from FinishCropDrawing and the release point; after
        // that, a press moves or resizes it instead of starting a new one.
        Shape1->SetBounds(FinishCropDrawing(Shape1->Bounds(), p.x(), p.y()));
        ScissorsState = TScissorsState::Drawn;
    }
    DraggedCropShape = nullptr;
}

void TForm1::marcoDerechoMouseEnter()
{
    SetCursor(TCursor::SizeWE);
}

void TForm1::marcoDerechoMouseLeave()
{
    SetCursor(TCursor::Default);
}

void TForm1::marcoEsquinaMouseEnter()
{
    SetCursor(TCursor::SizeNWSE);
}

void TForm1::marcoEsquinaMouseLeave()
{
    SetCursor(TCursor::Default);
}

void TForm1::marcoInferiorMouseEnter()
{
    SetCursor(TCursor::SizeNS);
}

void TForm1::marcoInferiorMouseLeave()
{
    SetCursor(TCursor::Default);
}

// The frames take no mouse input, so the panel's moves tell when the pointer enters or leaves
// one: the topmost visible child under the pointer is the one it is over.
void TForm1::TrackFrameHover(std::optional<QPoint> position)
{
    TShape* over = nullptr;
    if (position) {
        const QObjectList& children = Padre->children();
        // Children are searched from last to first, so the topmost one is tested first. Only the
        // first visible child under the point counts: a frame covered by another widget is not
        // hovered. A missing position means nothing is hovered.
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            auto* child = qobject_cast<QWidget*>(*it);
            if (child && !child->isHidden() && child->geometry().contains(*position)) {
                if (child == marcoDerecho || child == marcoEsquina || child == marcoInferior)
                    over = static_cast<TShape*>(child);
                break;
            }
        }
    }
    // Enter and leave are sent only when the hovered frame changes.
    if (over == hoveredFrame_)
        return;
    TShape* left = hoveredFrame_;
    // The new frame is stored before the handlers run. The leave comes first, so the cursor ends
    // with the new frame's shape, and each handler is guarded separately so a failing leave still
    // lets the enter run.
    hoveredFrame_ = over;
    if (left)
        RunGuarded([&] { FrameLeave(left); });
    if (over)
        RunGuarded([&] { FrameEnter(over); });
}

void TForm1::FrameEnter(TShape* frame)
{
    if (frame == marcoDerecho)
        marcoDerechoMouseEnter();
    else if (frame == marcoEsquina)
        marcoEsquinaMouseEnter();
    else
        marcoInferiorMouseEnter();
}

void TForm1::FrameLeave(TShape* frame)
{
    if (frame == marcoDerecho)
        marcoDerechoMouseLeave();
    else if (frame == marcoEsquina)
        marcoEsquinaMouseLeave();
    else
        marcoInferiorMouseLeave();
}

} // namespace redumiro
