// The main window's mouse tools: the scissors and the frames dragged on the panel.
#include "window_fixture.h"


namespace redumiro::testing {
namespace {

// Every crop test starts from the window shown, a 600 x 400 quadrant photo loaded and the scissors
// off.
class CropTest : public WindowTest {
protected:
    // A 600 x 400 photo fits the box, so preview and full-resolution pixels coincide.
    void SetUp() override
    {
        // The base SetUp runs first so that Open reads and writes redumiro.ini in the temporary
        // folder.
        WindowTest::SetUp();
        Open();
        LoadPhoto(600, 400);
        // Every expected bound and pixel below assumes one panel pixel per photo pixel, so a
        // scaled preview ends the test here.
        ASSERT_EQ(form->Image1->size(), QSize(600, 400));
    }

    // Leaves the scissors armed with no rectangle yet, whatever their state. A caption other than
    // "Tijera" means the tool is on, so one click turns it off and the second arms it afresh. From
    // off, only the second click runs. The drag then draws.
    void ArmAndDraw(QPoint from, QPoint to)
    {
        if (form->btTijera->text() != QStringLiteral("Tijera"))
            form->btTijera->click();
        form->btTijera->click();
        DragFromTo(from, to);
    }
};

TEST_F(CropTest, ScissorsButtonSwitchesTheToolOnAndOff)
{
    TForm1& f = *form;
    f.btTijera->click();
    EXPECT_EQ(f.btTijera->text(), QStringLiteral("Ocultar Tijera"));
    EXPECT_FALSE(f.btCortar->isHidden());
    EXPECT_TRUE(f.Shape1->isHidden());
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Armed);
    EXPECT_EQ(ScreenCursor(), Qt::CrossCursor);
    EXPECT_EQ(f.StatusText(), "-");
    f.btTijera->click();
    EXPECT_EQ(f.btTijera->text(), QStringLiteral("Tijera"));
    EXPECT_TRUE(f.btCortar->isHidden());
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Off);
    EXPECT_EQ(ScreenCursor(), std::nullopt);
}

TEST_F(CropTest, DrawingARectangle)
{
    TForm1& f = *form;
    ArmAndDraw({100, 50}, {300, 200});
    // A press at (100, 50) and a release at (300, 200) give width 300 - 100 = 200 and height 200 -
    // 50 = 150, which the status repeats.
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{100, 50, 200, 150}));
    EXPECT_FALSE(f.Shape1->isHidden());
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Drawn);
    EXPECT_EQ(f.StatusText(), "Tijera: (200 x 150)");

    // A click with no movement, or a release above and left of the press: 10 x 10.
    ArmAndDraw({100, 50}, {95, 40});
    // The release at (95, 40) lies above and left of the press, so the press stays the corner and
    // the rectangle takes 10 x 10 instead of a negative size.
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{100, 50, 10, 10}));
    f.btTijera->click();
    f.btTijera->click();
    Press(200, 100);
    Release(200, 100);
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{200, 100, 10, 10}));
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Drawn);
}

TEST_F(CropTest, DraggingTheEdgesAndMovingTheRectangle)
{
    TForm1& f = *form;
    ArmAndDraw({100, 50}, {300, 200});
    // y = 49 is one pixel above the top edge and still grabs it. A top at 195 would leave 5
    // pixels, so the height stops at 10: the bottom stays at 200 and the top settles at 190.
    DragFromTo({150, 49}, {150, 195});
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{100, 190, 200, 10}));
    EXPECT_EQ(f.StatusText(), "Tijera: (200 x 10)");

    ArmAndDraw({100, 50}, {300, 200});
    // x = 98 grabs the left edge. The drag to -20 stops it at 0 while the right edge stays at 300,
    // which gives width 300.
    DragFromTo({98, 120}, {-20, 120});
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{0, 50, 300, 150}));

    ArmAndDraw({100, 50}, {300, 200});
    // (297, 203) is in the bottom-right corner band, so both edges follow: right 400 and bottom
    // 300 give 300 x 250.
    DragFromTo({297, 203}, {400, 300});
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{100, 50, 300, 250}));

    // The inside moves the whole rectangle, past the image's border too, and leaves the status.
    ArmAndDraw({100, 50}, {300, 200});
    // The drag is an offset of (-130, -40): left 100 becomes -30 and top 50 becomes 10, with the
    // size kept.
    DragFromTo({150, 100}, {20, 60});
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{-30, 10, 200, 150}));
    EXPECT_EQ(f.StatusText(), "Tijera: (200 x 150)");

    // A press that grabs nothing leaves the rectangle where it is.
    DragFromTo({500, 350}, {550, 380});
    EXPECT_EQ(f.Shape1->Bounds(), (TBounds{-30, 10, 200, 150}));
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Drawn);
}

TEST_F(CropTest, HoverCursorsOverTheRectangleAndTheFrames)
{
    TForm1& f = *form;
    ArmAndDraw({100, 50}, {300, 200});
    struct Case { int x, y; std::optional<Qt::CursorShape> cursor; };
    // (303, 120) and (150, 49) lie just outside the right and top edges and still count as those
    // edges; (310, 120) is past the grab band.
    const Case cases[] = {
        {150, 100, Qt::SizeAllCursor}, {303, 120, Qt::SizeHorCursor},
        {297, 203, Qt::SizeFDiagCursor}, {100, 200, Qt::SizeBDiagCursor},
        {150, 49, Qt::SizeVerCursor}, {310, 120, std::nullopt},
    };
    for (const Case& c : cases) {
        Hover(c.x, c.y);
        EXPECT_EQ(ScreenCursor(), c.cursor) << c.x << ", " << c.y;
    }
    // With the tool off, the frames of the 600 x 400 box set the cursor. The right frame spans x
    // 601 to 609, the bottom frame y 401 to 409, and the corner 601 to 617 both ways.
    f.btTijera->click();
    Hover(605, 200);
    EXPECT_EQ(ScreenCursor(), Qt::SizeHorCursor);
    Hover(300, 405);
    EXPECT_EQ(ScreenCursor(), Qt::SizeVerCursor);
    Hover(610, 410);
    EXPECT_EQ(ScreenCursor(), Qt::SizeFDiagCursor);
    Hover(300, 200);
    EXPECT_EQ(ScreenCursor(), std::nullopt);
}

TEST_F(CropTest, PressesOnTheFramesPickTheRightOne)
{
    TForm1& f = *form;
    struct Case { int x, y; TShape* frame; };
    // The points sit on borders. (605, 400) is the right frame's last row and (600, 405) the
    // bottom frame's last column. (610, 410) is past both of them, so only the corner holds it.
    const Case cases[] = {
        {605, 400, f.marcoDerecho}, {600, 405, f.marcoInferior},
        {610, 410, f.marcoEsquina}, {300, 200, nullptr},
    };
    for (const Case& c : cases) {
        f.Image1MouseDown(c.x, c.y);
        EXPECT_EQ(f.GetDraggedFrame(), c.frame) << c.x << ", " << c.y;
        f.Image1MouseUp(c.x, c.y);
    }
}

TEST_F(CropTest, DraggingTheRightFrameSetsTheWidthAndRedrawsOnRelease)
{
    TForm1& f = *form;
    f.btTijera->click();
    Press(605, 200);
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Off) << "a press on a frame ends the crop work";
    EXPECT_EQ(f.btTijera->text(), QStringLiteral("Tijera"));
    // While the drag lasts, the width box and the frames follow the pointer's x; the height stays
    // 400.
    Drag(450, 210);
    EXPECT_EQ(Text(f.eAnchoMax), "450");
    EXPECT_EQ(Text(f.eAltoMax), "400");
    EXPECT_EQ(f.marcoDerecho->Bounds().left, 450);
    EXPECT_EQ(f.marcoInferior->Bounds().width, 450);
    EXPECT_EQ(f.Image1->size(), QSize(600, 400)) << "no redraw while dragging";
    Release(450, 210);
    // The release redraws: a 450 x 400 box scales the 600 x 400 photo by 450 / 600 = 0.75, which
    // gives 450 x 300.
    EXPECT_EQ(f.Image1->size(), QSize(450, 300));
    EXPECT_EQ(f.GetDraggedFrame(), nullptr);

    // The corner sets both; past the image's top-left border the box turns negative and the
    // preview stays.
    Press(455, 405);
    Drag(200, 150);
    EXPECT_EQ(Text(f.eAnchoMax), "200");
    EXPECT_EQ(Text(f.eAltoMax), "150");
    Drag(-5, 100);
    // A width of -5 makes the release keep the 450 x 300 preview without an error box.
    Release(-5, 100);
    EXPECT_EQ(Text(f.eAnchoMax), "-5");
    EXPECT_EQ(f.Image1->size(), QSize(450, 300));
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(CropTest, CutBeforeAnyRectangleTakesTheFirstBounds)
{
    // With nothing drawn, the hidden rectangle keeps its starting 65 x 65 bounds near the top-left
    // corner, and the cut takes that area.
    TForm1& f = *form;
    f.btTijera->click();
    f.btCortar->click();
    EXPECT_EQ(f.GetFullWidth(), 65);
    EXPECT_EQ(f.GetFullHeight(), 65);
    EXPECT_EQ(f.Image1->size(), QSize(65, 65));
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Off);
    EXPECT_TRUE(f.btCortar->isHidden());
    EXPECT_TRUE(Near(PixelAt(*f.GetWorkingBitmap(), 0, 0), QuadrantColours[0]));
}

TEST_F(CropTest, CutBeyondThePhotoIsBlackThere)
{
    TForm1& f = *form;
    ArmAndDraw({500, 300}, {590, 390});
    DragFromTo({545, 345}, {595, 395});  // moves the rectangle to 550, 350: 40 pixels off
    ASSERT_EQ(f.Shape1->Bounds(), (TBounds{550, 350, 90, 90}));
    f.btCortar->click();
    // The cut keeps the 90 x 90 size, but the photo ends at x 600 and y 400, so only the first 50
    // columns and rows hold photo pixels. Pixel (10, 10) is photo (560, 360) in the bottom-right
    // quadrant; pixels from 60 on in either direction are black.
    const TBitmap* cut = f.GetWorkingBitmap();
    ASSERT_EQ(cut->Width(), 90);
    ASSERT_EQ(cut->Height(), 90);
    EXPECT_TRUE(Near(PixelAt(*cut, 10, 10), QuadrantColours[3]));
    EXPECT_EQ(PixelAt(*cut, 60, 10), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelAt(*cut, 10, 60), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelAt(*cut, 89, 89), (Rgb{0, 0, 0}));
}

TEST_F(CropTest, CutWithAnEmptyPreviewIsRefusedInSpanish)
{
    TForm1& f = *form;
    // Applying a width of 0 empties the preview. The cut is then refused with one error box, the
    // photo keeps its 600 width, and the tool still goes off.
    f.eAnchoMax->setText(QStringLiteral("0"));
    f.btAplicar->click();
    f.btTijera->click();
    f.btCortar->click();
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], EmptyPreviewCutMessage);
    EXPECT_EQ(f.GetFullWidth(), 600);
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Off);
}

TEST_F(CropTest, NewPhotoTurnsTheScissorsOffAndKeepsItsStatus)
{
    TForm1& f = *form;
    ArmAndDraw({100, 50}, {300, 200});
    LoadPhoto(320, 240, "otra.jpg");
    EXPECT_EQ(f.GetScissorsState(), TScissorsState::Off);
    EXPECT_TRUE(f.Shape1->isHidden());
    EXPECT_TRUE(f.btCortar->isHidden());
    EXPECT_EQ(f.btTijera->text(), QStringLiteral("Tijera"));
    EXPECT_EQ(f.StatusText(), Path("otra.jpg") + "(320, 240)");
    EXPECT_EQ(ScreenCursor(), std::nullopt);
}

class BigPhotoTest : public WindowTest {};

TEST_F(BigPhotoTest, CutOfA4000x3000Photo)
{
    TForm1& f = Open();
    LoadPhoto(4000, 3000);
    EXPECT_EQ(f.StatusText(), Path("foto.jpg") + "(4000, 3000)");
    // In the 600 x 400 box the height governs, and this preview comes out 534 wide.
    ASSERT_EQ(f.Image1->size(), QSize(534, 400));
    f.btTijera->click();
    DragFromTo({100, 50}, {300, 200});
    // The 200 x 150 rectangle maps back by about 4000 / 534 across and 3000 / 400 = 7.5 down,
    // which gives a 1498 x 1125 cut.
    f.btCortar->click();
    const TBitmap* cut = f.GetWorkingBitmap();
    ASSERT_EQ(cut->Width(), 1498);
    ASSERT_EQ(cut->Height(), 1125);
    EXPECT_EQ(f.Image1->size(), QSize(533, 400));
    // Taken from (749, 375) to (2247, 1500): the quadrants meet at (2000, 1500).
    EXPECT_TRUE(Near(PixelAt(*cut, 0, 0), QuadrantColours[0]));
    // Photo x 2000 is cut column 2000 - 749 = 1251, so columns 1240 and 1260 fall on either side
    // of it. Row 1100 is photo row 1475, still above the 1500 border.
    EXPECT_TRUE(Near(PixelAt(*cut, 1240, 0), QuadrantColours[0]));
    EXPECT_TRUE(Near(PixelAt(*cut, 1260, 0), QuadrantColours[1]));
    EXPECT_TRUE(Near(PixelAt(*cut, 1497, 1100), QuadrantColours[1]));
}

} // namespace
} // namespace redumiro::testing
