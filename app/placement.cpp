#include "placement.h"

#include "conversions.h"

#include <algorithm>

namespace redumiro {

namespace {

std::optional<int> NumberAt(const TSettings& settings, const char* key)
{
    const std::optional<std::string> text = settings.Value(key);
    if (!text)
        return std::nullopt;
    return TryStrToInt(*text);
}

// One axis: the window's start and length, the frame before and after it, the space available.
struct TSpan {
    int start, length;
};

TSpan FitSpan(TSpan window, int before, int after, TSpan available, int minimum)
{
    const int room = available.length - before - after;
    window.length = std::max(std::min(window.length, room), minimum);
    const int last = available.start + available.length - after - window.length;
    window.start = std::max(std::min(window.start, last), available.start + before);
    return window;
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

QRect FitOnScreen(const QRect& client, const QMargins& frame, const QRect& available, const QSize& minimum)
{
    const TSpan x = FitSpan({client.x(), client.width()}, frame.left(), frame.right(),
                            {available.x(), available.width()}, minimum.width());
    const TSpan y = FitSpan({client.y(), client.height()}, frame.top(), frame.bottom(),
                            {available.y(), available.height()}, minimum.height());
    return QRect(x.start, y.start, x.length, y.length);
}

} // namespace redumiro
