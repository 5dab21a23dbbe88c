// The metadata panels the tool forms name: "CMetadataWidget", the Metadata
// tab's metadata-set panel.
#pragma once

// Registers the metadata panels with the tool forms' factory.
void registerMetadataWidgets();
