// The soft-proofing menu, headless: it lists the profile list's entries,
// sets the chosen profile, and on the toolbar switches soft proofing.
#include "color/SoftProofingData.h"
#include "ui/viewer/display/SoftProofingMenu.h"

#include "core/state/Globals.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

class CountingSoftProofingHooks : public SoftProofingHooks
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
        SoftProofingHooks::install(&hooks);
    }
    void TearDown() override
    {
        SoftProofingHooks::install(nullptr);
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

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
    CountingSoftProofingHooks hooks;
};

} // namespace

TEST_F(SoftProofing, MenuListsChoosesAndTogglesOnTheToolbar)
{
    const QString one = touch(QStringLiteral("one.icc"));
    const QString two = touch(QStringLiteral("two.icm"));
    const QString three = touch(QStringLiteral("three.icc"));
    initSoftProofingDataController();
    ASSERT_TRUE(globals->softProofingDataController);
    QList<SoftProofingData*> list{new SoftProofingData(one), new SoftProofingData(two), new SoftProofingData(three)};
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
