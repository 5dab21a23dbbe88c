#include "library/output/BatchQueue.h"
#include "library/output/BatchQueuePrompts.h"

#include "catalog/engine/DbManager.h"
#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

#include <vector>

namespace {

BatchQueuePrompts& promptStore()
{
    static BatchQueuePrompts prompts;
    return prompts;
}

BatchQueueBuiltins& builtinStore()
{
    static BatchQueueBuiltins lookups;
    return lookups;
}

QString runText(const char* text)
{
    return QCoreApplication::translate("BatchQueue", text);
}

bool holdsJobWord(const QString& text)
{
    return text.contains(QLatin1String("jobname"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("jobseq"), Qt::CaseInsensitive);
}

// A catalog counts when the manager knows it and it is mounted.
bool catalogAvailable(const DbSpec& spec)
{
    return spec.index != DbSpec::Invalid.index && DbManager::instance()->mountedIndices().contains(spec.index);
}

QVariant preference(const QString& key, const QVariant& fallback = QVariant())
{
    return globals ? globals->settings.value(key, fallback) : fallback;
}

void setPreference(const QString& key, const QVariant& value)
{
    if (globals)
        globals->settings.setValue(key, value);
}

} // namespace

void BatchQueuePrompts::install(const BatchQueuePrompts& prompts)
{
    promptStore() = prompts;
}

const BatchQueuePrompts& BatchQueuePrompts::current()
{
    return promptStore();
}

void BatchQueueBuiltins::install(const BatchQueueBuiltins& lookups)
{
    builtinStore() = lookups;
}

BatchQueue* BatchQueueBuiltins::exportQueue(int exportMode)
{
    const auto& lookup = builtinStore().exportQueueOf;
    return lookup && exportMode >= 0 && exportMode <= 2 ? lookup(exportMode) : nullptr;
}

BatchQueue* BatchQueueBuiltins::downloadQueue()
{
    const auto& lookup = builtinStore().downloadQueueOf;
    return lookup ? lookup() : nullptr;
}

BatchQueue* BatchQueueBuiltins::roundtripQueue()
{
    const auto& lookup = builtinStore().roundtripQueueOf;
    return lookup ? lookup() : nullptr;
}

bool BatchQueueBuiltins::isExportQueue(const BatchQueue* queue)
{
    if (!queue)
        return false;
    for (int mode = 0; mode < 3; ++mode) {
        if (exportQueue(mode) == queue)
            return true;
    }
    return false;
}

int BatchQueue::showDialog()
{
    const auto& dialog = BatchQueuePrompts::current().settingsDialog;
    if (!dialog) {
        qWarning().noquote() << QStringLiteral("BatchQueue::showDialog: no settings dialog for '%1'").arg(Queue::name());
        return 0;
    }
    return dialog(*this);
}

void BatchQueue::runDialog()
{
    const BatchQueuePrompts& prompts = BatchQueuePrompts::current();
    const bool download = this == BatchQueueBuiltins::downloadQueue();
    if (download) {
        const QString key = QStringLiteral("/LastPrompt/downloadSrcDirName");
        QString start = preference(key, QString()).toString();
        if (start.isEmpty() && globals)
            start = globals->dbHome.toQString();
        const QString folder =
            prompts.chooseFolder ? prompts.chooseFolder(runText("Select a directory to download from"), start) : QString();
        if (folder.isEmpty()) {
            if (prompts.inform)
                prompts.inform(runText("The batch was not processed."), QStringLiteral("batchNoDestDir"),
                               runText("Please set a source directory for the batch."));
            return;
        }
        setPreference(key, folder);
        srcDir = BString(folder);
    }
    if (showDialog() != 1)
        return;
    if (!saveQueue())
        qWarning().noquote() << QStringLiteral("BatchQueue::runDialog: '%1' was not saved").arg(Queue::name());
    if (BatchQueueBuiltins::isExportQueue(this)) {
        if (prompts.sendSelection)
            prompts.sendSelection(this);
    } else if (download) {
        if (prompts.sendFolder)
            prompts.sendFolder(srcDir.toQString(), this, 0);
    }
    Queue::notifyItemUpdated(this);
}

bool BatchQueue::needsJobName() const
{
    if (holdsJobWord(dstDir.toQString()))
        return true;
    for (const OutputFormat* output : outputs) {
        if (holdsJobWord(output->subfolder.toQString()) || holdsJobWord(output->renameTemplate.toQString()))
            return true;
        if (output->getType() != OutputFormat::eCopy)
            continue;
        const auto* copy = static_cast<const CopyOutputFormat*>(output);
        if (copy->importAfterCopy && copy->importSettings.MoveCopy == 3 && copy->importSettings.Organize == 2
            && holdsJobWord(copy->importSettings.FolderTemplate))
            return true;
    }
    return false;
}

bool BatchQueue::needsDstDir() const
{
    return dstDirMode == eAsk || dstDirMode == eAskOnce;
}

bool BatchQueue::needsSrcDir() const
{
    return srcDirMode == eSourceAsk;
}

bool BatchQueue::promptForLibrary(bool keepAnswer)
{
    // The outputs change only on this (the GUI) thread; the lock guards what
    // the controller's pass reads of them while an answer is applied.
    struct Check
    {
        CopyOutputFormat* output;
        CopyOutputFormat answer;
    };
    std::vector<Check> checks;
    for (OutputFormat* output : outputs) {
        if (output->getType() != OutputFormat::eCopy)
            continue;
        auto* copy = static_cast<CopyOutputFormat*>(output);
        if (copy->importAfterCopy)
            checks.push_back({copy, *copy});
    }
    bool result = true;
    for (Check& check : checks) {
        const bool prompted = check.answer.promptForLibrary;
        const bool located = check.answer.checkImportLocation();
        if (!located && !BatchQueuePrompts::current().chooseLibrary) {
            // Nobody could be asked: the output keeps its settings for a
            // later send.
            result = false;
            continue;
        }
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        if (!outputs.contains(check.output))
            continue;
        check.output->importSettings = check.answer.importSettings;
        if (!located) {
            qDebug("Problem with import location. Image won't be imported");
            check.output->importAfterCopy = false;
            check.output->promptForLibrary = check.answer.promptForLibrary;
            result = false;
            continue;
        }
        check.output->promptForLibrary = keepAnswer ? check.answer.promptForLibrary : prompted;
    }
    return result;
}

bool CopyOutputFormat::checkImportLocation()
{
    DbManager* manager = DbManager::instance();
    ImportSettings& target = importSettings;
    DbIndex catalog = 0;
    quint64 container = 0;
    const DbSpec own = manager->spec(QUuid(target.LibraryUuid));
    bool found = false;
    if (!target.LibraryUuid.isEmpty() && catalogAvailable(own)) {
        catalog = own.index;
        container = target.LibraryID;
        found = true;
    } else {
        const QUuid remembered(preference(QStringLiteral("/Dialogs/CopyOutput/LibraryUuid"), QString()).toString());
        const DbSpec kept = remembered.isNull() ? DbSpec::Invalid : manager->spec(remembered);
        if (catalogAvailable(kept)) {
            target.LibraryUuid = remembered.toString();
            target.LibraryID = preference(QStringLiteral("/Dialogs/CopyOutput/LibraryID"), 1).toULongLong();
            target.LibraryLoc = preference(QStringLiteral("/Dialogs/CopyOutput/LibraryLoc"), QString()).toString();
            catalog = kept.index;
            container = target.LibraryID;
            found = true;
        }
    }
    if (found && (catalog == 0 || container == 0))
        found = false;
    if (found) {
        if (!promptForLibrary)
            return true;
    } else {
        const DbSpec first = manager->firstSpec();
        if (first.index != DbSpec::Invalid.index) {
            target.LibraryLoc = QStringLiteral("/") + first.localName.toQString();
            catalog = first.index;
            container = 1;
        } else {
            catalog = 0;
            container = 0;
        }
    }
    qDebug("Copy queue prompting for a library location");
    const auto& chooser = BatchQueuePrompts::current().chooseLibrary;
    DbID chosen;
    QString location;
    const bool accepted = chooser && chooser(DbID(catalog, container), chosen, location);
    if (!accepted) {
        qDebug("Library prompt cancelled");
        target.LibraryUuid = QString();
        target.LibraryLoc = QString();
        target.LibraryID = 0;
        return false;
    }
    target.LibraryID = chosen.row();
    target.LibraryLoc = location;
    if (!chosen.isComplete()) {
        qDebug("Invalid library location");
        target.LibraryUuid = QString();
        target.LibraryLoc = QString();
        target.LibraryID = 0;
        return false;
    }
    const DbSpec spec = manager->spec(DbIndex(chosen.catalog()));
    if (spec.index != DbSpec::Invalid.index)
        target.LibraryUuid = spec.guid.toString();
    promptForLibrary = false;
    setPreference(QStringLiteral("/Dialogs/CopyOutput/LibraryUuid"), target.LibraryUuid);
    setPreference(QStringLiteral("/Dialogs/CopyOutput/LibraryID"), qint64(target.LibraryID));
    setPreference(QStringLiteral("/Dialogs/CopyOutput/LibraryLoc"), target.LibraryLoc);
    return true;
}
