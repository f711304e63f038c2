#include "placement.h"

#include "conversions.h"

#include <QWidget>

namespace redumiro {

namespace {

// No desktop is wider than a widget may be: a number beyond that is no place (an edited file),
// and a corner plus a side stays far from the end of an int.
constexpr int Farthest = QWIDGETSIZE_MAX;

std::optional<int> NumberAt(const TSettings& settings, const char* key)
{
    const std::optional<std::string> text = settings.Value(key);
    if (!text)
        return std::nullopt;
    const std::optional<int> number = TryStrToInt(*text);
    if (!number || *number < -Farthest || *number > Farthest)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<TWindowPlace> RememberedPlace(const TSettings& settings)
{
    const std::optional<int> left = NumberAt(settings, PlaceLeftKey);
    const std::optional<int> top = NumberAt(settings, PlaceTopKey);
    const std::optional<int> width = NumberAt(settings, PlaceWidthKey);
    const std::optional<int> height = NumberAt(settings, PlaceHeightKey);
    if (!left || !top || !width || !height || *width < 1 || *height < 1)
        return std::nullopt;
    return TWindowPlace{QRect(*left, *top, *width, *height), NumberAt(settings, PlaceMaximizedKey) == 1};
}

void RememberPlace(TSettings& settings, const TWindowPlace& place)
{
    settings.Set(PlaceLeftKey, IntToStr(place.client.x()));
    settings.Set(PlaceTopKey, IntToStr(place.client.y()));
    settings.Set(PlaceWidthKey, IntToStr(place.client.width()));
    settings.Set(PlaceHeightKey, IntToStr(place.client.height()));
    settings.Set(PlaceMaximizedKey, place.maximized ? "1" : "0");
}

} // namespace redumiro
