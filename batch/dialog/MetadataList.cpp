/*
 * Builds the metadata list from kMetadataChoices with the default selected, and reads a choice
 * back from the shown index through MetadataChoiceAt.
 */
#include "MetadataList.h"

#include <QComboBox>

namespace redumiro {

QComboBox* MakeMetadataList(QWidget* parent, QRect geometry)
{
    auto* list = new QComboBox(parent);
    for (const TMetadataChoice choice : kMetadataChoices)
        list->addItem(QString::fromUtf8(MetadataChoiceLabel(choice)));
    list->setCurrentIndex(MetadataChoiceIndex(kDefaultMetadataChoice));
    list->setToolTip(QString::fromUtf8(kMetadataChoiceHelp));
    list->setGeometry(geometry);
    return list;
}

TMetadataChoice ChosenMetadata(const QComboBox& list)
{
    // Entries were added in kMetadataChoices order, so the row index maps straight to a choice.
    return MetadataChoiceAt(list.currentIndex());
}

} // namespace redumiro
