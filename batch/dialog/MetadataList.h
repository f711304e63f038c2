// The metadata choice as the main window and the folder dialog show it: a list of "Ninguno",
// "Fecha" and "Fecha y cámara", with what each keeps in its tooltip.
#pragma once

#include "copy_metadata.h"

#include <QRect>

class QComboBox;
class QWidget;

namespace redumiro {

// The caption of the label beside the list.
inline constexpr const char* MetadataListCaption = "Metadatos:";

// The list at `geometry`, its entries in kMetadataChoices order, showing kDefaultMetadataChoice.
QComboBox* MakeMetadataList(QWidget* parent, QRect geometry);
// The choice the list shows (the default while it shows none).
TMetadataChoice ChosenMetadata(const QComboBox& list);

} // namespace redumiro
