#include "placement.h"

#include "conversions.h"

namespace redumiro {

namespace {

std::optional<int> NumberAt(const TSettings& settings, const char* key)
{
    const std::optional<std::string> text = settings.Value(key);
    if (!text)
        return std::nullopt;
    return TryStrToInt(*text);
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
