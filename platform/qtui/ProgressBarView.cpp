#include "ProgressBarView.h"

namespace redumiro {

TProgressBarView::TProgressBarView(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    Follow(model_);
    model_.SetListener([this](const TProgressBar& model) { Follow(model); });
}

TProgressBarView::~TProgressBarView()
{
    model_.SetListener({});
}

void TProgressBarView::Follow(const TProgressBar& model)
{
    // Qt draws a "busy" animation for an empty range; an empty bar is what the model means.
    if (model.Max() > model.Min()) {
        setRange(model.Min(), model.Max());
        setValue(model.Position());
    } else {
        setRange(0, 1);
        setValue(0);
    }
    const int pixels = FilledPixels();
    if (pixels != paintedPixels_) {
        paintedPixels_ = pixels;
        repaint();
    }
}

int TProgressBarView::FilledPixels() const
{
    const long long span = static_cast<long long>(maximum()) - minimum();
    if (span <= 0)
        return 0;
    return static_cast<int>((static_cast<long long>(value()) - minimum()) * width() / span);
}

} // namespace redumiro
