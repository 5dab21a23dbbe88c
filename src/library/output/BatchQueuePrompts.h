// What a batch queue asks of the user before it runs or takes versions: its
// settings dialog, a folder, an information message, the catalog folder
// that copies are imported into, and the sending of the front browser's
// selection or of a folder's photos. The widgets live far above this
// library: the queue user interface fills these answers at start-up, and
// tests install recorders. A missing answer counts as a cancelled prompt
// (and sends nothing).
//
// GUI thread only.
#pragma once

#include "core/base/DbID.h"

#include <QString>

#include <functional>

class BatchQueue;

struct BatchQueuePrompts
{
    // The full batch settings dialog on `queue`, saved into it when
    // accepted; the dialog's result (1 for accepted).
    std::function<int(BatchQueue& queue)> settingsDialog;
    // An existing folder; empty when the chooser was cancelled.
    std::function<QString(const QString& caption, const QString& start)> chooseFolder;
    // An information message with one OK button, remembered by `id`.
    std::function<void(const QString& text, const QString& id, const QString& detail)> inform;
    // The catalog folder chooser, opened at `openAt` when that is complete.
    // True when accepted; `chosen` is then the chosen folder container
    // (incomplete when none) and `location` its location text.
    std::function<bool(const DbID& openAt, DbID& chosen, QString& location)> chooseLibrary;
    // The front browser's selection goes to `queue`, interactively.
    std::function<void(BatchQueue* queue)> sendSelection;
    // A folder job on `folder` for `queue`; flags 1 include subfolders.
    std::function<void(const QString& folder, BatchQueue* queue, int flags)> sendFolder;

    static void install(const BatchQueuePrompts& prompts);
    static const BatchQueuePrompts& current();
};

// The hidden built-in queues, which the batch output subsystem (built above
// the user interface) makes and registers: the user interface finds them
// here. Null until registered.
struct BatchQueueBuiltins
{
    std::function<BatchQueue*(int exportMode)> exportQueueOf;
    std::function<BatchQueue*()> downloadQueueOf;
    // The round trip to the external editor.
    std::function<BatchQueue*()> roundtripQueueOf;

    static void install(const BatchQueueBuiltins& lookups);
    static BatchQueue* exportQueue(int exportMode);
    static BatchQueue* downloadQueue();
    static BatchQueue* roundtripQueue();
    // One of the three export queues.
    static bool isExportQueue(const BatchQueue* queue);
};
