// Progress-bar model: Min, Max, Position and Step, with one listener that a view attaches.
#pragma once

#include <functional>

namespace redumiro {

// The engine drives this model; a window bar or a terminal bar follows it through the
// listener, which is called after every change. Position is kept within [Min, Max] the way a
// progress bar clamps it; StepIt adds Step and wraps to Min when it would pass Max.
class TProgressBar {
public:
    using Listener = std::function<void(const TProgressBar&)>;

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    int Step() const { return step_; }

    void SetMin(int value);
    void SetMax(int value);
    void SetPosition(int value);
    void SetStep(int value) { step_ = value; }
    void StepIt();

    // One listener at a time; pass an empty function to detach.
    void SetListener(Listener listener) { listener_ = std::move(listener); }

private:
    void Changed();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
    Listener listener_;
};

} // namespace redumiro
