// The hidden batch queues behind the main menu's one-shot commands: three
// export queues ("Export Files", "Make a Copy", "Create a Web Gallery", one
// output each) and "Download". Each keeps its settings in a fixed file at
// the top of the user data folder, takes its name afresh and loses any
// hotkey at every load, is left out of every list of the user's queues, and
// is never deleted by the queue code: shut-down destroys them.
#pragma once

#include "library/output/BatchQueue.h"

class FileExportBatch : public BatchQueue
{
public:
    // On the first call makes all three, in mode order; the queue of `mode`.
    static BatchQueue* instance(exportModes mode);
    // The settings file of this queue.
    QString BuildFilename() const { return m_file; }
    // Loads the settings file; then no hotkey.
    bool Init();

    bool isOnHeap() override;
    QString queueFilePath() override;
    // The export files dialog on this queue, with the main window as
    // parent; stored into the queue when accepted. The dialog's result.
    int showDialog() override;

private:
    explicit FileExportBatch(exportModes mode);
    ~FileExportBatch() override;
    friend struct BuiltinQueueStore;

    QString m_file;
};

class FileDownloadBatch : public BatchQueue
{
public:
    static BatchQueue* instance();
    QString BuildFilename() const { return m_file; }
    // Loads the settings file; then the name "Download" and no hotkey.
    bool Init();

    bool isOnHeap() override;
    QString queueFilePath() override;

private:
    FileDownloadBatch();
    ~FileDownloadBatch() override;
    friend struct BuiltinQueueStore;

    QString m_file;
};

namespace BatchOutput {

// Start-up: the hidden queues in registration order (preview, the three
// exports, download), the registry's clean-up rule, and the batch
// controller as the wake-up of the job-status hub. GUI thread.
void install();
// Shut-down, before the application object goes: the controller is told
// nothing more and the built-in queues are destroyed.
void shutDown();

} // namespace BatchOutput
