// Where the window opens: the remembered place as settings.
#include "placement.h"

#include <gtest/gtest.h>

namespace redumiro {
namespace {

TEST(RememberedPlace, ReadBackAsWritten)
{
    // The foreign line "otro" is already in the list and must stay first, ahead of the window
    // lines RememberPlace adds.
    TSettings settings{"600", "400", "", {{"otro", "1"}}};
    // A negative x is a place left of the primary screen. A maximised window is written as "1".
    RememberPlace(settings, {QRect(-1800, 40, 900, 600), true});
    EXPECT_EQ(settings.more, (std::vector<std::pair<std::string, std::string>>{
                                 {"otro", "1"}, {"window.x", "-1800"}, {"window.y", "40"}, {"window.width", "900"},
                                 {"window.height", "600"}, {"window.maximized", "1"}}));
    EXPECT_EQ(RememberedPlace(settings), (TWindowPlace{QRect(-1800, 40, 900, 600), true}));
    // The same five keys are written again, so each existing line takes the new value in place:
    // one foreign line plus five window lines makes six.
    RememberPlace(settings, {QRect(10, 20, 30, 40), false});
    EXPECT_EQ(RememberedPlace(settings), (TWindowPlace{QRect(10, 20, 30, 40), false}));
    EXPECT_EQ(settings.more.size(), 6u) << "the lines are replaced, not added again";
}

TEST(RememberedPlace, NothingUnlessAllFourNumbersAreThere)
{
    // Only the extra lines vary; the three plain settings lines are fixed, so each case tests the
    // reading of the window keys alone.
    const auto place = [](std::vector<std::pair<std::string, std::string>> lines) {
        return RememberedPlace(TSettings{"600", "400", "", std::move(lines)});
    };
    EXPECT_EQ(place({}), std::nullopt) << "a file of an earlier version";
    EXPECT_EQ(place({{"window.x", "1"}, {"window.y", "2"}, {"window.width", "300"}}), std::nullopt);
    EXPECT_EQ(place({{"window.x", "1"}, {"window.y", "dos"}, {"window.width", "300"}, {"window.height", "200"}}),
              std::nullopt);
    EXPECT_EQ(place({{"window.x", "1"}, {"window.y", "2"}, {"window.width", "0"}, {"window.height", "200"}}),
              std::nullopt);
    // 2147483000 + 2147483000 is above INT_MAX (2147483647), so the right edge cannot be computed
    // and nothing is read back.
    EXPECT_EQ(place({{"window.x", "2147483000"}, {"window.y", "2"}, {"window.width", "2147483000"},
                     {"window.height", "200"}}),
              std::nullopt)
        << "a corner and a side whose sum an int cannot hold";
    // One below the lowest accepted x is refused, even with an ordinary width.
    EXPECT_EQ(place({{"window.x", "-16777216"}, {"window.y", "2"}, {"window.width", "300"}, {"window.height", "200"}}),
              std::nullopt);
    // Both extremes at once are still accepted, so together with the case above this pins the
    // boundary of the accepted range.
    EXPECT_EQ(place({{"window.x", "-16777215"}, {"window.y", "2"}, {"window.width", "16777215"},
                     {"window.height", "200"}}),
              (TWindowPlace{QRect(-16777215, 2, 16777215, 200), false}))
        << "the farthest numbers still read";
    // A maximised value other than "1" reads as false and still gives a place, not nullopt.
    EXPECT_EQ(place({{"window.x", "1"}, {"window.y", "2"}, {"window.width", "300"}, {"window.height", "200"},
                     {"window.maximized", "sí"}}),
              (TWindowPlace{QRect(1, 2, 300, 200), false}))
        << "only 1 means maximised";
}

} // namespace
} // namespace redumiro
