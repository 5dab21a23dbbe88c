#include "ui/frame/ExternalEditor.h"

#include "color/OutputColorSpaces.h"
#include "core/files/FileUtils.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "library/output/BatchQueuePrompts.h"
#include "ui/base/ModalRunner.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/frame/QueueWidget.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace {

// Serialises creation of the registry, of the default list, and every start.
QMutex s_EditorLock;
QMutex s_defaultEditorsLock;
QMutex s_openLock;
// Guards the two hooks below.
QMutex s_externalEditorHooksLock;

ExternalEditor::SettingsReceiver& externalEditorReceiver()
{
    static ExternalEditor::SettingsReceiver receiver;
    return receiver;
}

ExternalEditor::Launcher& externalEditorLauncher()
{
    static ExternalEditor::Launcher launcher;
    return launcher;
}

// The switch and token that tell ZandrelHDR it was started by this program.
const char kHdrSwitch[] = "-ZDP2";
const char kHdrLaunchToken[] = "Zp7Qm2Vx9Kd4Lr8Tn3Hs6Wc1Bf5G";

// The desktop ids of image editors Debian packages, in order of preference.
const char* const kDefaultEditorIds[] = {"gimp.desktop",
                                         "org.kde.krita.desktop",
                                         "org.darktable.darktable.desktop",
                                         "rawtherapee.desktop",
                                         "org.kde.kolourpaint.desktop",
                                         "pinta.desktop",
                                         "display-im6.q16.desktop"};

int externalEditorColorSpaceCount()
{
    int count = 0;
    while (OutputColorSpaces::profilesDisplay[count] && *OutputColorSpaces::profilesDisplay[count])
        ++count;
    return count;
}

// The XDG application folders, the user's first (freedesktop base directories).
QStringList externalEditorApplicationFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home + QStringLiteral("/applications");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

// The words of an Exec value: blanks separate, a double-quoted stretch is one
// word in which a backslash escapes the next character.
QStringList externalEditorExecWords(const QString& exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            word.append(exec.at(++i));
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// A word with its field codes removed ("%%" stays as "%"); null when the
// word was only field codes, so it is dropped.
QString externalEditorWithoutFieldCodes(const QString& word)
{
    QString out;
    bool hadCode = false;
    for (int i = 0; i < word.size(); ++i) {
        if (word.at(i) == QLatin1Char('%') && i + 1 < word.size()) {
            ++i;
            if (word.at(i) == QLatin1Char('%'))
                out.append(QLatin1Char('%'));
            else
                hadCode = true;
        } else {
            out.append(word.at(i));
        }
    }
    if (hadCode && out.isEmpty())
        return QString();
    return out.isNull() ? QStringLiteral("") : out;
}

// The general escapes of a desktop-entry value (\s \n \t \r \\).
QString externalEditorUnescapeValue(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(value.at(i));
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case '\\': out.append(QStringLiteral("\\\\")); break; // kept for the Exec quoting rule
        default: out.append(QLatin1Char('\\')); out.append(next); break;
        }
    }
    return out;
}

ExternalEditor::DesktopEntry externalEditorReadEntry(const QString& file)
{
    ExternalEditor::DesktopEntry entry;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    entry.file = file;
    QTextStream text(&in);
    text.setCodec("UTF-8");
    bool inMainGroup = false;
    QString exec;
    // An entry is a few lines; a huge file is not one.
    for (int lines = 0; !text.atEnd() && lines < 10000; ++lines) {
        const QString line = text.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name") && entry.name.isEmpty())
            entry.name = externalEditorUnescapeValue(value).replace(QLatin1String("\\\\"), QLatin1String("\\"));
        else if (key == QLatin1String("Exec") && exec.isEmpty())
            exec = externalEditorUnescapeValue(value);
    }
    QStringList words;
    for (const QString& word : externalEditorExecWords(exec)) {
        const QString kept = externalEditorWithoutFieldCodes(word);
        if (!kept.isNull())
            words << kept;
    }
    if (words.isEmpty())
        return entry;
    const QString program = words.takeFirst();
    entry.program = QFileInfo(program).isAbsolute() ? (QFileInfo(program).isExecutable() ? program : QString())
                                                    : QStandardPaths::findExecutable(program);
    entry.fixedArgs = words;
    return entry;
}

QString externalEditorCanonical(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

QSettings* externalEditorGlobalSettings()
{
    return globals ? &globals->settings : nullptr;
}

} // namespace

ExternalEditor& ExternalEditor::instance()
{
    QMutexLocker hold(&s_EditorLock);
    static ExternalEditor* registry = new ExternalEditor();
    return *registry;
}

ExternalEditor::ExternalEditor(QSettings* settings, QObject* parent) : QObject(parent)
{
    if (!settings)
        settings = externalEditorGlobalSettings();
    if (settings)
        load(*settings);
    m_action = new QAction(actionText(), this);
    m_action->setShortcut(QKeySequence(tr("Ctrl+E")));
    connect(m_action, &QAction::triggered, this, &ExternalEditor::editSelectedImages);
}

ExternalEditor::~ExternalEditor() = default;

void ExternalEditor::load(QSettings& settings)
{
    EditorData editor;
    EditorSettings out;
    settings.beginGroup(QStringLiteral("ExternalEditor"));
    editor.identifier = settings.value(QStringLiteral("identifier")).toString();
    editor.appParams = settings.value(QStringLiteral("appParams")).toString();
    editor.fileParams = settings.value(QStringLiteral("fileParams")).toString();
    editor.applicationPath = pathFromIdentifier(editor.identifier);
    out.fileFormat = settings.value(QStringLiteral("fileFormat"), 2).toInt();
    if (out.fileFormat != 1 && out.fileFormat != 2)
        out.fileFormat = 2;
    out.colorSpace = settings.value(QStringLiteral("colorSpace"), 1).toInt();
    if (out.colorSpace < 0 || out.colorSpace >= externalEditorColorSpaceCount())
        out.colorSpace = 0;
    out.dpi = std::clamp(settings.value(QStringLiteral("dpi"), 150).toInt(), 1, 20000);
    settings.endGroup();
    {
        QMutexLocker hold(&m_recordLock);
        m_editor = editor;
        m_settings = out;
    }
    QMutexLocker hold(&s_externalEditorHooksLock);
    if (externalEditorReceiver())
        externalEditorReceiver()(out);
}

ExternalEditor::EditorData ExternalEditor::editor() const
{
    QMutexLocker hold(&m_recordLock);
    return m_editor;
}

ExternalEditor::EditorSettings ExternalEditor::settings() const
{
    QMutexLocker hold(&m_recordLock);
    return m_settings;
}

void ExternalEditor::setEditor(const EditorData& editor)
{
    QMutexLocker hold(&m_recordLock);
    m_editor = editor;
}

void ExternalEditor::setSettings(const EditorSettings& settings)
{
    QMutexLocker hold(&m_recordLock);
    m_settings = settings;
}

void ExternalEditor::saveEditor()
{
    const EditorData current = editor();
    const EditorSettings out = settings();
    if (QSettings* store = externalEditorGlobalSettings()) {
        store->beginGroup(QStringLiteral("ExternalEditor"));
        store->setValue(QStringLiteral("identifier"), current.identifier);
        store->setValue(QStringLiteral("appParams"), current.appParams);
        store->setValue(QStringLiteral("fileParams"), current.fileParams);
        store->setValue(QStringLiteral("fileFormat"), out.fileFormat);
        store->setValue(QStringLiteral("colorSpace"), out.colorSpace);
        store->setValue(QStringLiteral("dpi"), out.dpi);
        store->endGroup();
    } else {
        qDebug("ExternalEditor::saveEditor: no preferences store; the editor is kept for this run only");
    }
    {
        QMutexLocker hold(&s_externalEditorHooksLock);
        if (externalEditorReceiver())
            externalEditorReceiver()(out);
    }
    m_action->setText(actionText());
}

QString ExternalEditor::actionText() const
{
    const EditorData current = editor();
    const QString name = current.applicationPath.isEmpty() ? tr("External Editor") : displayName(current);
    return tr("Edit with %1...").arg(name);
}

ExternalEditor::DesktopEntry ExternalEditor::desktopEntry(const QString& identifier)
{
    if (!identifier.endsWith(QLatin1String(".desktop")))
        return DesktopEntry();
    if (QFileInfo(identifier).isAbsolute())
        return externalEditorReadEntry(identifier);
    if (identifier.contains(QLatin1Char('/')))
        return DesktopEntry();
    for (const QString& folder : externalEditorApplicationFolders()) {
        const QString file = folder + QLatin1Char('/') + identifier;
        if (QFileInfo(file).isFile())
            return externalEditorReadEntry(file);
    }
    return DesktopEntry();
}

QString ExternalEditor::pathFromIdentifier(const QString& identifier)
{
    const DesktopEntry entry = desktopEntry(identifier);
    return entry.program.isEmpty() ? identifier : entry.program;
}

QString ExternalEditor::identifierFromPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QStringList folders = externalEditorApplicationFolders();
    if (path.endsWith(QLatin1String(".desktop"))) {
        const QFileInfo info(path);
        const QString folder = externalEditorCanonical(info.absolutePath());
        for (const QString& each : folders) {
            if (externalEditorCanonical(each) == folder && desktopEntry(info.fileName()).file == path)
                return info.fileName();
        }
        return path;
    }
    const QString wanted = externalEditorCanonical(path);
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            // An id found in an earlier folder hides the same id further on.
            if (seen.contains(name))
                continue;
            seen.insert(name);
            const DesktopEntry entry = externalEditorReadEntry(folder + QLatin1Char('/') + name);
            if (!entry.program.isEmpty() && externalEditorCanonical(entry.program) == wanted)
                return name;
        }
    }
    return path;
}

QString ExternalEditor::displayName(const EditorData& editor)
{
    const DesktopEntry entry = desktopEntry(editor.identifier);
    if (!entry.name.isEmpty())
        return entry.name;
    return QFileInfo(editor.applicationPath).completeBaseName();
}

QList<ExternalEditor::EditorData> ExternalEditor::defaultEditors()
{
    QMutexLocker hold(&s_defaultEditorsLock);
    static const QList<EditorData> s_lstDefaultEditors = initDefaultEditors();
    return s_lstDefaultEditors;
}

QList<ExternalEditor::EditorData> ExternalEditor::initDefaultEditors()
{
    QList<EditorData> found;
    for (const char* id : kDefaultEditorIds) {
        const QString identifier = QLatin1String(id);
        const QString path = pathFromIdentifier(identifier);
        if (path != identifier)
            found.append({path, identifier, QString(), QString()});
    }
    return found;
}

void ExternalEditor::setSettingsReceiver(SettingsReceiver receiver)
{
    QMutexLocker hold(&s_externalEditorHooksLock);
    externalEditorReceiver() = std::move(receiver);
}

void ExternalEditor::setLauncher(Launcher launcher)
{
    QMutexLocker hold(&s_externalEditorHooksLock);
    externalEditorLauncher() = std::move(launcher);
}

QString ExternalEditor::hdrProgramPath()
{
    QString folder = globals ? globals->applicationFolder.toQString() : QString();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    return QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("ZandrelHDR")));
}

// "%1" stands for itself, so the shared splitter only splits.
QStringList ExternalEditor::EditorData::createFileParam(const QString& file) const
{
    return tarvel::commandArguments(fileParams, QStringLiteral("%1")) << QDir::toNativeSeparators(file);
}

QStringList ExternalEditor::EditorData::createParam(const QString& file) const
{
    return createParam(QStringList{file});
}

QStringList ExternalEditor::EditorData::createParam(const QStringList& files) const
{
    QStringList out = desktopEntry(identifier).fixedArgs;
    out << tarvel::commandArguments(appParams, QStringLiteral("%1"));
    for (const QString& file : files)
        out << createFileParam(file);
    return out;
}

void ExternalEditor::startLocked(const QString& program, const QStringList& arguments, const QString& logged)
{
    Launcher launcher;
    {
        QMutexLocker hold(&s_externalEditorHooksLock);
        launcher = externalEditorLauncher();
    }
    const bool started = launcher ? launcher(program, arguments) : tarvel::launchProcess(program, arguments);
    if (!started)
        qDebug().noquote() << "ExternalEditor::open: Failed to open the external editor:" << program
                           << ", with params:" << logged;
}

void ExternalEditor::open(const QString& sPath)
{
    QMutexLocker hold(&s_openLock);
    const EditorData current = editor();
    if (!QFileInfo::exists(sPath) || current.applicationPath.isEmpty() || !QFileInfo::exists(current.applicationPath))
        return;
    const QStringList arguments = current.createParam(sPath);
    qDebug().noquote() << "ExternalEditor::open: launching:" << current.applicationPath << arguments;
    startLocked(current.applicationPath, arguments, arguments.join(QLatin1Char(' ')));
}

void ExternalEditor::open(const QStringList& lstFiles)
{
    QMutexLocker hold(&s_openLock);
    const EditorData current = editor();
    if (current.applicationPath.isEmpty() || !QFileInfo::exists(current.applicationPath))
        return;
    const QStringList arguments = current.createParam(lstFiles);
    qDebug().noquote() << "ExternalEditor::open: launching:" << current.applicationPath << arguments;
    startLocked(current.applicationPath, arguments, arguments.join(QLatin1Char(' ')));
}

void ExternalEditor::openHDR(const QString& hdrMode, const QStringList& lstFiles)
{
    QMutexLocker hold(&s_openLock);
    const QString program = hdrProgramPath();
    if (!QFileInfo(program).isExecutable()) {
        qDebug().noquote() << "ExternalEditor::openHDR: no HDR program at" << program;
        UserPrompt::show(UserPrompt::Information, tr("Zandrel 2"),
                         tr("Unable to launch Zandrel HDR. Please verify that it is installed and try again."));
        return;
    }
    const QString language = Globals::nameForHDRLanguage(globals ? globals->language : 0).toUpper();
    QStringList arguments;
    if (!hdrMode.isEmpty())
        arguments << hdrMode;
    for (const QString& file : lstFiles)
        arguments << QDir::toNativeSeparators(file);
    arguments << QStringLiteral("-lang") << language;
    // The token is left out of the log.
    const QString logged = (arguments + QStringList(QLatin1String(kHdrSwitch))).join(QLatin1Char(' '));
    arguments << QLatin1String(kHdrSwitch) << QLatin1String(kHdrLaunchToken);
    qDebug().noquote() << "ExternalEditor::openHDR: launching:" << program << logged;
    startLocked(program, arguments, logged);
}

void ExternalEditor::openHDR(const QString& hdrMode)
{
    openHDR(hdrMode, QStringList());
}

void ExternalEditor::openHDR()
{
    openHDR(QString(), QStringList());
}

void ExternalEditor::editSelectedImages()
{
    QWidget* window = globals ? globals->mainWindow : nullptr;
    const EditorData current = editor();
    if (!current.applicationPath.isEmpty() && QFileInfo::exists(current.applicationPath)) {
        UberWindow* top = globals ? globals->getTopWindow() : nullptr;
        BatchQueue* queue = BatchQueueBuiltins::roundtripQueue();
        if (!top || !queue) {
            qDebug("ExternalEditor::editSelectedImages: no browser or no round-trip queue");
            return;
        }
        BatchQueueWidget::staticQueueItems(QStringList(), top->selectedEntries(), queue, true);
        return;
    }
    CWarningDialog warning(tr("The editor is not configured."), QString(), window,
                           tr("The editor can be configured in the Preferences. Would you like to configure it now?"),
                           tr("Preferences..."), QString());
    warning.setIgnoreWarning(false);
    if (!warning.runWarning())
        return;
    PreferencesDialog dialog(window, nullptr, true, Qt::WindowFlags());
    dialog.setCurrentPane(PreferencesDialog::ePaneExternalEditor);
    if (globals && globals->style)
        globals->style->applyTo(&dialog);
    ModalRunner::current().exec(dialog);
}
