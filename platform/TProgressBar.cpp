#include "TProgressBar.h"

#include <algorithm>

namespace redumiro {

void TProgressBar::SetMin(int value)
{
    min_ = value;
    if (max_ < min_)
        max_ = min_;
    position_ = std::clamp(position_, min_, max_);
    Changed();
}

void TProgressBar::SetMax(int value)
{
    max_ = value;
    if (min_ > max_)
        min_ = max_;
    position_ = std::clamp(position_, min_, max_);
    Changed();
}

void TProgressBar::SetPosition(int value)
{
    position_ = std::clamp(value, min_, max_);
    Changed();
}

void TProgressBar::StepIt()
{
    // A bar that is stepped past its end starts over, as the classic control does.
    long long next = static_cast<long long>(position_) + step_;
    if (next > max_)
        next = min_;
    position_ = std::clamp(static_cast<int>(next), min_, max_);
    Changed();
}

void TProgressBar::Changed()
{
    if (listener_)
        listener_(*this);
}

} // namespace redumiro
