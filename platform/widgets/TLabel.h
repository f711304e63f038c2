// The text label control: shows a byte-string caption as plain text, sized to its text.
#pragma once

#include "TComponent.h"

#include <QLabel>

#include <string>

namespace redumiro {

// With AutoSize on (the default) the label takes the size of its text in its current font,
// again whenever the caption or the font changes. It paints no background of its own, so it
// shows on its parent's colour, in its parent's text colour.
class TLabel : public QLabel, public TComponent {
public:
    explicit TLabel(QObject* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitToText();

    std::string caption_;
    bool autoSize_ = true;
};

} // namespace redumiro
