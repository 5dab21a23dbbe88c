#include "library/PreviewManager.h"

PreviewManager* PreviewManager::instance()
{
    static PreviewManager manager;
    return &manager;
}

void PreviewManager::doPreviewAdded()
{
    // The queued rows stay in ImportPreview until the builder exists.
}
