// Copy sets in a temporary user folder: files written and read back (also
// by exiftool), files that are skipped, names that would leave the folder,
// replacing the whole list without losing a set whose save fails, shortcut
// binding against the main window's other holders, and a copy set's
// shortcut putting its settings of the hot version on the clipboard.
#include "../UserFolderFixture.h"

#include "OwnSidecarSupport.h"
#include "SettingsTestSupport.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/presets/CopySetData.h"
#include "ui/presets/CopySetDataModel.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QShortcut>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

class CopySetTest : public uitest::UserFolderFixture
{
protected:
    void SetUp() override
    {
        UserFolderFixture::SetUp();
        m_folder = CopySetDataController::copySetHome().toQString();
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
    CopySetDataController::Hooks hooks()
    {
        CopySetDataController::Hooks hooks;
        hooks.window = [this]() -> QWidget* { return &m_window; };
        hooks.hotkeyInUse = [this](const QKeySequence& key, QString& owner) {
            if (key == QKeySequence(QStringLiteral("Ctrl+V"))) {
                owner = QStringLiteral("Paste Image Settings");
                return true;
            }
            return m_controller && m_controller->hotkeyInUse(key, owner);
        };
        hooks.inform = [this](const QString& text, const QString& detail) { m_informed << text + " / " + detail; };
        return hooks;
    }
    CopySetDataController* open()
    {
        m_controller.reset();
        m_controller = std::make_unique<CopySetDataController>(hooks());
        return m_controller.get();
    }
    static CopySetData* copySet(const QString& name, const QString& option, const QString& keys = QString(),
                                int layers = 0)
    {
        auto* set = new CopySetData;
        set->name = name;
        set->displayName = name;
        set->hotkey = QKeySequence(keys);
        set->copyLayers(layers);
        auto* settings = new Settings(true);
        OptionList* options = settings->layerByID(0)->options;
        for (const QString& each : option.split(QLatin1Char(',')))
            options->copyOption(options, options->idFromName(each, 0), 0);
        set->setSettings(settings);
        return set;
    }
    QString file(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    QStringList files() const { return QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QString m_folder;
    QWidget m_window;
    QStringList m_informed;
    std::unique_ptr<CopySetDataController> m_controller;
};

TEST_F(CopySetTest, SavedSetsReadBackWithTheirSelectionKeyAndLayers)
{
    CopySetDataController* controller = open();
    EXPECT_EQ(controller->count(), 0);
    QList<CopySetData*> list{copySet(QStringLiteral("Warm"), QStringLiteral("kelvin"), QStringLiteral("Ctrl+Alt+W"), 2),
                             copySet(QStringLiteral("Café"), QStringLiteral("exposureval"))};
    SettingsLayer* layer = settingstest::newLayer(1, 1);
    layer->name = BString(QStringLiteral("Écluse à l'ombre"));
    list.at(1)->settings()->addLayer(layer);
    controller->addList(&list);
    EXPECT_EQ(files(), (QStringList{"Café.xmp", "Warm.xmp"}));

    const sidecartest::ToolRun read = sidecartest::runExiftool(
        {QStringLiteral("-xmp-copyset:all"), QStringLiteral("-s"), QStringLiteral("-n"), file(QStringLiteral("Warm.xmp"))});
    EXPECT_EQ(read.exitCode, 0) << read.output.toStdString();
    EXPECT_TRUE(read.output.contains(QLatin1String("Hotkey"))) << read.output.toStdString();
    EXPECT_TRUE(read.output.contains(QLatin1String("Ctrl+Alt+W"))) << "portable text, whatever the language";
    EXPECT_TRUE(read.output.contains(QRegularExpression(QStringLiteral("CopyLayers\\s*:\\s*2"))));

    controller = open();
    ASSERT_EQ(controller->count(), 2);
    EXPECT_EQ(controller->getData(-1), nullptr);
    EXPECT_EQ(controller->getData(2), nullptr);
    CopySetData* cafe = controller->getData(0);
    CopySetData* warm = controller->getData(1);
    EXPECT_EQ(cafe->name, "Café");
    EXPECT_EQ(warm->hotkey, QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    EXPECT_EQ(warm->copyLayers(), CopyLayerChoice::CurrentLayer);
    EXPECT_GT(warm->shortcutId, 0) << "bound on the window at load";
    EXPECT_EQ(cafe->shortcutId, 0);
    EXPECT_TRUE(warm->settings()->layerByID(0)->options->contains(QStringLiteral("kelvin"), 0));
    ASSERT_NE(cafe->settings()->layerByID(1), nullptr);
    EXPECT_EQ(cafe->settings()->layerByID(1)->name.toQString(), QStringLiteral("Écluse à l'ombre"));

    QString owner;
    EXPECT_TRUE(controller->hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+Alt+W")), owner));
    EXPECT_EQ(owner, "CopySet|Warm");
    EXPECT_FALSE(controller->hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+Alt+Q")), owner));
}

TEST_F(CopySetTest, BadFilesAreSkipped)
{
    CopySetDataController* controller = open();
    QList<CopySetData*> list{copySet(QStringLiteral("Good"), QStringLiteral("kelvin"))};
    controller->addList(&list);
    QFile good(file(QStringLiteral("Good.xmp")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray text = good.readAll();
    good.close();
    sidecartest::writeFileAt(file(QStringLiteral("Seven.xmp")),
                             QByteArray(text).replace("copyset:CopyLayers=\"0\"", "copyset:CopyLayers=\"7\""));
    sidecartest::writeFileAt(file(QStringLiteral("Empty.xmp")), QByteArray());
    sidecartest::writeFileAt(file(QStringLiteral(".Hidden.xmp")), text);
    sidecartest::writeFileAt(file(QStringLiteral("Broken.xmp")), QByteArray("<x:xmpmeta"));
    sidecartest::writeFileAt(file(QStringLiteral("NoSettings.xmp")),
                             QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                        "rdf:about=\"\" xmlns:copyset=\"tarvelcopyset\" copyset:Hotkey=\"Ctrl+K\"/>"
                                        "</rdf:RDF></x:xmpmeta>"));
    ASSERT_TRUE(text.contains("copyset:CopyLayers=\"0\""));
    controller = open();
    QStringList names;
    for (int i = 0; i < controller->count(); ++i)
        names << controller->getData(i)->name;
    EXPECT_EQ(names, (QStringList{"Good", "Seven"}));
    EXPECT_EQ(controller->getData(1)->copyLayers(), CopyLayerChoice::NoLayer);
}

TEST_F(CopySetTest, NamesThatLeaveTheFolderAreRefused)
{
    CopySetDataController* controller = open();
    for (const QString& name : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".x"),
                                QStringLiteral(".."), QString()}) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<CopySetData> set(copySet(name, QStringLiteral("kelvin")));
        EXPECT_FALSE(controller->save(set.get()));
    }
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(m_folder).filePath(QStringLiteral("../x.xmp"))));
}

TEST_F(CopySetTest, ReplacingTheListKeepsASetWhoseSaveFails)
{
    CopySetDataController* controller = open();
    QList<CopySetData*> first{copySet(QStringLiteral("Keep"), QStringLiteral("kelvin")),
                              copySet(QStringLiteral("Drop"), QStringLiteral("tint"))};
    controller->addList(&first);
    QFile kept(file(QStringLiteral("Keep.xmp")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray before = kept.readAll();
    kept.close();

    // The edited "Keep" cannot be written (settings without layers): its old
    // file stays; "Drop" is no longer listed and goes.
    auto* edited = new CopySetData;
    edited->name = QStringLiteral("Keep");
    edited->displayName = edited->name;
    edited->setSettings(new Settings(false));
    QList<CopySetData*> second{edited};
    controller->addList(&second);
    EXPECT_EQ(files(), QStringList{"Keep.xmp"});
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_EQ(controller->count(), 1);
}

TEST_F(CopySetTest, ShortcutsTakenElsewhereAreRefused)
{
    CopySetDataController* controller = open();
    QList<CopySetData*> list{copySet(QStringLiteral("Warm"), QStringLiteral("kelvin"), QStringLiteral("Ctrl+Alt+W")),
                             copySet(QStringLiteral("Cool"), QStringLiteral("kelvin"))};
    controller->addList(&list);
    CopySetData* cool = controller->getData(1);
    ASSERT_EQ(cool->name, "Cool");

    EXPECT_FALSE(controller->setCopySetHotkey(QKeySequence(QStringLiteral("Ctrl+V")), cool, true));
    EXPECT_TRUE(cool->hotkey.isEmpty());
    EXPECT_EQ(cool->shortcutId, 0);
    EXPECT_EQ(m_informed, QStringList{"The shortcut was not set. / The shortcut Ctrl+V is being used by Paste Image Settings"});

    EXPECT_FALSE(controller->setCopySetHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+W")), cool, false));
    EXPECT_EQ(m_informed.size(), 1) << "no warning unless asked";

    EXPECT_TRUE(controller->setCopySetHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+C")), cool, false));
    EXPECT_EQ(controller->copySetNameForHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+C"))), "CopySet|Cool");
    EXPECT_EQ(m_window.findChildren<QShortcut*>().size(), 2);
    controller->setHotkeyForCopySet(QStringLiteral("Cool"), QKeySequence());
    EXPECT_EQ(m_window.findChildren<QShortcut*>().size(), 1);

    // The preferences page's working copies answer while it edits.
    QList<CopySetData*> working{copySet(QStringLiteral("Draft"), QStringLiteral("tint"), QStringLiteral("Ctrl+Alt+D"))};
    controller->editMode = true;
    controller->editList = &working;
    QString owner;
    EXPECT_FALSE(controller->hotkeyInUse(QKeySequence(), owner));
    EXPECT_FALSE(controller->hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+Alt+W")), owner));
    EXPECT_TRUE(controller->hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+Alt+D")), owner));
    EXPECT_EQ(owner, "CopySet|Draft");
    controller->setHotkeyForCopySet(QStringLiteral("Draft"), QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    EXPECT_EQ(working.first()->hotkey, QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    controller->setItemHotkey(working.first(), QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    EXPECT_FALSE(working.first()->modified);
    controller->setItemHotkey(working.first(), QKeySequence(QStringLiteral("Ctrl+Alt+F")));
    EXPECT_TRUE(working.first()->modified);
    controller->editMode = false;
    controller->editList = nullptr;
    qDeleteAll(working);
}

TEST_F(CopySetTest, TheShortcutCopiesItsSelectionOfTheHotVersion)
{
    const Version hot = liveVersion(QStringLiteral("hot.jpg"));
    {
        QList<DbID> one{hot->id()};
        std::unique_ptr<Settings> change = commandstest::baseChange(
            {{QStringLiteral("exposureval"), 0.75}, {QStringLiteral("whitetype"), 3}, {QStringLiteral("fillamount"), 0.5}});
        ASSERT_TRUE(Commander::instance()->push(new BulkSettingsChangedCmd(one, change.get(), QStringLiteral("Edit"), QString())));
    }
    CopySetDataController* controller = open();
    QList<CopySetData*> list{
        copySet(QStringLiteral("Warm"), QStringLiteral("exposureval,whitetype"), QStringLiteral("Ctrl+Alt+W"))};
    controller->addList(&list);
    CopySetData* warm = controller->getData(0);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    Commander::instance()->setHotness(VersionPtr());
    warm->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "nothing hot, nothing copied";

    Commander::instance()->setHotness(hot);
    settingstest::MessageCapture capture;
    QShortcut* shortcut = m_window.findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    emit shortcut->activated();
    EXPECT_TRUE(capture.lines().join('\n').contains(QLatin1String("Copy Set: Warm")));
    std::unique_ptr<Settings> copied(Commander::instance()->copySettingsFromClipboard());
    ASSERT_NE(copied, nullptr);
    const OptionList* options = copied->layerByID(0)->options;
    EXPECT_EQ(options->getInt(QStringLiteral("whitetype")), 3);
    EXPECT_DOUBLE_EQ(options->getDouble(QStringLiteral("exposureval")), 0.75);
    EXPECT_TRUE(options->contains(QStringLiteral("kelvin"), 0)) << "the balance comes whole";
    EXPECT_FALSE(options->contains(QStringLiteral("fillamount"), 0));
    EXPECT_EQ(copied->layers.size(), 1);

    // A selection of nothing the tree shows copies nothing.
    std::unique_ptr<CopySetData> hidden(copySet(QStringLiteral("Hidden"), QStringLiteral("lmr")));
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    hidden->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

} // namespace

namespace {

// The copy-set table's shortcut column: free keys are taken, a held key is
// offered for replacement first, the name column changes nothing.
TEST_F(CopySetTest, TableTakesFreeKeysAndReplacesHeldOnesWhenAccepted)
{
    CopySetDataController* controller = open();
    QList<CopySetData*> working{copySet(QStringLiteral("Warm"), QStringLiteral("tint")),
                                copySet(QStringLiteral("Draft"), QStringLiteral("tint"), QStringLiteral("Ctrl+Alt+D"))};
    controller->editMode = true;
    controller->editList = &working;
    QStringList asked;
    QStringList cleared;
    bool accept = true;
    CopySetDataModel::Hooks hooks;
    hooks.hotkeyInUse = [controller](const QKeySequence& key, QString& owner) {
        if (key == QKeySequence(QStringLiteral("Ctrl+V"))) {
            owner = QStringLiteral("Paste Image Settings");
            return true;
        }
        return controller->hotkeyInUse(key, owner);
    };
    hooks.confirmReplace = [&](const QString& message) {
        asked << message;
        return accept;
    };
    hooks.clearActionKey = [&](const QString& action) { cleared << action; };
    hooks.clearHolderKey = [&](const QString& kind, const QString& name) {
        cleared << kind + " " + name;
        controller->setHotkeyForCopySet(name, QKeySequence());
    };
    CopySetDataModel model(controller, hooks);
    model.addList(&working);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex warmKey = model.index(0, 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Warm");
    EXPECT_EQ(model.flags(model.index(0, 0)), Qt::ItemIsEnabled);
    EXPECT_TRUE(model.flags(warmKey) & Qt::ItemIsEditable);

    const struct
    {
        const char* typed;
        bool accepts;
        bool result;
        const char* key;
        const char* question;
        const char* clearedHolder;
    } cases[] = {
        {"Ctrl+Alt+K", true, true, "Ctrl+Alt+K", nullptr, nullptr},
        {"Ctrl+V", false, false, "Ctrl+Alt+K", "This shortcut is already assigned to Paste Image Settings", nullptr},
        {"Ctrl+V", true, true, "Ctrl+V", "This shortcut is already assigned to Paste Image Settings",
         "Paste Image Settings"},
        {"Ctrl+Alt+D", true, true, "Ctrl+Alt+D", "This shortcut is already assigned to Draft", "CopySet Draft"},
        {"", true, true, "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        asked.clear();
        cleared.clear();
        accept = c.accepts;
        EXPECT_EQ(model.setData(warmKey, QString::fromUtf8(c.typed), Qt::EditRole), c.result);
        EXPECT_EQ(working.at(0)->hotkey, QKeySequence(QString::fromUtf8(c.key)));
        EXPECT_EQ(asked, c.question ? QStringList{QString::fromUtf8(c.question)} : QStringList());
        EXPECT_EQ(cleared, c.clearedHolder ? QStringList{QString::fromUtf8(c.clearedHolder)} : QStringList());
    }
    EXPECT_TRUE(working.at(1)->hotkey.isEmpty()) << "the other copy set gave its key up";
    EXPECT_TRUE(working.at(0)->modified);
    EXPECT_TRUE(model.setData(model.index(0, 0), QStringLiteral("Renamed"), Qt::EditRole));
    EXPECT_EQ(working.at(0)->displayName, "Warm");
    controller->editMode = false;
    controller->editList = nullptr;
    qDeleteAll(working);
}

} // namespace

namespace {

// The key names of a German interface, as the key sequence's native text
// asks for them.
class CopySetGermanKeys : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QShortcut") != 0 || !sourceText)
            return QString();
        if (qstrcmp(sourceText, "Ctrl") == 0)
            return QStringLiteral("Strg");
        if (qstrcmp(sourceText, "Shift") == 0)
            return QStringLiteral("Umschalt");
        return QString();
    }
};

TEST_F(CopySetTest, HotkeysAreStoredInPortableTextUnderAGermanInterface)
{
    CopySetGermanKeys german;
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    const QKeySequence keys(QStringLiteral("Ctrl+Alt+W"));
    ASSERT_EQ(keys.toString(QKeySequence::NativeText), "Strg+Alt+W") << "the translator reaches the key names";
    CopySetDataController* controller = open();
    QList<CopySetData*> list{copySet(QStringLiteral("Warm"), QStringLiteral("kelvin"), QStringLiteral("Ctrl+Alt+W"))};
    controller->addList(&list);
    QFile saved(file(QStringLiteral("Warm.xmp")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    saved.close();
    EXPECT_TRUE(text.contains("copyset:Hotkey=\"Ctrl+Alt+W\"")) << text.toStdString();
    // A file written in the native German text reads back in German.
    sidecartest::writeFileAt(file(QStringLiteral("Old.xmp")),
                             QByteArray(text).replace("copyset:Hotkey=\"Ctrl+Alt+W\"", "copyset:Hotkey=\"Strg+Umschalt+Q\""));
    controller = open();
    QCoreApplication::removeTranslator(&german);
    ASSERT_EQ(controller->count(), 2);
    EXPECT_EQ(controller->getData(0)->hotkey, QKeySequence(QStringLiteral("Ctrl+Shift+Q")));
    EXPECT_EQ(controller->getData(1)->hotkey, keys);

    // Back in English the portable text still reads.
    controller = open();
    EXPECT_EQ(controller->getData(1)->hotkey, keys);
}

} // namespace
