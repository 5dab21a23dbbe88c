#include "../UiTestSupport.h"
#include "ExternalEditorFixture.h"

#include "core/state/UserPrompt.h"
#include "ui/frame/ExternalEditor.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using uitest::ExternalEditorFixture;

class ExternalEditorPromptRecorder : public UserPrompt
{
public:
    ExternalEditorPromptRecorder() { install(this); }
    ~ExternalEditorPromptRecorder() override { install(nullptr); }
    void inform(Severity, const QString& title, const QString& text) override
    {
        messages << title + QStringLiteral(": ") + text;
    }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

QStringList* s_externalEditorLog = nullptr;
void externalEditorLogHandler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (s_externalEditorLog)
        s_externalEditorLog->append(text);
}

struct LoadCase
{
    const char* what;
    QVariant fileFormat, colorSpace, dpi; // invalid: not stored
    int wantFormat, wantSpace, wantDpi;
};

TEST_F(ExternalEditorFixture, LoadingValidatesEveryStoredSetting)
{
    const LoadCase cases[] = {
        {"nothing stored", {}, {}, {}, 2, 1, 150},
        {"format 0", 0, {}, {}, 2, 1, 150},
        {"format 3", 3, {}, {}, 2, 1, 150},
        {"format 1 kept", 1, {}, {}, 1, 1, 150},
        {"space 14", {}, 14, {}, 2, 0, 150},
        {"space -1", {}, -1, {}, 2, 0, 150},
        {"space 13 kept", {}, 13, {}, 2, 13, 150},
        {"dpi 0", {}, {}, 0, 2, 1, 1},
        {"dpi 50000", {}, {}, 50000, 2, 1, 20000},
        {"dpi 20000 kept", {}, {}, 20000, 2, 1, 20000},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        prefs().remove(QStringLiteral("ExternalEditor"));
        if (c.fileFormat.isValid())
            prefs().setValue(QStringLiteral("ExternalEditor/fileFormat"), c.fileFormat);
        if (c.colorSpace.isValid())
            prefs().setValue(QStringLiteral("ExternalEditor/colorSpace"), c.colorSpace);
        if (c.dpi.isValid())
            prefs().setValue(QStringLiteral("ExternalEditor/dpi"), c.dpi);
        ExternalEditor registry(&prefs());
        EXPECT_EQ(registry.settings().fileFormat, c.wantFormat);
        EXPECT_EQ(registry.settings().colorSpace, c.wantSpace);
        EXPECT_EQ(registry.settings().dpi, c.wantDpi);
        EXPECT_TRUE(registry.editor().isEmpty());
        EXPECT_EQ(registry.action()->text(), QStringLiteral("Edit with External Editor..."));
        EXPECT_EQ(registry.action()->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    }
}

TEST_F(ExternalEditorFixture, IdentifiersAndPathsConvertThroughTheApplicationFolders)
{
    const QString recorder = makeRecorder(QStringLiteral("zedit"));
    writeEntry(m_dataHome, QStringLiteral("zedit.desktop"), QStringLiteral("Zed Editor"),
               QStringLiteral("\"%1\" --new-window %F \"--title=a b\" 100%%").arg(recorder));
    writeEntry(m_dataHome, QStringLiteral("shell.desktop"), QStringLiteral("Shell"), QStringLiteral("sh %U"));
    // The same id further down the search path is hidden by the user's.
    writeEntry(m_dataDir, QStringLiteral("zedit.desktop"), QStringLiteral("Other"), QStringLiteral("/bin/true"));
    writeEntry(m_dataDir, QStringLiteral("broken.desktop"), QStringLiteral("Broken"),
               QStringLiteral("/no/such/program %f"));

    EXPECT_EQ(ExternalEditor::pathFromIdentifier(QStringLiteral("zedit.desktop")), recorder);
    EXPECT_EQ(ExternalEditor::desktopEntry(QStringLiteral("zedit.desktop")).fixedArgs,
              (QStringList{"--new-window", "--title=a b", "100%"}));
    EXPECT_EQ(ExternalEditor::pathFromIdentifier(QStringLiteral("shell.desktop")),
              QStandardPaths::findExecutable(QStringLiteral("sh")));
    EXPECT_TRUE(ExternalEditor::desktopEntry(QStringLiteral("shell.desktop")).fixedArgs.isEmpty());
    // Unknown ids, entries whose program is missing and paths come back unchanged.
    for (const char* same : {"com.example.gone.desktop", "broken.desktop", "/opt/tool/bin/edit", ""})
        EXPECT_EQ(ExternalEditor::pathFromIdentifier(QLatin1String(same)), QLatin1String(same)) << same;

    EXPECT_EQ(ExternalEditor::identifierFromPath(recorder), QStringLiteral("zedit.desktop"));
    EXPECT_EQ(ExternalEditor::identifierFromPath(m_dataHome + QStringLiteral("/zedit.desktop")),
              QStringLiteral("zedit.desktop"));
    const QString loose = makeRecorder(QStringLiteral("loose-tool"));
    EXPECT_EQ(ExternalEditor::identifierFromPath(loose), loose);
    // An entry outside the application folders is known by its path.
    const QString outside = m_dir.filePath(QStringLiteral("outside.desktop"));
    QFile::copy(m_dataHome + QStringLiteral("/zedit.desktop"), outside);
    EXPECT_EQ(ExternalEditor::identifierFromPath(outside), outside);
    EXPECT_EQ(ExternalEditor::pathFromIdentifier(outside), recorder);
}

TEST_F(ExternalEditorFixture, StoredIdentifiersLoadBackAndNameTheAction)
{
    const QString recorder = makeRecorder(QStringLiteral("zedit"));
    writeEntry(m_dataHome, QStringLiteral("zedit.desktop"), QStringLiteral("Zed Editor"), recorder);
    const QString loose = makeRecorder(QStringLiteral("my.tool.sh"));
    const struct
    {
        QString identifier;
        QString path;
        QString text;
    } cases[] = {
        {QStringLiteral("zedit.desktop"), recorder, QStringLiteral("Edit with Zed Editor...")},
        {QStringLiteral("com.example.gone.desktop"), QStringLiteral("com.example.gone.desktop"),
         QStringLiteral("Edit with com.example.gone...")},
        {loose, loose, QStringLiteral("Edit with my.tool...")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        {
            ExternalEditor registry(&prefs());
            registry.setEditor({c.path, c.identifier, QStringLiteral("-x"), QString()});
            registry.setSettings({1, 7, 300});
            registry.saveEditor();
            EXPECT_EQ(registry.action()->text(), c.text);
        }
        EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/identifier")).toString(), c.identifier);
        ExternalEditor again(&prefs());
        EXPECT_EQ(again.editor().applicationPath, c.path);
        EXPECT_EQ(again.editor().appParams, QStringLiteral("-x"));
        EXPECT_EQ(again.settings().colorSpace, 7);
        EXPECT_EQ(again.settings().dpi, 300);
        EXPECT_EQ(again.settings().fileFormat, 1);
        EXPECT_EQ(again.action()->text(), c.text);
    }
}

TEST_F(ExternalEditorFixture, TheRoundTripReceiverGetsTheSettingsOnLoadAndSave)
{
    QList<int> dpis;
    ExternalEditor::setSettingsReceiver([&dpis](const ExternalEditor::EditorSettings& s) { dpis << s.dpi; });
    prefs().setValue(QStringLiteral("ExternalEditor/dpi"), 240);
    ExternalEditor registry(&prefs());
    registry.setSettings({2, 1, 72});
    registry.saveEditor();
    ExternalEditor::setSettingsReceiver({});
    EXPECT_EQ(dpis, (QList<int>{240, 72}));
}

TEST_F(ExternalEditorFixture, TheDefaultListIsFixedOnceBuilt)
{
    const QList<ExternalEditor::EditorData> first = ExternalEditor::defaultEditors();
    for (const ExternalEditor::EditorData& each : first) {
        EXPECT_NE(each.applicationPath, each.identifier);
        EXPECT_TRUE(each.appParams.isEmpty() && each.fileParams.isEmpty());
    }
    // An editor installed now resolves, but the list stays as it was.
    writeEntry(m_dataHome, QStringLiteral("pinta.desktop"), QStringLiteral("Pinta"), makeRecorder(QStringLiteral("pinta")));
    EXPECT_NE(ExternalEditor::pathFromIdentifier(QStringLiteral("pinta.desktop")), QStringLiteral("pinta.desktop"));
    QStringList before, after;
    for (const auto& each : first)
        before << each.identifier;
    for (const auto& each : ExternalEditor::defaultEditors())
        after << each.identifier;
    EXPECT_EQ(after, before);
}

TEST_F(ExternalEditorFixture, TheEditorGetsEachFileAsOneArgument)
{
    const QString recorder = makeRecorder(QStringLiteral("zedit"));
    writeEntry(m_dataHome, QStringLiteral("zedit.desktop"), QStringLiteral("Zed"),
               QStringLiteral("%1 --fixed %F").arg(recorder));
    const QStringList files = {makeFile(QStringLiteral("with blank.tif")), makeFile(QStringLiteral("q\"uote.tif")),
                               makeFile(QStringLiteral("-lead.tif"))};
    ExternalEditor registry(&prefs());
    registry.setEditor({recorder, QStringLiteral("zedit.desktop"), QStringLiteral("-a \"two words\""),
                        QStringLiteral("--file")});

    registry.open(files);
    EXPECT_EQ(recordedArguments(recorder),
              (QStringList{"--fixed", "-a", "two words", "--file", files[0], "--file", files[1], "--file", files[2]}));
    registry.open(files[1]);
    EXPECT_EQ(recordedArguments(recorder), (QStringList{"--fixed", "-a", "two words", "--file", files[1]}));

    // Without parameters only the files remain.
    registry.setEditor({recorder, recorder, QString(), QString()});
    registry.open(files[2]);
    EXPECT_EQ(recordedArguments(recorder), (QStringList{files[2]}));
}

TEST_F(ExternalEditorFixture, NothingStartsWithoutAnEditorOrAFile)
{
    int starts = 0;
    ExternalEditor::setLauncher([&starts](const QString&, const QStringList&) { return ++starts, true; });
    const QString file = makeFile(QStringLiteral("a.tif"));
    const QString recorder = makeRecorder(QStringLiteral("zedit"));
    ExternalEditor registry(&prefs());
    registry.open(file); // no editor
    registry.open(QStringList{file});
    registry.setEditor({m_dir.filePath(QStringLiteral("gone")), QStringLiteral("gone"), QString(), QString()});
    registry.open(file); // editor missing
    registry.setEditor({recorder, recorder, QString(), QString()});
    registry.open(m_dir.filePath(QStringLiteral("missing.tif"))); // file missing
    EXPECT_EQ(starts, 0);
    registry.open(file);
    ExternalEditor::setLauncher({});
    EXPECT_EQ(starts, 1);
}

TEST_F(ExternalEditorFixture, StartsNeverOverlap)
{
    std::atomic<int> running{0}, most{0}, starts{0};
    ExternalEditor::setLauncher([&](const QString&, const QStringList&) {
        const int now = ++running;
        most = std::max(most.load(), now);
        QThread::msleep(20);
        --running;
        ++starts;
        return true;
    });
    const QString file = makeFile(QStringLiteral("a.tif"));
    const QString recorder = makeRecorder(QStringLiteral("zedit"));
    globals->applicationFolder = m_dir.filePath(QStringLiteral("bin"));
    makeRecorder(QStringLiteral("ZandrelHDR"));
    ExternalEditor registry(&prefs());
    registry.setEditor({recorder, recorder, QString(), QString()});
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&registry, &file, i] {
            if (i % 2)
                registry.open(file);
            else
                ExternalEditor::openHDR(QStringLiteral("-h"), {file});
        });
    for (std::thread& each : threads)
        each.join();
    ExternalEditor::setLauncher({});
    EXPECT_EQ(starts.load(), 6);
    EXPECT_EQ(most.load(), 1);
}

TEST_F(ExternalEditorFixture, TheHdrProgramGetsModeFilesLanguageAndToken)
{
    globals->applicationFolder = m_dir.filePath(QStringLiteral("bin"));
    const QString hdr = makeRecorder(QStringLiteral("ZandrelHDR"));
    const QStringList files = {makeFile(QStringLiteral("dark \"one\".jpg")), makeFile(QStringLiteral("-bright.jpg"))};
    QStringList log;
    s_externalEditorLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(externalEditorLogHandler);

    globals->language = 5; // Japanese: the HDR program calls it "jp"
    ExternalEditor::openHDR(QStringLiteral("-h"), files);
    const QStringList merge = recordedArguments(hdr);
    globals->language = 1;
    ExternalEditor::openHDR();
    const QStringList bare = recordedArguments(hdr);

    qInstallMessageHandler(previous);
    s_externalEditorLog = nullptr;
    ASSERT_EQ(merge.size(), 7);
    EXPECT_EQ(merge.mid(0, 6), (QStringList{"-h", files[0], files[1], "-lang", "JP", "-ZDP2"}));
    const QString token = merge.at(6);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{28}$")).match(token).hasMatch()) << token.toStdString();
    EXPECT_EQ(bare, (QStringList{"-lang", "DE", "-ZDP2", token}));
    EXPECT_TRUE(log.filter(QStringLiteral("launching")).size() >= 2);
    EXPECT_TRUE(log.filter(token).isEmpty()) << log.join('\n').toStdString();
}

TEST_F(ExternalEditorFixture, AMissingHdrProgramIsReportedAndNothingStarts)
{
    int starts = 0;
    ExternalEditor::setLauncher([&starts](const QString&, const QStringList&) { return ++starts, true; });
    globals->applicationFolder = m_dir.filePath(QStringLiteral("empty"));
    ExternalEditorPromptRecorder prompt;
    ExternalEditor::openHDR(QStringLiteral("-a"));
    ExternalEditor::setLauncher({});
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(prompt.messages,
              (QStringList{"Zandrel 2: Unable to launch Zandrel HDR. Please verify that it is installed and try again."}));
}

} // namespace
