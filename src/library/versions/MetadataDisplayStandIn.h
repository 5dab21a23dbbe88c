// Until the full metadata field catalogue exists, names and captions read
// the version's title and caption here: the options "title" and
// "description" of its base layer, as the user sees them.
#pragma once

// Installs the stand-in answers into IptcDataDisplay.
void installMetadataDisplayStandIn();
