#include "ui/metadata/MetadataWidgets.h"

#include "core/state/Globals.h"
#include "library/versions/IptcDataDisplay.h"
#include "ui/metadata/CExifWidget.h"
#include "ui/tools/CustomWidgetFactory.h"

#include <QScrollArea>
#include <QString>

QWidget* makeMetadataTabPanel(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("CMetadataWidget"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The rows show the tool box behind them.
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    area->setMinimumHeight(320);
    auto* panel = new CExifWidget(area);
    panel->setObjectName(QStringLiteral("metadataPanel"));
    panel->setExifProperties(IptcDataDisplay().properties());
    panel->setUpdateOnMouseOver(globals ? globals->metadataViewerUpdatesOnMouseOver : false);
    area->setWidget(panel);
    // The scroll area gives its widget a filled background; the panel's
    // rows stand on the tool box's instead.
    panel->setAutoFillBackground(false);
    return area;
}

void registerMetadataWidgets()
{
    CustomWidgetFactory::registerClass(QStringLiteral("CMetadataWidget"), &makeMetadataTabPanel);
}
