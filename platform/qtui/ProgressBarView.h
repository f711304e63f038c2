// A window progress bar that shows a TProgressBar model and repaints as the model changes.
#pragma once

#include "TProgressBar.h"

#include <QProgressBar>

namespace redumiro {

// Owns its model; work code drives Model() and the bar repaints at once whenever the filled part
// grows or shrinks by a pixel, without running the event loop, so it moves while a long
// operation blocks the window. A model whose Max is not above its Min shows an empty bar.
class TProgressBarView : public QProgressBar {
public:
    explicit TProgressBarView(QWidget* parent = nullptr);
    ~TProgressBarView() override;

    TProgressBar& Model() { return model_; }

private:
    void Follow(const TProgressBar& model);
    int FilledPixels() const;

    TProgressBar model_;
    int paintedPixels_ = -1;
};

} // namespace redumiro
