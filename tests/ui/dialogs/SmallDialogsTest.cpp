#include "../UiTestSupport.h"

#include "library/output/Rename.h"
#include "ui/dialogs/PerfectlyClearConfigDialog.h"
#include "ui/dialogs/SmallDialogs.h"

#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

using uitest::UiFixture;

class SmallDialogsTest : public UiFixture
{
protected:
    void TearDown() override
    {
        globals->renamer = nullptr;
        UiFixture::TearDown();
    }
};

TEST_F(SmallDialogsTest, TheApplicationChooserResetsAndPicksOnPress)
{
    ExternalAppDialog dialog;
    EXPECT_EQ(dialog.m_appLabel->text(), QString());
    EXPECT_EQ(dialog.m_argsEdit->text(), QStringLiteral("%1"));

    prefs().setValue("/ExternalAppFolder", QStringLiteral("/usr/bin"));
    m_runner.fileAnswer = QStringLiteral("/usr/bin/viewer");
    QTest::mousePress(dialog.m_pickButton, Qt::LeftButton);
    EXPECT_EQ(dialog.m_appLabel->text(), QStringLiteral("/usr/bin/viewer")) << "acts on press";
    EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Please choose an External Applicataion to use."));
    EXPECT_EQ(m_runner.fileStart, QStringLiteral("/usr/bin"));
    EXPECT_EQ(m_runner.fileFilter, QStringLiteral("*"));
    QTest::mouseRelease(dialog.m_pickButton, Qt::LeftButton);

    m_runner.fileAnswer.clear();
    dialog.m_pickButton->pressed();
    EXPECT_EQ(dialog.m_appLabel->text(), QStringLiteral("/usr/bin/viewer")) << "cancel keeps it";

    dialog.m_argsEdit->setText(QStringLiteral("-f %1 -q"));
    dialog.m_defaultButton->pressed();
    EXPECT_EQ(dialog.m_argsEdit->text(), QStringLiteral("%1"));
    EXPECT_EQ(dialog.m_appLabel->text(), QStringLiteral("/usr/bin/viewer"));
    dialog.m_argsEdit->setText(QStringLiteral("-f %1"));
    dialog.m_clearButton->pressed();
    EXPECT_EQ(dialog.m_appLabel->text(), QString());
    EXPECT_EQ(dialog.m_argsEdit->text(), QStringLiteral("%1"));
    EXPECT_EQ(prefs().value("/ExternalAppFolder"), QVariant(QStringLiteral("/usr/bin"))) << "read only";
}

TEST_F(SmallDialogsTest, TheCaptionEditorReturnsItsText)
{
    CaptionEditDialog dialog;
    dialog.m_edit->setPlainText(QStringLiteral("Summer\n2024"));
    m_runner.onExec = [](QDialog& d) { static_cast<CaptionEditDialog&>(d).m_okButton->click(); };
    EXPECT_EQ(m_runner.exec(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.m_edit->toPlainText(), QStringLiteral("Summer\n2024"));
    m_runner.onExec = [](QDialog& d) { static_cast<CaptionEditDialog&>(d).m_cancelButton->click(); };
    EXPECT_EQ(m_runner.exec(dialog), QDialog::Rejected);
    EXPECT_TRUE(dialog.m_okButton->isDefault());
}

TEST_F(SmallDialogsTest, TheJobPromptOffersCountedJobsAndChangesNoCounter)
{
    {
        JobNamePrompt noRenamer(nullptr, "jobname", false);
        EXPECT_EQ(noRenamer.m_JobNameCombo->count(), 0);
        EXPECT_EQ(noRenamer.objectName(), QStringLiteral("jobname"));
    }
    Rename renamer(m_dir.filePath(QStringLiteral("sequences.txt")));
    globals->renamer = &renamer;
    renamer.counters = {{QStringLiteral("seq"), 4}, {QStringLiteral("queue:Web"), 2}};
    {
        JobNamePrompt prompt(nullptr, "jobname", false);
        EXPECT_EQ(prompt.m_JobNameCombo->count(), 0);
        prompt.m_JobNameCombo->setEditText(QStringLiteral("jobname"));
        EXPECT_EQ(prompt.m_JobNameCombo->currentText(), QStringLiteral("jobname"));
    }
    renamer.counters.insert(QStringLiteral("job:Wedding"), 12);
    renamer.counters.insert(QStringLiteral("job:client:Smith"), 3);
    renamer.counters.insert(QStringLiteral("Job:Capital"), 1);
    const QHash<QString, int> before = renamer.counters;
    JobNamePrompt prompt(nullptr, "jobname", false);
    QStringList offered;
    for (int i = 0; i < prompt.m_JobNameCombo->count(); ++i)
        offered.append(prompt.m_JobNameCombo->itemText(i));
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"Wedding", "client:Smith"}));
    EXPECT_EQ(prompt.m_JobNameCombo->currentText(), QString()) << "no item chosen";
    EXPECT_EQ(renamer.counters, before);
    EXPECT_TRUE(renamer.sessionStart(false, false)) << "the session was closed again";
    renamer.sessionEnd();
    EXPECT_TRUE(prompt.m_JobNameCombo->isEditable());
    EXPECT_EQ(prompt.m_JobNameCombo->insertPolicy(), QComboBox::InsertAtTop);
}

class PerfectlyClearTest : public SmallDialogsTest
{
protected:
    QVariant stored(const char* key) { return prefs().value(QStringLiteral("/Dialogs/PerfectlyClearConfig/") + QLatin1String(key)); }
    void pressOk(PerfectlyClearConfigDialog& dialog)
    {
        dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    }
};

TEST_F(PerfectlyClearTest, DefaultsWithoutStoredValues)
{
    PerfectlyClearConfigDialog dialog;
    EXPECT_FALSE(dialog.tint_checkbox->isChecked());
    EXPECT_EQ(dialog.tint_comboBox->currentText(), QStringLiteral("Tint Min"));
    EXPECT_EQ(dialog.tintscale_doubleSpinBox->value(), 1.0);
    EXPECT_TRUE(dialog.vibrancy_checkBox->isChecked());
    EXPECT_EQ(dialog.vibrancy_spinBox->value(), 5);
    EXPECT_TRUE(dialog.autostr_checkBox->isChecked());
    EXPECT_EQ(dialog.strength_combo->currentText(), QStringLiteral("B"));
    EXPECT_EQ(dialog.autostrceil_spinBox->value(), 65);
    EXPECT_TRUE(dialog.contrast_checkBox->isChecked());
    EXPECT_EQ(dialog.contrast_doubleSpinBox->value(), 0.95);
    EXPECT_FALSE(dialog.sharpen_checkBox->isChecked());
    EXPECT_EQ(dialog.sharpenscale_doubleSpinBox->value(), 1.0);
    EXPECT_EQ(dialog.blackenhance_spinBox->value(), 12);
    EXPECT_EQ(dialog.variables.tintType, 3) << "the parameters' own default until OK";
}

TEST_F(PerfectlyClearTest, OkStoresNarrowedValuesAndCancelAfterResetStoresNothing)
{
    {
        PerfectlyClearConfigDialog dialog;
        dialog.buttonBox->button(QDialogButtonBox::Reset)->click();
        EXPECT_EQ(dialog.tint_comboBox->currentIndex(), 0);
        dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(prefs().childGroups().contains(QStringLiteral("Dialogs")));
        EXPECT_EQ(dialog.variables.tintType, 3);
    }
    PerfectlyClearConfigDialog dialog;
    dialog.buttonBox->button(QDialogButtonBox::Reset)->click();
    dialog.sharpenscale_doubleSpinBox->setValue(0.3);
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stored("tinttype"), QVariant(0));
    EXPECT_EQ(dialog.variables.tintType, 0);
    EXPECT_EQ(stored("contrastdeg").toDouble(), 0.949999988079071);
    EXPECT_EQ(dialog.variables.contrastDegree, 0.95f);
    EXPECT_EQ(stored("aggressiveness"), QVariant(1));
    EXPECT_EQ(dialog.variables.sharpenScale, 0.5f) << "the Sharpen Scale box sets nothing";
    EXPECT_FALSE(prefs().contains("/Dialogs/PerfectlyClearConfig/sharpenscale"));
    EXPECT_EQ(dialog.variables.skinToneScale, 0.75f);
    const QStringList keys = [this] {
        prefs().beginGroup(QStringLiteral("/Dialogs/PerfectlyClearConfig"));
        QStringList k = prefs().childKeys();
        prefs().endGroup();
        k.sort();
        return k;
    }();
    EXPECT_EQ(keys, (QStringList{"aggressiveness", "autostr", "autostrceil", "blackenhance", "contrast", "contrastdeg",
                                 "sharpen", "tinton", "tintscale", "tinttype", "vibrancy", "vibrancyval"}));
}

TEST_F(PerfectlyClearTest, StoredValuesOutsideTheRangesShowAndStoreClamped)
{
    const struct {
        const char* key;
        QVariant value;
        QVariant clamped;
    } cases[] = {
        {"vibrancyval", 80, 49},     {"vibrancyval", -3, 0},    {"autostrceil", 10, 50},
        {"autostrceil", 400, 150},   {"blackenhance", 99, 25},  {"tintscale", 3.5, 1.0},
        {"contrastdeg", -1.0, 0.0},
    };
    for (const auto& c : cases) {
        prefs().setValue(QStringLiteral("/Dialogs/PerfectlyClearConfig/") + QLatin1String(c.key), c.value);
        PerfectlyClearConfigDialog dialog;
        pressOk(dialog);
        EXPECT_EQ(stored(c.key).toDouble(), c.clamped.toDouble()) << c.key << " " << c.value.toDouble();
    }
}

// A picture for people to look at, written only by scripts/screenshots.
using SmallDialogsScreenshots = SmallDialogsTest;

TEST_F(SmallDialogsScreenshots, OfFourDialogs)
{
    ExternalAppDialog app;
    app.m_appLabel->setText(QStringLiteral("/usr/bin/viewer"));
    app.show();
    uitest::saveScreenshot(app, QStringLiteral("dialog-external-app"));
    CaptionEditDialog caption;
    caption.m_edit->setPlainText(QStringLiteral("Summer holidays"));
    caption.show();
    uitest::saveScreenshot(caption, QStringLiteral("dialog-caption"));
    Rename renamer;
    renamer.counters.insert(QStringLiteral("job:Wedding"), 3);
    globals->renamer = &renamer;
    JobNamePrompt job(nullptr, "jobname", false);
    job.m_JobNameCombo->setEditText(QStringLiteral("jobname"));
    job.show();
    uitest::saveScreenshot(job, QStringLiteral("dialog-job-name"));
    PerfectlyClearConfigDialog pc;
    pc.show();
    uitest::saveScreenshot(pc, QStringLiteral("dialog-correction"));
}

} // namespace
