// The output sharpening dialog: both controls of a row follow each other
// and the stored value, the radius slider counting tenths.
#include "../../UiTestSupport.h"

#include "ui/output/pages/OutputSharpeningDialog.h"

#include <QPushButton>
#include <QSignalSpy>

namespace {

using OutputSharpeningDialogTest = uitest::UiFixture;

TEST_F(OutputSharpeningDialogTest, StartsFromTheDefaultMask)
{
    OutputSharpeningDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Output Sharpening"));
    EXPECT_EQ(dialog.amount, 100);
    EXPECT_FLOAT_EQ(dialog.radius, 0.8f);
    EXPECT_EQ(dialog.threshold, 0);
    EXPECT_FALSE(dialog.enabled);
    EXPECT_EQ(dialog.m_amountSlider->value(), 100);
    EXPECT_EQ(dialog.m_radiusSlider->value(), 8);
    EXPECT_DOUBLE_EQ(dialog.m_radiusSpin->value(), 0.8);
    EXPECT_FALSE(dialog.m_enableCheck->isChecked());
    dialog.show();
    uitest::saveScreenshot(dialog, QStringLiteral("output-sharpening-dialog"));
}

// Each control stores its value and sets the other control of its row.
TEST_F(OutputSharpeningDialogTest, TheControlsOfARowFollowEachOther)
{
    OutputSharpeningDialog dialog(nullptr);
    dialog.m_amountSlider->setValue(250);
    EXPECT_EQ(dialog.amount, 250);
    EXPECT_EQ(dialog.m_amountSpin->value(), 250);
    dialog.m_amountSpin->setValue(40);
    EXPECT_EQ(dialog.amount, 40);
    EXPECT_EQ(dialog.m_amountSlider->value(), 40);
    dialog.m_thresholdSpin->setValue(77);
    EXPECT_EQ(dialog.threshold, 77);
    EXPECT_EQ(dialog.m_thresholdSlider->value(), 77);
    dialog.m_thresholdSlider->setValue(3);
    EXPECT_EQ(dialog.threshold, 3);
    EXPECT_EQ(dialog.m_thresholdSpin->value(), 3);

    const struct
    {
        bool slider;
        double set;
        float radius;
        int sliderShows;
        double spinShows;
    } radii[] = {
        {true, 25, 2.5f, 25, 2.5},
        {false, 5.0, 5.0f, 30, 5.0},
        {false, 0.0, 0.0f, 1, 0.0},
        {false, 0.7, 0.7f, 7, 0.7},
        {true, 1, 0.1f, 1, 0.1},
    };
    for (const auto& r : radii) {
        if (r.slider)
            dialog.m_radiusSlider->setValue(int(r.set));
        else
            dialog.m_radiusSpin->setValue(r.set);
        EXPECT_FLOAT_EQ(dialog.radius, r.radius) << r.set;
        EXPECT_EQ(dialog.m_radiusSlider->value(), r.sliderShows) << r.set;
        EXPECT_DOUBLE_EQ(dialog.m_radiusSpin->value(), r.spinShows) << r.set;
    }
}

// The setters show their value without a notice; values changed and then
// cancelled stay for the owner to put back.
TEST_F(OutputSharpeningDialogTest, SettersAreSilentAndCancelKeepsTheChanges)
{
    OutputSharpeningDialog dialog(nullptr);
    QSignalSpy toggles(dialog.m_enableCheck, &QCheckBox::toggled);
    QSignalSpy amounts(dialog.m_amountSpin, QOverload<int>::of(&QSpinBox::valueChanged));
    dialog.setEnabled(true);
    dialog.setAmount(300);
    dialog.setRadius(1.2f);
    dialog.setThreshold(9);
    EXPECT_TRUE(dialog.m_enableCheck->isChecked());
    EXPECT_TRUE(dialog.enabled);
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(toggles.count(), 0);
    EXPECT_EQ(amounts.count(), 0);
    EXPECT_EQ(dialog.m_amountSlider->value(), 300);
    EXPECT_EQ(dialog.m_radiusSlider->value(), 12);
    EXPECT_EQ(dialog.m_thresholdSpin->value(), 9);

    m_runner.onExec = [](QDialog& shown) {
        auto& sharpening = static_cast<OutputSharpeningDialog&>(shown);
        sharpening.m_enableCheck->click();
        sharpening.m_amountSlider->setValue(50);
        sharpening.buttonBox->button(QDialogButtonBox::Cancel)->click();
    };
    EXPECT_EQ(ModalRunner::current().exec(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.enabled);
    EXPECT_EQ(dialog.amount, 50);
}

} // namespace
