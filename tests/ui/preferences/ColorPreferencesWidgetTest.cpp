#include "../UiTestSupport.h"

#include "common/TestSupport.h"
#include "core/state/UserPrompt.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/preferences/ColorPreferencesWidget.h"
#include "ui/widgets/CIconButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kColorPaneColord = QStringLiteral("/usr/share/color/icc/colord/");
const QString kColorPaneGray = QStringLiteral("/usr/share/color/icc/Gray.icc");

class ColorPanePrompt : public UserPrompt
{
public:
    ColorPanePrompt() { install(this); }
    ~ColorPanePrompt() override { install(nullptr); }
    void inform(Severity, const QString& title, const QString& text) override { messages << title + ": " + text; }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

class ColorPreferencesWidgetTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        if (!QFile::exists(kColorPaneColord + QStringLiteral("AdobeRGB1998.icc")) || !QFile::exists(kColorPaneGray))
            GTEST_SKIP() << "colord-data and icc-profiles-free are not installed";
        m_system = kColorPaneColord + QStringLiteral("sRGB.icc");
        Globals::Hooks hooks;
        hooks.systemMonitorProfile = [this] { return m_system; };
        globals = nullptr;
        m_globals = std::make_unique<Globals>(hooks);
        globals = m_globals.get();
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        globals->systemHome = m_dir.path();
        globals->userHome = m_dir.path();
        QDir().mkpath(m_dir.filePath(QStringLiteral("Profiles")));
        // Refusals come as a notice dialog: record its texts.
        m_runner.onExec = [this](QDialog& dialog) {
            auto* heading = dialog.findChild<QLabel*>(QStringLiteral("lblText"));
            auto* info = dialog.findChild<QLabel*>(QStringLiteral("lblInfoText"));
            m_notices << (heading ? heading->text() : QString()) + QLatin1Char('|') + (info ? info->text() : QString());
            dialog.accept();
        };
    }
    std::unique_ptr<ColorPreferencesWidget> loaded()
    {
        auto page = std::make_unique<ColorPreferencesWidget>(nullptr);
        page->loadSettings();
        return page;
    }

    QString m_system;
    QStringList m_notices;
};

TEST_F(ColorPreferencesWidgetTest, TheSystemProfileIsReadAgainWhenSaving)
{
    globals->useSystemProfile = true;
    auto page = loaded();
    EXPECT_TRUE(page->chkSystemDefault->isChecked());
    EXPECT_EQ(page->m_profileEdit->text(), QStringLiteral("sRGB.icc"));
    EXPECT_FALSE(page->m_selectButton->isEnabled());
    EXPECT_FALSE(page->m_resetButton->isEnabled());
    m_system = kColorPaneColord + QStringLiteral("AdobeRGB1998.icc");
    page->saveSettings();
    EXPECT_TRUE(prefs().value(QStringLiteral("/Preferences/Display/useSystemProfile")).toBool());
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Display/monitorProfile")).toString(), m_system);

    // Off without a choice: the system's path is what is stored.
    page->chkSystemDefault->setChecked(false);
    EXPECT_TRUE(page->m_selectButton->isEnabled());
    page->saveSettings();
    EXPECT_FALSE(prefs().value(QStringLiteral("/Preferences/Display/useSystemProfile")).toBool());
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Display/monitorProfile")).toString(), m_system);

    // A stored profile whose file is gone shows the system's at load.
    globals->useSystemProfile = false;
    globals->monitorProfile = m_dir.filePath(QStringLiteral("gone.icc"));
    auto again = loaded();
    EXPECT_EQ(again->pendingProfile(), m_system);
    EXPECT_FALSE(again->chkSystemDefault->isChecked());
}

TEST_F(ColorPreferencesWidgetTest, ChosenProfilesAreCheckedFirst)
{
    globals->useSystemProfile = false;
    globals->monitorProfile = m_system;
    auto page = loaded();
    ColorPanePrompt prompt;
    const QString adobe = kColorPaneColord + QStringLiteral("AdobeRGB1998.icc");

    m_runner.fileAnswer = adobe;
    page->m_selectButton->click();
    EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Choose a monitor profile"));
    EXPECT_EQ(page->pendingProfile(), adobe);
    EXPECT_EQ(page->m_profileEdit->text(), QStringLiteral("AdobeRGB1998.icc"));
    m_runner.fileAnswer = kColorPaneGray;
    page->m_selectButton->click();
    EXPECT_EQ(page->pendingProfile(), adobe) << "a grey profile is refused";
    m_runner.fileAnswer = m_dir.filePath(QStringLiteral("missing.icc"));
    page->m_selectButton->click();
    EXPECT_EQ(page->pendingProfile(), m_system) << "a missing file resets";

    // Input profiles: from the shipped folder by name, from elsewhere by path.
    const QString shipped = m_dir.filePath(QStringLiteral("Profiles/Shipped.icc"));
    ASSERT_TRUE(QFile::copy(kColorPaneColord + QStringLiteral("sRGB.icc"), shipped));
    m_runner.fileAnswer = shipped;
    page->m_selectJPEGProfile->click();
    EXPECT_EQ(m_runner.fileStart, m_dir.path() + QStringLiteral("/Profiles/"));
    EXPECT_EQ(page->m_defaultJPEGProfileEdit->text(), QStringLiteral("Shipped.icc"));
    m_runner.fileAnswer = adobe;
    page->m_selectTIFFProfile->click();
    EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Choose a default TIFF profile"));
    EXPECT_EQ(page->m_defaultTIFFProfileEdit->text(), adobe);
    m_runner.fileAnswer = kColorPaneGray;
    page->m_selectTIFFProfile->click();
    EXPECT_EQ(page->m_defaultTIFFProfileEdit->text(), adobe);
    page->saveSettings();
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/General/defaultJPEGProfile")).toString(),
              QStringLiteral("Shipped.icc"));
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/General/defaultTIFFProfile")).toString(), adobe);

    m_runner.fileAnswer = m_dir.filePath(QStringLiteral("missing.icc"));
    page->m_selectJPEGProfile->click();
    EXPECT_EQ(page->m_defaultJPEGProfileEdit->text(), QStringLiteral("srgb.icm"));

    EXPECT_EQ(m_notices, (QStringList{"Not a valid monitor profile.|Zandrel 2 only supports RGB color profiles.",
                                      "Not a valid input profile.|Zandrel 2 only supports RGB color profiles."}));
    EXPECT_EQ(prompt.messages, (QStringList{"Tarvel: The selected file could not be opened.",
                                            "Tarvel: The selected file could not be opened."}));

    // A stored full path loads and saves unchanged; Reset gives "srgb.icm".
    auto again = loaded();
    EXPECT_EQ(again->m_defaultTIFFProfileEdit->text(), adobe);
    again->m_btnResetJPEG->click();
    again->saveSettings();
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/General/defaultTIFFProfile")).toString(), adobe);
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/General/defaultJPEGProfile")).toString(),
              QStringLiteral("srgb.icm"));

    globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
    auto shown = loaded();
    shown->resize(397, 432);
    shown->show();
    QApplication::processEvents();
    uitest::saveScreenshot(*shown, QStringLiteral("preferences-color"));
}

} // namespace
