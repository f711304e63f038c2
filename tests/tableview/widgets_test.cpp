// The widget layer under the table: component names and ownership, panel colours and bevel,
// self-sizing labels, check boxes and bitmap buttons.
#include "TBitBtn.h"
#include "TCheckBox.h"
#include "TComponent.h"
#include "TImageList.h"
#include "TLabel.h"
#include "TPanel.h"
#include "errors.h"

#include "RecordingUI.h"

#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace redumiro {
namespace {

struct NameCase {
    const char* name;
    bool valid;
};

TEST(ComponentName, OnlyEmptyOrValidIdentifiersAreAccepted)
{
    // Accepted names are empty, or begin with a letter or underscore followed by letters, digits
    // and underscores. A leading digit, a hyphen, a space, a dot or bytes above 0x7F are refused.
    const NameCase cases[] = {
        {"", true},          {"chkBox_f3_c2", true}, {"_hidden", true},  {"btns_4_9", true},
        {"B", true},         {"1abc", false},        {"a-b", false},    {"btns_7_-1", false},
        {"con espacio", false}, {"a.b", false},      {"se\xC3\xB1or", false},
    };
    for (const NameCase& c : cases) {
        // A new owner for each case keeps names from earlier rows from clashing under the
        // per-owner uniqueness rule.
        TPanel owner(nullptr);
        TLabel label(&owner);
        if (c.valid) {
            EXPECT_NO_THROW(label.SetName(c.name)) << c.name;
            EXPECT_EQ(label.Name(), c.name);
        } else {
            // A known name is set first, so the check below can show that a refused name leaves it
            // in place rather than blanking it.
            label.SetName("previous");
            EXPECT_THROW(label.SetName(c.name), EComponentError) << c.name;
            EXPECT_EQ(label.Name(), "previous") << "a refused name leaves the old one";
        }
    }
}

TEST(ComponentName, UniqueWithinOneOwnerOnly)
{
    TPanel cellA(nullptr), cellB(nullptr);
    TLabel first(&cellA), second(&cellA), elsewhere(&cellB);
    first.SetName("chkBox_f1_c2");
    try {
        // Same owner and exact same name: SetName throws EComponentError with the message checked
        // below.
        second.SetName("chkBox_f1_c2");
        FAIL() << "a duplicate name must be refused";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named chkBox_f1_c2 already exists");
    }
    // Uniqueness is checked only among the components of one owner, so cellB's label may reuse the
    // name.
    EXPECT_NO_THROW(elsewhere.SetName("chkBox_f1_c2"));
    // Names differing in letter case are different names.
    EXPECT_NO_THROW(second.SetName("CHKBOX_F1_C2"));
    // Several unnamed components may share one owner.
    TLabel unnamed1(&cellA), unnamed2(&cellA);
    // Both names are empty, and the empty name is exempt from the uniqueness rule.
    EXPECT_EQ(unnamed1.Name(), unnamed2.Name());
}

TEST(ComponentName, NameIsFreeAgainOnceItsBearerIsGone)
{
    TPanel owner(nullptr);
    auto gone = std::make_unique<TLabel>(&owner);
    gone->SetName("x");
    // Destroying the label takes it out of its owner's list, so its name stops blocking others.
    gone.reset();
    TLabel next(&owner);
    EXPECT_NO_THROW(next.SetName("x"));
}

TEST(FindComponent, ExactNameInCreationOrder)
{
    TPanel owner(nullptr);
    TLabel a(&owner), b(&owner), c(&owner);
    a.SetName("Foo");
    c.SetName("foo");
    // Names are compared exactly and the index follows creation order: a is 0 and c is 2, and a
    // case-only match gives -1.
    EXPECT_EQ(FindComponentIndex(&owner, "Foo"), 0);
    EXPECT_EQ(FindComponentIndex(&owner, "foo"), 2);
    EXPECT_EQ(FindComponentIndex(&owner, "FOO"), -1);
    // An empty search string finds the first unnamed component, which here is b at index 1.
    EXPECT_EQ(FindComponentIndex(&owner, ""), 1) << "the first unnamed one";
    EXPECT_EQ(FindComponentByName(&owner, "foo"), &c);
    EXPECT_EQ(FindComponentByName(&owner, "bar"), nullptr);
    // A null owner yields nullptr rather than throwing.
    EXPECT_EQ(FindComponentByName(nullptr, "Foo"), nullptr);
    EXPECT_EQ(FindComponentIndex(&a, "Foo"), -1) << "a component that owns nothing";
}

TEST(ComponentOwnership, OwnerReleasesWhatItOwnsWhereverItIsParented)
{
    auto owner = std::make_unique<TPanel>(nullptr);
    QWidget elsewhere;
    QPointer<TLabel> owned = new TLabel(owner.get());
    // The label is parented to an unrelated widget, so its release below can only come through
    // ownership, not the Qt parent chain.
    SetParentControl(owned, &elsewhere);
    QPointer<TPanel> child = new TPanel(owner.get());
    SetParentControl(child, owner.get());
    EXPECT_EQ(OwnedComponents(owner.get()).size(), 2u);

    // A QPointer turns null once its object is destroyed, which shows that the owner took both
    // components with it.
    owner.reset();
    EXPECT_TRUE(owned.isNull());
    EXPECT_TRUE(child.isNull());
}

TEST(ComponentOwnership, ReleasedComponentLeavesItsOwnersList)
{
    TPanel owner(nullptr);
    auto label = std::make_unique<TLabel>(&owner);
    TLabel kept(&owner);
    label.reset();
    // Destroying an owned component must remove it from the list, or the list would keep a
    // dangling pointer.
    ASSERT_EQ(OwnedComponents(&owner).size(), 1u);
    EXPECT_EQ(OwnedComponents(&owner)[0], &kept);
}

TEST(ControlVisibility, ControlsStayVisibleWhenReparentedUnlessHidden)
{
    QWidget parent;
    TLabel shown(nullptr), hidden(nullptr);
    hidden.hide();
    SetParentControl(&shown, &parent);
    SetParentControl(&hidden, &parent);
    EXPECT_TRUE(IsControlVisible(&shown));
    EXPECT_FALSE(IsControlVisible(&hidden));
    // IsControlVisible differs from QWidget::isVisible, which is false for a window never shown;
    // here only an explicit hide counts.
    EXPECT_TRUE(IsControlVisible(&parent)) << "never shown, never hidden";
}

TEST(Panel, NewPanelLooksLikeAPlainRaisedPanel)
{
    TPanel panel(nullptr);
    // A fresh panel is 185 x 41 at the origin, with a one-pixel raised outer bevel and no border.
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 185, 41));
    EXPECT_EQ(panel.BevelOuter(), TBevelCut::bvRaised);
    EXPECT_EQ(panel.BevelWidth(), 1);
    EXPECT_EQ(panel.BorderWidth(), 0);
    EXPECT_EQ(panel.BorderStyle(), TBorderStyle::bsNone);
    EXPECT_EQ(panel.Caption(), "");
    EXPECT_FALSE(panel.ParentColor());
}

TEST(Panel, CaptionFollowsTheNameUntilGivenItsOwn)
{
    TPanel panel(nullptr);
    panel.SetName("tablaArchivos");
    EXPECT_EQ(panel.Caption(), "tablaArchivos");
    // An explicit caption, even an empty one, stops the caption from following later renames.
    panel.SetCaption("");
    panel.SetName("otra");
    EXPECT_EQ(panel.Caption(), "");
}

TEST(Panel, ColoursAreWindowsValuesRedInTheLowByte)
{
    // Colours are packed as 0x00BBGGRR: clNavy is blue 128 and clYellow is red and green 255, so
    // FromQColor(1, 2, 3) gives 0x030201.
    EXPECT_EQ(clNavy, 0x800000u);
    EXPECT_EQ(clYellow, 0x00FFFFu);
    EXPECT_EQ(ToQColor(RGBColor(245, 240, 192)), QColor(245, 240, 192));
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), 0x030201u);
}

TEST(Panel, ParentColorFollowsTheParentUntilAColourIsSet)
{
    TPanel row(nullptr);
    auto* cell = new TPanel(&row);
    SetParentControl(cell, &row);
    cell->SetParentColor(true);
    row.SetColor(clNavy);
    EXPECT_EQ(cell->Color(), clNavy);
    row.SetColor(RGBColor(255, 255, 192));
    EXPECT_EQ(cell->Color(), RGBColor(255, 255, 192)) << "a later change reaches the child";
    // Giving the child its own colour clears ParentColor, so later parent changes no longer reach
    // it.
    cell->SetColor(clYellow);
    EXPECT_FALSE(cell->ParentColor());
    EXPECT_EQ(cell->Color(), clYellow);
}

TEST(Panel, PaintsItsColourInsideARaisedBevel)
{
    TPanel panel(nullptr);
    panel.resize(20, 10);
    panel.SetColor(RGBColor(245, 240, 192));
    const QImage image = panel.grab().toImage();
    // On the 20 x 10 panel, (0, 0) lies on the light bevel edge, (19, 9) on the dark one, and (10,
    // 5) is inside the fill.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 255)) << "light top-left edge";
    EXPECT_EQ(image.pixelColor(19, 9), QColor(160, 160, 160)) << "dark bottom-right edge";
    EXPECT_EQ(image.pixelColor(10, 5), QColor(245, 240, 192));
    // With no outer bevel, the fill colour reaches the corner pixel.
    panel.SetBevelOuter(TBevelCut::bvNone);
    EXPECT_EQ(panel.grab().toImage().pixelColor(0, 0), QColor(245, 240, 192));
}

TEST(Panel, FontColourFlowsToTheLabelsInside)
{
    TPanel row(nullptr);
    auto* cell = new TPanel(&row);
    SetParentControl(cell, &row);
    auto* label = new TLabel(cell);
    SetParentControl(label, cell);
    row.SetFontColor(clYellow);
    // The row's font colour reaches a label two levels down through its WindowText palette role,
    // and clYellow becomes QColor(255, 255, 0).
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_EQ(cell->FontColor(), clYellow);
}

TEST(Label, SizesItselfToItsText)
{
    TLabel label(nullptr);
    label.SetCaption("IMG_0001.JPG");
    const QSize shortSize = label.size();
    // With AutoSize on, each SetCaption resizes the label to its sizeHint; longer single-line text
    // widens it but keeps the height.
    EXPECT_EQ(shortSize, label.sizeHint());
    label.SetCaption("IMG_0001 con un nombre mucho más largo.JPG");
    EXPECT_GT(label.width(), shortSize.width());
    EXPECT_EQ(label.height(), shortSize.height());
    // With AutoSize off, the size given by resize stays whatever the caption.
    label.SetAutoSize(false);
    label.resize(40, 13);
    label.SetCaption("x");
    EXPECT_EQ(label.size(), QSize(40, 13));
}

TEST(Label, ShowsCaptionsAsPlainTextEvenWhenNotUtf8)
{
    TLabel label(nullptr);
    label.SetCaption("<b>negrita</b>.jpg");
    // Plain text format makes tags show literally instead of being rendered as markup.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QString("<b>negrita</b>.jpg"));
    const std::string latin1Name = "foto\xF1o.jpg";  // not valid UTF-8
    label.SetCaption(latin1Name);
    // Caption returns the bytes unchanged; the displayed text only has to keep the ASCII parts
    // around the byte it cannot decode.
    EXPECT_EQ(label.Caption(), latin1Name) << "the bytes are kept as they are";
    EXPECT_TRUE(label.text().startsWith("foto"));
    EXPECT_TRUE(label.text().endsWith("o.jpg"));
}

TEST(CheckBox, DefaultsAndAClickPerChangeOfState)
{
    TCheckBox box(nullptr);
    EXPECT_EQ(box.size(), QSize(97, 17));
    EXPECT_FALSE(box.Checked());
    int clicks = 0;
    TComponent* sender = nullptr;
    box.SetOnClick([&](TComponent* s) { ++clicks; sender = s; });
    // The handler runs only on a real change, so the second SetChecked(true) adds no click; the
    // sender is the box itself.
    box.SetChecked(true);
    box.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, &box);
    // Qt's own click() toggles the state back and also reaches the handler.
    box.click();
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks, 2);
}

TEST(CheckBox, HintShowsOnlyWhenAsked)
{
    TCheckBox box(nullptr);
    // SetHint only stores the text; the tooltip is filled once ShowHint is true.
    box.SetHint("Subir");
    EXPECT_TRUE(box.toolTip().isEmpty());
    box.SetShowHint(true);
    EXPECT_EQ(box.toolTip(), QString("Subir"));
}

TEST(BitBtn, ClickReachesTheHandlerAndErrorsReachTheErrorBox)
{
    testing::RecordingUI ui;
    TBitBtn button(nullptr);
    EXPECT_EQ(button.size(), QSize(75, 25));
    // The exception must not escape click(); its message goes to the error box, which RecordingUI
    // records in ui.errors.
    button.SetOnClick([](TComponent*) { throw EConvertError("'x' is not a valid integer value"); });
    button.click();
    EXPECT_EQ(ui.errors, std::vector<std::string>{"'x' is not a valid integer value"});
}

TEST(BitBtn, HandlerMayReleaseItsOwnButton)
{
    testing::RecordingUI ui;
    QPointer<TBitBtn> button = new TBitBtn(nullptr);
    // Object() here is the button widget, so the handler deletes the button it was called from;
    // click() must survive this and report no error.
    button->SetOnClick([](TComponent* sender) { delete sender->Object(); });
    button->click();
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(ui.errors.empty());
}

TEST(BitBtn, GlyphBecomesTheIconAndCanBeRemoved)
{
    TBitBtn button(nullptr);
    QImage glyph(16, 16, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::red);
    button.SetGlyph(glyph);
    EXPECT_FALSE(button.icon().isNull());
    // The glyph's pixel size becomes the icon size, and a null QImage clears the icon.
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    button.SetGlyph(QImage());
    EXPECT_TRUE(button.icon().isNull());
}

TEST(ImageList, PicturesByIndexAndNoneOutside)
{
    TImageList list(16, 16);
    QImage big(32, 32, QImage::Format_RGB32);
    big.fill(Qt::blue);
    // Add scales the 32 x 32 picture to the list's 16 x 16 and returns its index. GetImage gives
    // an image with alpha, or a null image for any index outside 0 to Count - 1.
    EXPECT_EQ(list.Add(big), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetImage(0).size(), QSize(16, 16));
    EXPECT_TRUE(list.GetImage(0).hasAlphaChannel());
    EXPECT_TRUE(list.GetImage(1).isNull());
    EXPECT_TRUE(list.GetImage(-1).isNull());
}

} // namespace
} // namespace redumiro
