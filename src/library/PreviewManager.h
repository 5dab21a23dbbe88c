// The builder of version previews from the root database's ImportPreview
// queue. Producers queue versions and then call doPreviewAdded(). The
// builder itself is not built yet: the call is accepted and the rows wait in
// the queue for it.
#pragma once

class PreviewManager
{
public:
    static PreviewManager* instance();
    // Starts on the queued versions.
    void doPreviewAdded();

private:
    PreviewManager() = default;
};
