// The metadata panels the tool forms name: "CMetadataWidget", the Metadata
// tab's panel, is a scroll area holding one metadata panel over every field
// of the catalogue, until the metadata-set panel takes the name.
#pragma once

class QWidget;

// Registers the metadata panels with the tool forms' factory.
void registerMetadataWidgets();
// The Metadata tab's panel: a scroll area with one CExifWidget over every
// field of the catalogue, following the pointer when the display preference
// "metadataViewerUpdatesOnMouseOver" says so.
QWidget* makeMetadataTabPanel(QWidget* parent);
