// The input profile panel: importing real RGB profiles copies them into the
// user's profiles folder (a name taken gets a new one) and records the
// copy's name, while a text file named ".icc", a grey profile, an
// unreadable file and a folder that refuses the copy each get their dialog
// and record nothing; choosing, toggling and the stored name's refresh
// (letter case, a layer other than the base, no hot version, a name that
// climbs out of the folder).
#include "UiTestSupport.h"
#include "tools/PanelFixture.h"

#include "commands/selection/Commander.h"
#include "filters/color/CMRgbToLabFilter.h"
#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/color/InputProfileWidget.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/widgets/CIconButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace toolstest;

namespace {

// colord's profiles where installed, else the same spaces from the free
// profile set.
QString profileFile(const char* colord, const char* plain)
{
    const QString first = QStringLiteral("/usr/share/color/icc/colord/") + QLatin1String(colord);
    return QFile::exists(first) ? first : QStringLiteral("/usr/share/color/icc/") + QLatin1String(plain);
}

class InputProfilePanelTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("user")));
        m_srgb = profileFile("sRGB.icc", "sRGB.icc");
        m_adobe = profileFile("AdobeRGB1998.icc", "compatibleWithAdobeRGB1998.icc");
        m_grey = QStringLiteral("/usr/share/color/icc/Gray.icc");
        m_runner.onExec = [this](QDialog& dialog) {
            if (auto* warning = qobject_cast<CWarningDialog*>(&dialog)) {
                QStringList texts;
                for (QLabel* label : warning->findChildren<QLabel*>())
                    texts << label->text();
                m_dialogs << texts.join(QLatin1Char('|'));
            }
        };
    }
    void TearDown() override
    {
        m_panel.reset();
        hub().clear();
        PanelFixture::TearDown();
    }
    bool haveProfiles() const { return QFile::exists(m_srgb) && QFile::exists(m_adobe) && QFile::exists(m_grey); }
    InputProfileWidget& panel()
    {
        m_panel = std::make_unique<InputProfileWidget>();
        return *m_panel;
    }
    // Lets the folder model list what it found.
    void listed(InputProfileWidget& w, int count)
    {
        for (int i = 0; i < 200 && w.profiles()->count() < count; ++i) {
            pump();
            QThread::msleep(5);
        }
    }
    QString folder() const { return globals->userProfilesFolder(); }
    QString option(const Version& v, const char* name)
    {
        bool ok = false;
        return currentOptions(v).getString(QLatin1String(name), 0, ok).toQString();
    }
    bool enabled(const Version& v)
    {
        bool ok = false;
        return currentOptions(v).getBool(QStringLiteral("enableInputProfile"), 0, ok) && ok;
    }
    void choose(InputProfileWidget& w, const QString& file)
    {
        m_runner.fileAnswer = file;
        w.on_btnChoose_clicked();
        pump();
    }

    uitest::FakeRunner m_runner;
    QStringList m_dialogs;
    QString m_srgb, m_adobe, m_grey;
    std::unique_ptr<InputProfileWidget> m_panel;
};

TEST_F(InputProfilePanelTest, ImportingCopiesTheProfileAndRecordsTheCopysName)
{
    if (!haveProfiles())
        GTEST_SKIP() << "the free ICC profiles are needed (scripts/setup-deps)";
    const Version v = hotVersion(QStringLiteral("import.jpg"));
    ASSERT_TRUE(v);
    InputProfileWidget& w = panel();
    w.hotnessChanged(v);
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_TRUE(w.chooseButton()->isEnabled());
    EXPECT_FALSE(w.checkBox()->isEnabled());

    const int steps = hub().count();
    choose(w, m_adobe);
    const QString name = QFileInfo(m_adobe).fileName();
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(name)));
    EXPECT_EQ(option(v, "inputProfile"), name);
    EXPECT_TRUE(enabled(v));
    ASSERT_EQ(hub().count(), steps + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Set Camera Profile :%1").arg(name));
    EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Select a Profile"));
    EXPECT_EQ(m_runner.fileStart, globals->systemHome.toQString() + QStringLiteral("/Profiles/Cameras"));
    EXPECT_EQ(m_runner.fileFilter, QStringLiteral("Color Profiles (*.icc *.icm)"));
    // The next dialog opens on the chosen file.
    EXPECT_EQ(globals->settings.value(QStringLiteral("/LastPrompt/lastIccProfileDialogDir")).toString(),
              QFileInfo(m_adobe).absoluteFilePath());
    // The pipe finds the recorded name inside the folder.
    EXPECT_EQ(CMRgbToLabFilter::customProfilePath(name, folder()), QDir::cleanPath(QDir(folder()).filePath(name)));

    // The same file again: a copy under a new name, and that name recorded.
    choose(w, m_adobe);
    const QString second = option(v, "inputProfile");
    EXPECT_NE(second, name);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(second)));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(m_dialogs.isEmpty()) << m_dialogs.join(QLatin1Char('\n')).toStdString();

    listed(w, 2);
    w.resize(260, w.sizeHint().height());
    w.show();
    uitest::saveScreenshot(w, QStringLiteral("input-profile-panel"));
}

TEST_F(InputProfilePanelTest, FilesThatCannotServeGetTheirDialogAndRecordNothing)
{
    if (!haveProfiles())
        GTEST_SKIP() << "the free ICC profiles are needed (scripts/setup-deps)";
    const Version v = hotVersion(QStringLiteral("refuse.jpg"));
    ASSERT_TRUE(v);
    InputProfileWidget& w = panel();
    w.hotnessChanged(v);

    QFile text(m_dir.filePath(QStringLiteral("notes.icc")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a profile at all\n");
    text.close();
    const QString unreadable = m_dir.filePath(QStringLiteral("locked.icc"));
    ASSERT_TRUE(QFile::copy(m_srgb, unreadable));
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    const bool canLock = !QFile(unreadable).open(QIODevice::ReadOnly);

    struct Case
    {
        QString file;
        const char* text;
    };
    QList<Case> cases = {{text.fileName(), "Invalid ICC Profile."}, {m_grey, "Invalid ICC Profile."}};
    if (canLock)
        cases.append({unreadable, "Unable to open file."});
    const int steps = hub().count();
    for (const Case& c : cases) {
        m_dialogs.clear();
        choose(w, c.file);
        ASSERT_EQ(m_dialogs.size(), 1) << c.file.toStdString();
        EXPECT_TRUE(m_dialogs.first().contains(QLatin1String(c.text))) << m_dialogs.first().toStdString();
        EXPECT_EQ(hub().count(), steps) << c.file.toStdString();
    }
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());

    // (A privileged user reads any file: then the unreadable case is left
    // out above.)
    // A profiles folder that takes no copy (here a file stands in its
    // place, which refuses even a privileged user) names itself in the
    // dialog.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_dialogs.clear();
    choose(w, m_srgb);
    ASSERT_EQ(m_dialogs.size(), 1);
    EXPECT_TRUE(m_dialogs.first().contains(QStringLiteral("Unable to copy profile."))) << m_dialogs.first().toStdString();
    EXPECT_TRUE(m_dialogs.first().contains(folder())) << m_dialogs.first().toStdString();
    EXPECT_EQ(hub().count(), steps);
    QFile::remove(folder());

    // A cancelled dialog does nothing.
    m_dialogs.clear();
    choose(w, QString());
    EXPECT_TRUE(m_dialogs.isEmpty());
    EXPECT_EQ(hub().count(), steps);
}

TEST_F(InputProfilePanelTest, ChoosingTogglingAndTheStoredNamesRefresh)
{
    if (!haveProfiles())
        GTEST_SKIP() << "the free ICC profiles are needed (scripts/setup-deps)";
    QDir().mkpath(folder());
    ASSERT_TRUE(QFile::copy(m_srgb, QDir(folder()).filePath(QStringLiteral("Camera.icc"))));
    ASSERT_TRUE(QFile::copy(m_adobe, QDir(folder()).filePath(QStringLiteral("Wide.icm"))));
    InputProfileWidget& w = panel();
    listed(w, 2);
    ASSERT_EQ(w.profiles()->count(), 2);

    // No hot version: everything off, and a choice records nothing.
    EXPECT_FALSE(w.profiles()->isEnabled());
    EXPECT_FALSE(w.checkBox()->isEnabled());
    EXPECT_FALSE(w.chooseButton()->isEnabled());
    const int before = hub().count();
    w.on_cbbProfiles_currentIndexChanged(0);
    EXPECT_EQ(hub().count(), before);

    const Version v = hotVersion(QStringLiteral("choose.jpg"));
    ASSERT_TRUE(v);
    EXPECT_EQ(w.profiles()->currentIndex(), -1);
    const int steps = hub().count();
    w.profiles()->setCurrentIndex(w.profiles()->findText(QStringLiteral("Wide.icm")));
    pump();
    ASSERT_EQ(hub().count(), steps + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Set Camera Profile :Wide.icm"));
    EXPECT_EQ(option(v, "inputProfile"), QStringLiteral("Wide.icm"));
    EXPECT_TRUE(enabled(v));
    EXPECT_TRUE(w.checkBox()->isChecked());
    EXPECT_TRUE(w.checkBox()->isEnabled());

    w.checkBox()->click();
    pump();
    ASSERT_EQ(hub().count(), steps + 2);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Disable Camera Profile"));
    EXPECT_FALSE(enabled(v));
    EXPECT_EQ(option(v, "inputProfile"), QStringLiteral("Wide.icm"));
    w.checkBox()->click();
    pump();
    EXPECT_EQ(hub().undoText(), QStringLiteral("Enable Camera Profile"));
    EXPECT_TRUE(enabled(v));
    // The refresh that followed each change recorded nothing more (the
    // undo stack may fold the second toggle into the first).
    const int recorded = hub().count();
    EXPECT_LE(recorded, steps + 3);
    // Undone to the start: no profile; redone: the chosen one, on.
    for (int i = steps; i < recorded; ++i)
        hub().undo();
    pump();
    EXPECT_FALSE(enabled(v));
    EXPECT_EQ(option(v, "inputProfile"), QString());
    EXPECT_EQ(w.profiles()->currentIndex(), -1);
    for (int i = steps; i < recorded; ++i)
        hub().redo();
    pump();
    EXPECT_TRUE(enabled(v));
    EXPECT_EQ(w.profiles()->currentText(), QStringLiteral("Wide.icm"));

    // A stored name differing in letter case selects that file's entry;
    // one that is not a file of the folder, or climbs out of it, selects
    // nothing and the flag still shows.
    struct Case
    {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {{"camera.ICC", "Camera.icc"}, {"missing.icc", ""}, {"../../x.icc", ""}};
    for (const Case& c : cases) {
        Settings settings(true);
        settings.layerByID(0)->options->setString(QStringLiteral("inputProfile"), 0, QLatin1String(c.stored));
        settings.layerByID(0)->options->setBool(QStringLiteral("enableInputProfile"), 0, true);
        w.updateUi(&settings);
        EXPECT_EQ(w.profiles()->currentText(), QLatin1String(c.shown)) << c.stored;
        EXPECT_TRUE(w.checkBox()->isChecked()) << c.stored;
        EXPECT_TRUE(w.checkBox()->isEnabled()) << c.stored;
    }
    EXPECT_EQ(hub().count(), recorded);

    // Another layer current: shown but not editable.
    Settings layered(true);
    layered.layerByID(0)->options->setString(QStringLiteral("inputProfile"), 0, QStringLiteral("Camera.icc"));
    auto* region = new SettingsLayer();
    region->layerId = 1;
    layered.addLayer(region);
    layered.curLayer = 1;
    ASSERT_TRUE(layered.layerByID(1));
    w.updateUi(&layered);
    EXPECT_EQ(w.profiles()->currentText(), QStringLiteral("Camera.icc"));
    EXPECT_FALSE(w.profiles()->isEnabled());
    EXPECT_FALSE(w.checkBox()->isEnabled());
    EXPECT_FALSE(w.chooseButton()->isEnabled());

    hub().setHotness(VersionPtr());
    pump();
    EXPECT_FALSE(w.profiles()->isEnabled());
    EXPECT_EQ(w.profiles()->currentIndex(), -1);
}

} // namespace
