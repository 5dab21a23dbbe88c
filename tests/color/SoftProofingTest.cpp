// The soft-proofing profile list (its file, cleaning and relocation of
// paths, the preference it guards) and its menu, headless.
#include "color/SoftProofingData.h"
#include "color/SoftProofingMenu.h"

#include "core/state/Globals.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

class FakeHooks : public SoftProofingHooks
{
public:
    void applyStyle(QWidget*) override { ++styled; }
    void guiSettingsChanged() override { ++rerenders; }
    int styled = 0;
    int rerenders = 0;
};

class SoftProofing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("config")));
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user"))));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("support/Profiles"))));
        globals->userHome = BString(path(QStringLiteral("user")));
        globals->systemHome = BString(path(QStringLiteral("support")));
        SoftProofingMenu::setHooks(&hooks);
    }
    void TearDown() override
    {
        SoftProofingMenu::setHooks(nullptr);
        globals = nullptr;
        m_globals.reset();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // An (empty) profile file at `name` below the test folder.
    QString touch(const QString& name)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(file).absoluteFilePath();
    }
    static QList<SoftProofingData*> entries(const QStringList& paths)
    {
        QList<SoftProofingData*> list;
        for (const QString& p : paths)
            list << new SoftProofingData(p);
        return list;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
    FakeHooks hooks;
};

} // namespace

TEST_F(SoftProofing, NoListFileStartsEmptyAndSwitchesOff)
{
    globals->setSoftProofingProfile(BString(touch(QStringLiteral("a.icc"))));
    globals->setUseSoftProofing(true);
    SoftProofingDataController controller;
    EXPECT_EQ(controller.count(), 0);
    EXPECT_FALSE(controller.containsProfile(globals->softProofingProfile.toQString()));
    EXPECT_TRUE(globals->softProofingProfile.isEmpty());
    EXPECT_FALSE(globals->useSoftProofing);
    EXPECT_FALSE(globals->settings.value(QStringLiteral("/Preferences/Display/useSoftProofing")).toBool());
}

TEST_F(SoftProofing, PathsAreCleanedLookedUpAndWrittenInOrder)
{
    SoftProofingDataController controller;
    QList<SoftProofingData*> list = entries({"/a/b/../c.icc", "/x/y.icm", "/x/y.icm"});
    list.insert(1, nullptr);
    controller.addData(&list);
    EXPECT_EQ(controller.profileList(), QStringList({"/a/c.icc", "/x/y.icm", "/x/y.icm"}));
    struct Case {
        const char* path;
        int index; // -1: not found
    };
    const Case cases[] = {{"/a/./c.icc", 0}, {"/a/c.icc", 0}, {"/x/y.icm", 1}, {"/A/c.icc", -1}, {"", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(controller.containsProfile(QLatin1String(c.path)), c.index >= 0) << c.path;
        EXPECT_EQ(controller.findProfile(QLatin1String(c.path)), controller.getData(c.index)) << c.path;
    }
    EXPECT_EQ(controller.getData(-1), nullptr);
    EXPECT_EQ(controller.getData(controller.count()), nullptr);
    EXPECT_EQ(controller.getData(0)->profileFileName(), QStringLiteral("c.icc"));

    // One element per entry, the path as attribute, no object name.
    QFile file(SoftProofingDataController::listFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    const QDomNodeList nodes = document.documentElement().elementsByTagName(QStringLiteral("SoftProofingData"));
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes.at(0).toElement().attribute(QStringLiteral("profileFullPath")), QStringLiteral("/a/c.icc"));
    EXPECT_FALSE(nodes.at(0).toElement().hasAttribute(QStringLiteral("objectName")));
}

TEST_F(SoftProofing, LoadKeepsFoundProfilesAndRelocatesMovedOnes)
{
    const QString kept = touch(QStringLiteral("kept.icc"));
    const QString moved = touch(QStringLiteral("support/Profiles/moved.icc"));
    {
        SoftProofingDataController writer;
        QList<SoftProofingData*> list =
            entries({kept, path(QStringLiteral("gone/moved.icc")), path(QStringLiteral("gone/lost.icc"))});
        writer.addData(&list);
    }
    globals->setSoftProofingProfile(BString(moved));
    globals->setUseSoftProofing(true);
    SoftProofingDataController controller;
    EXPECT_EQ(controller.profileList(), QStringList({kept, moved}));
    // The chosen profile is in the list: the preference stays.
    EXPECT_EQ(globals->softProofingProfile.toQString(), moved);
    EXPECT_TRUE(globals->useSoftProofing);

    // An unreadable list file: logged, empty.
    QFile file(SoftProofingDataController::listFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<not xml");
    file.close();
    EXPECT_FALSE(controller.load());
    EXPECT_EQ(controller.count(), 0);
}

TEST_F(SoftProofing, FailedSaveKeepsTheList)
{
    SoftProofingDataController controller;
    QList<SoftProofingData*> list = entries({"/p/one.icc", "/p/two.icc"});
    controller.addData(&list);
    // A user folder below a file: the list file cannot be written.
    globals->userHome = BString(touch(QStringLiteral("plain")) + QStringLiteral("/user"));
    EXPECT_FALSE(controller.save());
    EXPECT_EQ(controller.profileList(), QStringList({"/p/one.icc", "/p/two.icc"}));
    QList<SoftProofingData*> next = entries({"/p/three.icc"});
    controller.addData(&next);
    EXPECT_EQ(controller.profileList(), QStringList({"/p/three.icc"}));
}

TEST_F(SoftProofing, MenuListsChoosesAndTogglesOnTheToolbar)
{
    const QString one = touch(QStringLiteral("one.icc"));
    const QString two = touch(QStringLiteral("two.icm"));
    const QString three = touch(QStringLiteral("three.icc"));
    initSoftProofingDataController();
    ASSERT_TRUE(globals->softProofingDataController);
    QList<SoftProofingData*> list = entries({one, two, three});
    globals->softProofingDataController->addData(&list);
    globals->setSoftProofingProfile(BString(two));

    SoftProofingMenu menu(QStringLiteral("Soft Proofing"), nullptr);
    EXPECT_EQ(hooks.styled, 1);
    // Opening the menu lists the entries afresh.
    menu.popup(QPoint(10, 10));
    const QString folder = QStringLiteral(ZANDREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(menu.grab().save(folder + QStringLiteral("/soft-proofing-menu.png")));
    menu.hide();
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    const QStringList paths{one, two, three};
    const QStringList texts{"one.icc", "two.icm", "three.icc"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i]->text(), texts[i]);
        EXPECT_EQ(actions[i]->data().toString(), paths[i]);
        EXPECT_TRUE(actions[i]->isCheckable());
        EXPECT_EQ(actions[i]->isChecked(), i == 1) << i;
    }

    // Choosing a profile sets the preference and re-renders.
    actions[2]->trigger();
    EXPECT_EQ(globals->softProofingProfile.toQString(), three);
    EXPECT_EQ(globals->settings.value(QStringLiteral("/Preferences/Display/softProofingProfile")).toString(), three);
    EXPECT_EQ(hooks.rerenders, 1);
    emit menu.QMenu::aboutToShow();
    EXPECT_TRUE(menu.actions()[2]->isChecked());
    EXPECT_FALSE(menu.actions()[1]->isChecked());

    // In the menu bar its own action changes nothing.
    menu.menuAction()->trigger();
    emit hooks.handleToggleSoftProofing(true);
    EXPECT_FALSE(globals->useSoftProofing);
    EXPECT_EQ(hooks.rerenders, 1);

    // On the toolbar the action and the main window's toggle switch it.
    menu.setIsOnToolbar(true);
    EXPECT_TRUE(menu.menuAction()->isCheckable());
    EXPECT_FALSE(menu.menuAction()->isChecked());
    menu.menuAction()->trigger();
    EXPECT_TRUE(globals->useSoftProofing);
    EXPECT_TRUE(menu.menuAction()->isChecked());
    emit hooks.handleToggleSoftProofing(false); // the argument is not used
    EXPECT_FALSE(globals->useSoftProofing);
    EXPECT_FALSE(menu.menuAction()->isChecked());
    EXPECT_EQ(hooks.rerenders, 3);
}
