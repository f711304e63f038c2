#include "TLabel.h"

#include <QEvent>

namespace redumiro {

TLabel::TLabel(QObject* owner) : QLabel(nullptr), TComponent(this, owner)
{
    // Captions are data (file names among them): never read them as markup.
    setTextFormat(Qt::PlainText);
    setMargin(0);
    setContentsMargins(0, 0, 0, 0);
    FitToText();
}

void TLabel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    setText(DisplayText(caption));
    FitToText();
}

void TLabel::SetAutoSize(bool on)
{
    autoSize_ = on;
    FitToText();
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitToText();
}

void TLabel::FitToText()
{
    if (autoSize_)
        resize(sizeHint());
}

} // namespace redumiro
