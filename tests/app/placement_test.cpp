// Where the window opens: the remembered place as settings, and the fit to a screen.
#include "placement.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace redumiro {
namespace {

// The screen a window opens on, less a panel at its top, and a thin frame with a title bar.
const QRect Screen1024x768(0, 24, 1024, 744);
const QMargins Frame(2, 24, 2, 2);
const QSize Minimum(300, 200);

TEST(FitOnScreen, MovesAndShrinksOnlyAsFarAsNeeded)
{
    struct Case { const char* why; QRect client; QRect fitted; };
    const Case cases[] = {
        {"fits: unchanged", {100, 100, 849, 505}, {100, 100, 849, 505}},
        {"the first place on 1024 x 768: moved left until the frame's right edge is the screen's",
         {183, 137, 849, 505}, {1024 - 2 - 849, 137, 849, 505}},
        {"past the bottom: moved up", {100, 400, 800, 500}, {100, 768 - 2 - 500, 800, 500}},
        {"above the panel: moved down below it", {100, 10, 800, 500}, {100, 24 + 24, 800, 500}},
        {"left of the screen: moved right", {-300, 100, 800, 500}, {2, 100, 800, 500}},
        {"larger than the screen: shrunk to it, then moved in", {500, 300, 1600, 1000},
         {2, 48, 1024 - 4, 744 - 26}},
        {"on a monitor that is gone (far right): brought back", {2500, 100, 700, 400}, {1024 - 2 - 700, 100, 700, 400}},
        {"never smaller than the least the window needs", {0, 0, 100, 50}, {2, 48, 300, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitOnScreen(c.client, Frame, Screen1024x768, Minimum), c.fitted) << c.why;
}

TEST(FitOnScreen, AScreenSmallerThanTheLeastWindowKeepsItsTopLeftCornerOnIt)
{
    const QRect tiny(0, 0, 280, 180);
    EXPECT_EQ(FitOnScreen(QRect(600, 400, 849, 505), Frame, tiny, Minimum), QRect(2, 24, 300, 200));
}

TEST(RememberedPlace, ReadBackAsWritten)
{
    TSettings settings{"600", "400", "", {{"otro", "1"}}};
    RememberPlace(settings, {QRect(-1800, 40, 900, 600), true});
    EXPECT_EQ(settings.more, (std::vector<std::pair<std::string, std::string>>{
                                 {"otro", "1"}, {"window.x", "-1800"}, {"window.y", "40"}, {"window.width", "900"},
                                 {"window.height", "600"}, {"window.maximized", "1"}}));
    EXPECT_EQ(RememberedPlace(settings), (TWindowPlace{QRect(-1800, 40, 900, 600), true}));
    RememberPlace(settings, {QRect(10, 20, 30, 40), false});
    EXPECT_EQ(RememberedPlace(settings), (TWindowPlace{QRect(10, 20, 30, 40), false}));
    EXPECT_EQ(settings.more.size(), 6u) << "the lines are replaced, not added again";
}

TEST(RememberedPlace, NothingUnlessAllFourNumbersAreThere)
{
    const auto place = [](std::vector<std::pair<std::string, std::string>> lines) {
        return RememberedPlace(TSettings{"600", "400", "", std::move(lines)});
    };
    EXPECT_EQ(place({}), std::nullopt) << "a file of an earlier version";
    EXPECT_EQ(place({{"window.x", "1"}, {"window.y", "2"}, {"window.width", "300"}}), std::nullopt);
    EXPECT_EQ(place({{"window.x", "1"}, {"window.y", "dos"}, {"window.width", "300"}, {"window.height", "200"}}),
              std::nullopt);
    EXPECT_EQ(place({{"window.x", "1"}, {"window.y", "2"}, {"window.width", "0"}, {"window.height", "200"}}),
              std::nullopt);
    EXPECT_EQ(place({{"window.x", "1"}, {"window.y", "2"}, {"window.width", "300"}, {"window.height", "200"},
                     {"window.maximized", "sí"}}),
              (TWindowPlace{QRect(1, 2, 300, 200), false}))
        << "only 1 means maximised";
}

} // namespace
} // namespace redumiro
