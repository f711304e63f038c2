// The main window on the screen it runs on: the preview reduced for the screen's device pixels
// and saved at the box's size whatever the screen, and the window's place fitted to the screen
// and remembered. The same tests run on several screens (tests/app/CMakeLists.txt).
#include "window_fixture.h"

#include "ReduceBitmap.h"
#include "placement.h"
#include "settings.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <cstring>
#include <map>

namespace redumiro::testing {
namespace {

// The screen the run asked for: the name of the JSON file in QT_QPA_PLATFORM, or "desktop".
std::string ScreenAskedFor()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* file = platform ? std::strrchr(platform, '/') : nullptr;
    if (!file)
        return "desktop";
    std::string name = file + 1;
    return name.substr(0, name.rfind(".json"));
}

class ScreenTest : public WindowTest {
protected:
    double Scale() const { return form->devicePixelRatioF(); }
    QRect Available() const { return form->screen()->availableGeometry(); }
    QMargins Frame() const { return form->windowHandle()->frameMargins(); }

    // A photo whose every pixel differs from its neighbours, as the grain of a real one does.
    std::string GrainyPhoto(int width, int height)
    {
        SaveFixture(Path("grano.jpg"), PhotoLikePicture(width, height, 3, 7));
        return Path("grano.jpg");
    }

    static TBitmap Decoded(const std::string& path)
    {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(path);
        TBitmap picture;
        jpeg.AssignTo(picture);
        return picture;
    }

    static TBitmap Reduced(TBitmap source, TPixelSize size)
    {
        TBitmap reduced(size.width, size.height);
        ReduceBitmap(source, reduced, nullptr);
        return reduced;
    }

    // The window shown as on a desktop: framed and painted, and then fitted with its real frame.
    TForm1& OpenFramed()
    {
        TForm1& f = Open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        QCoreApplication::sendPostedEvents();
        return f;
    }

    void Choose(const std::string& path)
    {
        ui.openAnswers.push_back(path);
        form->btLoadFoto->click();
    }

    void SaveAs(const std::string& name)
    {
        ui.saveAnswers.push_back(Path(name));
        form->Button3->click();
    }
};

TEST_F(ScreenTest, RunsOnTheScreenItAskedFor)
{
    const std::map<std::string, double> scales{{"desktop", 1}, {"small", 1}, {"scale-1.5", 1.5}, {"scale-2", 2}};
    const std::string asked = ScreenAskedFor();
    ASSERT_EQ(scales.count(asked), 1u) << asked;
    TForm1& f = Open();
    EXPECT_EQ(f.screen()->name().toStdString(), asked);
    EXPECT_EQ(Scale(), scales.at(asked));
}

// The preview holds the device pixels it covers (its size in the window times the scale, each
// side rounded, never more than the photo has), reduced with the same arithmetic as ever, and
// takes the box's size in the window's pixels, where the frames and the scissors work.
TEST_F(ScreenTest, PreviewIsReducedForTheScreensDevicePixels)
{
    TForm1& f = Open();
    const std::string photo = GrainyPhoto(1600, 1200);
    const TBitmap decoded = Decoded(photo);
    const auto covered = [this](int width, int height) {
        return TPixelSize{std::min(qRound(width * Scale()), 1600), std::min(qRound(height * Scale()), 1200)};
    };
    Choose(photo);
    EXPECT_EQ(f.Image1->size(), QSize(533, 400));
    EXPECT_TRUE(SamePixels(Reduced(decoded, covered(533, 400)), f.Image1->Picture()));

    // "<-aplicar" redraws it the same way, from the photo.
    f.eAnchoMax->setText(QStringLiteral("300"));
    f.btAplicar->click();
    EXPECT_EQ(f.Image1->size(), QSize(300, 225));
    EXPECT_TRUE(SamePixels(Reduced(decoded, covered(300, 225)), f.Image1->Picture()));

    // A box almost the photo's size: on a screen of a larger scale, the photo's own pixels.
    f.eAnchoMax->setText(QStringLiteral("1500"));
    f.eAltoMax->setText(QStringLiteral("1125"));
    f.btAplicar->click();
    EXPECT_EQ(f.Image1->size(), QSize(1500, 1125));
    EXPECT_TRUE(SamePixels(Reduced(decoded, covered(1500, 1125)), f.Image1->Picture()));
}

// What reaches the screen: the window's pixels over the preview are the preview's, one on each
// device pixel. A preview drawn at the box's size and doubled on a screen of scale 2 would show
// the photo's grain as 2 x 2 blocks of one colour.
TEST_F(ScreenTest, ScreenShowsThePreviewPixelForPixel)
{
    TForm1& f = Open();
    Choose(GrainyPhoto(2400, 1600));
    ASSERT_EQ(f.Image1->size(), QSize(600, 400));
    const TBitmap& preview = f.Image1->Picture();

    const QImage drawn = f.Image1->grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(drawn.size(), QSize(preview.Width(), preview.Height()));
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb shown = drawn.pixel(x, y);
            differing += Rgb{qRed(shown), qGreen(shown), qBlue(shown)} != PixelAt(preview, x, y);
        }
    EXPECT_EQ(differing, 0) << "of " << drawn.width() * drawn.height() << " pixels";

    const QPixmap window = f.grab();
    const QRect image(f.Image1->mapTo(&f, QPoint(0, 0)) * window.devicePixelRatio(), drawn.size());
    const QImage screen = window.toImage().copy(image).convertToFormat(QImage::Format_RGB888);
    int blocks = 0, uniform = 0;
    for (int y = 0; y + 1 < screen.height(); y += 2)
        for (int x = 0; x + 1 < screen.width(); x += 2) {
            const QRgb p = screen.pixel(x, y);
            ++blocks;
            uniform += screen.pixel(x + 1, y) == p && screen.pixel(x, y + 1) == p && screen.pixel(x + 1, y + 1) == p;
        }
    // The reduced grain leaves about one block in ten of one colour; a doubled preview, every one.
    EXPECT_LT(uniform, blocks / 4) << uniform << " of " << blocks << " 2 x 2 blocks are of one colour";
}

// Moved to a screen of another scale, the window reduces its preview again for that screen; its
// size in the window stays. Runs where a plain screen stands beside one of scale 2.
class TwoScreensTest : public ScreenTest {};

TEST_F(TwoScreensTest, PreviewFollowsTheWindowToAScreenOfAnotherScale)
{
    TForm1& f = Open();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    QScreen* beside = screens.at(0) == f.screen() ? screens.at(1) : screens.at(0);
    ASSERT_EQ(beside->devicePixelRatio(), 1.0);
    const std::string photo = GrainyPhoto(1600, 1200);
    Choose(photo);
    ASSERT_EQ(f.Image1->Picture().Width(), 1066);

    f.move(beside->geometry().topLeft() + QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Image1->Picture().Width() == 533; })) << f.Image1->Picture().Width();
    EXPECT_EQ(f.screen(), beside);
    EXPECT_EQ(f.Image1->size(), QSize(533, 400));
    EXPECT_TRUE(SamePixels(Reduced(Decoded(photo), {533, 400}), f.Image1->Picture()));

    f.move(QPoint(100, 100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Image1->Picture().Width() == 1066; }));
}

// "Guardar foto" writes the preview at the box's size, byte for byte the same file on every
// screen: the reduction of the photo to that size, encoded.
TEST_F(ScreenTest, SavedPhotoIsTheSameOnEveryScreen)
{
    TForm1& f = Open();
    const std::string photo = GrainyPhoto(1600, 1200);
    Choose(photo);
    TJPEGImage expected;
    expected.Assign(Reduced(Decoded(photo), {533, 400}));
    expected.SaveToFile(Path("esperada.jpg"));

    SaveAs("reducida.jpg");
    EXPECT_TRUE(ReadFile("reducida.jpg") == ReadFile("esperada.jpg"));
    EXPECT_EQ(f.StatusText().rfind("Foto guardada en " + Path("reducida.jpg") + " (533 x 400 px", 0), 0u)
        << f.StatusText();

    // A cut whose preview cannot be drawn (the box is no number) leaves the preview of the photo
    // before the cut; once the box is a number again, that preview is what is saved.
    f.btTijera->click();
    DragFromTo({100, 50}, {300, 200});
    f.eAnchoMax->setText(QStringLiteral("ancho"));
    f.btCortar->click();
    ASSERT_EQ(f.GetFullWidth(), 600);
    ASSERT_EQ(f.Image1->size(), QSize(533, 400));
    f.eAnchoMax->setText(QStringLiteral("600"));
    SaveAs("tras_el_corte.jpg");
    EXPECT_TRUE(ReadFile("tras_el_corte.jpg") == ReadFile("esperada.jpg"));
    EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
}

// A first start opens at the window's own place and size, moved and shrunk no more than the
// screen needs: the frame's right edge (the close button) and the scroll bar are on the screen.
TEST_F(ScreenTest, FirstStartFitsTheScreen)
{
    TForm1& f = OpenFramed();
    const QRect available = Available();
    const QMargins frame = Frame();
    const QRect framed = f.frameGeometry();
    EXPECT_TRUE(available.contains(framed));
    EXPECT_EQ(f.size(), FirstClientSize.boundedTo(available.size().shrunkBy(frame)));
    EXPECT_EQ(framed.topLeft(),
              QPoint(std::min(FirstFramePosition.x(), available.x() + available.width() - framed.width()),
                     std::min(FirstFramePosition.y(), available.y() + available.height() - framed.height())));
    const QScrollBar* bar = f.ScrollBox1->verticalScrollBar();
    EXPECT_TRUE(available.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
}

// The place, size and maximised state the window had at close are those it opens with.
TEST_F(ScreenTest, PlaceIsRememberedAndReadBack)
{
    TForm1& f = OpenFramed();
    const QRect place(Available().topLeft() + QPoint(40, 60), QSize(700, 450));
    f.setGeometry(place);
    f.close();
    const std::optional<TSettings> settings = ReadSettingsFile(Path("redumiro.ini"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->width, "600") << "the three lines keep their meaning";
    EXPECT_EQ(RememberedPlace(*settings), (TWindowPlace{place, false}));

    TForm1& again = OpenFramed();
    EXPECT_EQ(again.geometry(), place);
    again.showMaximized();
    ASSERT_TRUE(again.isMaximized());
    again.close();

    TForm1& maximised = OpenFramed();
    EXPECT_TRUE(maximised.isMaximized());
    EXPECT_EQ(maximised.normalGeometry(), place) << "the place it returns to";
    EXPECT_EQ(maximised.Place(), (TWindowPlace{place, true})) << "and remembers at the next close";
}

// A place remembered from a larger monitor, or from one no longer there, is fitted to the
// screen the window opens on.
TEST_F(ScreenTest, RememberedPlaceThatNoLongerFitsIsFitted)
{
    WriteFile("redumiro.ini", "600\r\n400\r\n\r\nwindow.x=2200\r\nwindow.y=300\r\nwindow.width=1900\r\n"
                              "window.height=1200\r\nwindow.maximized=0\r\n");
    TForm1& f = OpenFramed();
    const QRect available = Available();
    EXPECT_TRUE(available.contains(f.frameGeometry()));
    EXPECT_EQ(f.size(), QSize(1900, 1200).boundedTo(available.size().shrunkBy(Frame())));
}

} // namespace
} // namespace redumiro::testing
