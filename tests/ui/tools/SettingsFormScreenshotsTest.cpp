// Generated tool forms filled from real versions, in the program's style,
// saved for a person to look at: the basic controls on a JPEG and on a raw
// version, the same form on an adjustment layer, and the lens form with a
// chosen uncalibrated lens.
#include "FormFiles.h"
#include "SettingsFormSupport.h"
#include "ToolsFixture.h"
#include "UiTestSupport.h"

#include "DngTestWriter.h"
#include "common/TestSupport.h"

#include "lens/LensDB.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/tools/SettingsForm.h"
#include "ui/tools/SettingsWindow.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace toolstest;

namespace {

QString gridItem(int row, int column, const QString& widget)
{
    return QStringLiteral("<item row=\"%1\" column=\"%2\">%3</item>").arg(row).arg(column).arg(widget);
}

QString labelled(const char* className, const char* name, const char* text, const QString& properties = QString())
{
    return formChild(QString::fromLatin1(className), QString::fromLatin1(name),
                     formProperty(QStringLiteral("text"), QStringLiteral("string"), QString::fromLatin1(text)) + properties);
}

QString range(int minimum, int maximum)
{
    return formProperty(QStringLiteral("minimum"), QStringLiteral("number"), QString::number(minimum))
           + formProperty(QStringLiteral("maximum"), QStringLiteral("number"), QString::number(maximum))
           + formProperty(QStringLiteral("orientation"), QStringLiteral("enum"), QStringLiteral("Qt::Horizontal"));
}

FormText basicForm()
{
    struct Row
    {
        const char* option;
        const char* label;
        int minimum;
        int maximum;
    };
    const Row rows[] = {{"kelvin", "Temperature", 2000, 12000},
                        {"tint", "Tint", -100, 100},
                        {"exposureval", "Exposure", -400, 400},
                        {"cont", "Contrast", -100, 100},
                        {"sat", "Saturation", -100, 100},
                        {"rn_limit", "RAW Noise", 0, 100}};
    QString grid;
    int row = 0;
    QString whiteItems;
    for (const char* preset : {"Auto", "Daylight", "Cloudy", "Tungsten", "Fluorescent", "Flash", "Last", "Custom",
                               "As Shot"})
        whiteItems += QStringLiteral("<item><property name=\"text\"><string>%1</string></property></item>")
                          .arg(QString::fromLatin1(preset));
    grid += gridItem(row, 0, labelled("QLabel", "whitetype_label", "White Balance"));
    grid += gridItem(row++, 1, formChild(QStringLiteral("QComboBox"), QStringLiteral("whitetype_combo"), whiteItems));
    for (const Row& r : rows) {
        const QString option = QString::fromLatin1(r.option);
        grid += gridItem(row, 0, labelled("QLabel", (option + QStringLiteral("_label")).toLatin1().constData(), r.label));
        grid += gridItem(row, 1, formChild(QStringLiteral("QSlider"), option + QStringLiteral("_slider"),
                                           range(r.minimum, r.maximum)));
        grid += gridItem(row++, 2, formChild(QStringLiteral("QLineEdit"), option + QStringLiteral("_edit"),
                                             formProperty(QStringLiteral("maximumSize"), QStringLiteral("size"),
                                                          QStringLiteral("<width>60</width><height>24</height>"))));
    }
    grid += gridItem(row++, 1, labelled("QCheckBox", "curveson_check", "Apply Curves"));
    FormText form;
    form.rootName = QStringLiteral("BasicTools");
    form.title = QStringLiteral("Basic Tools");
    form.children = QStringLiteral("<layout class=\"QGridLayout\" name=\"grid\">%1</layout>").arg(grid);
    return form;
}

FormText lensForm()
{
    QString grid;
    grid += gridItem(0, 0, labelled("QLabel", "make_text", "Maker"));
    grid += gridItem(0, 1, formChild(QStringLiteral("QComboBox"), QStringLiteral("profilemake_combo")));
    grid += gridItem(1, 0, labelled("QLabel", "model_text", "Model"));
    grid += gridItem(1, 1, formChild(QStringLiteral("QComboBox"), QStringLiteral("profilemodel_combo")));
    grid += gridItem(2, 0, labelled("QLabel", "lens_text", "Lens"));
    grid += gridItem(2, 1, formChild(QStringLiteral("QComboBox"), QStringLiteral("profilelens_combo")));
    grid += gridItem(3, 0, labelled("QLabel", "warpfocal_label", "Focal Length"));
    grid += gridItem(3, 1, formChild(QStringLiteral("QLineEdit"), QStringLiteral("warpfocal_edit")));
    const char* const names[] = {"warpa", "warpb", "warpc"};
    for (int i = 0; i < 3; ++i) {
        const QString option = QString::fromLatin1(names[i]);
        grid += gridItem(4 + i, 0, labelled("QLabel", (option + QStringLiteral("_label")).toLatin1().constData(), names[i]));
        grid += gridItem(4 + i, 1, formChild(QStringLiteral("QDoubleSpinBox"), option + QStringLiteral("_edit"),
                                             formProperty(QStringLiteral("decimals"), QStringLiteral("number"), QStringLiteral("4"))
                                                 + formProperty(QStringLiteral("minimum"), QStringLiteral("double"), QStringLiteral("-1"))));
    }
    grid += gridItem(7, 1, labelled("QLabel", "uncalibrated", "This lens profile is not calibrated"));
    grid += gridItem(8, 1, labelled("QPushButton", "reload_pushbutton", "Reload from EXIF"));
    FormText form;
    form.rootName = QStringLiteral("LensCorrection_bis");
    form.title = QStringLiteral("Lens Correction");
    form.children = QStringLiteral("<layout class=\"QGridLayout\" name=\"grid\">%1</layout>").arg(grid);
    return form;
}

class SettingsFormScreenshotsTest : public ToolsFixture
{
protected:
    // The forms docked in a tools panel as the program shows them.
    void shoot(const QString& name)
    {
        pump();
        QApplication::processEvents();
        uitest::saveScreenshot(*m_window, name);
    }
    void build()
    {
        m_window = std::make_unique<SettingsWindow>();
        auto* panel = new QWidget(m_window.get());
        globals->style->applyTo(panel);
        auto* column = new QVBoxLayout(panel);
        const QString basic = writeForm(m_dir.path(), QStringLiteral("basic.ui"), basicForm());
        const QString lens = writeForm(m_dir.path(), QStringLiteral("lens.ui"), lensForm());
        column->addWidget(new SettingsForm(basic, panel));
        column->addWidget(new SettingsForm(lens, panel));
        column->addStretch();
        m_window->setWidget(panel);
        m_window->resize(340, 620);
        m_window->show();
    }
    void TearDown() override
    {
        m_window.reset();
        globals->lensDB = nullptr;
        ToolsFixture::TearDown();
    }

    std::unique_ptr<SettingsWindow> m_window;
};

TEST_F(SettingsFormScreenshotsTest, FilledFormsOnJpegRawAndLayer)
{
    globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
    LensDB lenses;
    BString folder = testsupport::fixture(QStringLiteral("lens")) + QLatin1Char('/');
    ASSERT_EQ(lenses.LoadLensProfiles(folder), 0);
    globals->lensDB = &lenses;

    const Version jpeg = hotVersion(QStringLiteral("scene.jpg"));
    ASSERT_TRUE(jpeg);
    changeOption(jpeg, QStringLiteral("exposureval"), 0.75);
    changeOption(jpeg, QStringLiteral("cont"), 25);
    changeOption(jpeg, QStringLiteral("profilemake"), QStringLiteral("Alpha SLR"));
    changeOption(jpeg, QStringLiteral("profilemodel"), QStringLiteral("Mark: II"));
    changeOption(jpeg, QStringLiteral("profilelens"), QStringLiteral("Uncalibrated 50mm"));
    changeOption(jpeg, QStringLiteral("warpfocal"), 50.0);
    build();
    shoot(QStringLiteral("settings-form-jpeg"));

    dngtest::DngOptions dng = dngtest::srgbCameraOptions(64, 48);
    const Version raw = catalogued(QStringLiteral("camera.dng"), dngtest::dngBytes(dng));
    ASSERT_TRUE(raw);
    ready(raw);
    changeOption(raw, QStringLiteral("sat"), -30);
    changeOption(raw, QStringLiteral("curveson"), true);
    hub().setHotness(raw);
    shoot(QStringLiteral("settings-form-raw"));

    addLayer(raw, 2);
    changeOption(raw, QStringLiteral("exposureval"), -0.5);
    shoot(QStringLiteral("settings-form-layer2"));
}

} // namespace
