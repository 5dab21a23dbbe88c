// The tool forms' loader: the program's widget classes by the names the form
// files use, every other name left to the standard loader, object names and
// connections as the file declares them.
#include "FormFiles.h"

#include "ui/widgets/CColorWell.h"
#include "ui/tools/CustomWidgetFactory.h"
#include "ui/tools/SettingsWidget.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>
#include <gtest/gtest.h>

using namespace toolstest;

namespace {

QWidget* loadForm(const QString& path, QWidget* parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    CustomWidgetFactory factory;
    return factory.load(&file, parent);
}

TEST(CustomWidgetFactoryTest, FormClassesBecomeTheProgramsWidgets)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* fileClass;
        const char* madeClass; // null: nothing is made
    };
    const Case cases[] = {
        {"HistogramWidget", "HistogramWidget"},
        {"CurvesWidget", "CurvesWidget"},
        {"ButtonWidget", "ButtonWidget"},
        {"logCurvesWidget", "logCurvesWidget"},
        {"SettingsWidget", "SettingsWidget"},
        {"ColorButton", "CColorWell"},
        {"QSlider", "QSlider"},
        {"QLabel", "QLabel"},
        // Exact names only: the colour well's own name and a differently
        // cased one are unknown to the standard loader.
        {"CColorWell", nullptr},
        {"curvesWidget", nullptr},
    };
    FormText form;
    int index = 0;
    for (const Case& c : cases)
        form.children += formChild(QString::fromLatin1(c.fileClass), QStringLiteral("child%1_edit").arg(index++));
    const QString path = writeForm(dir.path(), QStringLiteral("classes.ui"), form);
    QWidget owner;
    QWidget* root = loadForm(path, &owner);
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->metaObject()->className(), "SettingsWidget");
    EXPECT_EQ(root->objectName(), QStringLiteral("TestTool"));
    EXPECT_EQ(root->parentWidget(), &owner);
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Test Tool"));
    index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileClass);
        const QString name = QStringLiteral("child%1_edit").arg(index++);
        auto* child = root->findChild<QWidget*>(name);
        if (!c.madeClass) {
            EXPECT_FALSE(child);
            continue;
        }
        ASSERT_TRUE(child);
        EXPECT_STREQ(child->metaObject()->className(), c.madeClass);
        EXPECT_EQ(child->parentWidget(), root);
    }
}

TEST(CustomWidgetFactoryTest, UnregisteredClassesLoadAsTheirDeclaredBaseAndRegistrationsTakeOver)
{
    QTemporaryDir dir;
    FormText form;
    form.children = formChild(QStringLiteral("ProbePanelWidget"), QStringLiteral("probe_custom"),
                              formProperty(QStringLiteral("toolTip"), QStringLiteral("string"), QStringLiteral("kept")))
                    + formChild(QStringLiteral("QSlider"), QStringLiteral("exposureval_slider"));
    form.custom = QStringLiteral("<customwidget><class>ProbePanelWidget</class><extends>QLabel</extends>"
                                 "</customwidget>");
    form.connections = formConnection(QStringLiteral("exposureval_slider"), QStringLiteral("valueChanged(int)"),
                                      QStringLiteral("setOption(int)"));
    const QString path = writeForm(dir.path(), QStringLiteral("probe.ui"), form);

    QWidget owner;
    ASSERT_FALSE(CustomWidgetFactory::isRegistered(QStringLiteral("ProbePanelWidget")));
    QWidget* before = loadForm(path, &owner);
    ASSERT_TRUE(before);
    auto* base = before->findChild<QWidget*>(QStringLiteral("probe_custom"));
    ASSERT_TRUE(base);
    EXPECT_STREQ(base->metaObject()->className(), "QLabel");

    // Another area registers its panel; forms loaded afterwards get it, with
    // the file's name and properties.
    QStringList madeWith;
    CustomWidgetFactory::registerClass(QStringLiteral("ProbePanelWidget"), [&](QWidget* parent) {
        madeWith << (parent ? parent->objectName() : QString());
        auto* made = new QSlider(parent);
        made->setProperty("madeByProbe", true);
        return made;
    });
    QWidget* after = loadForm(path, &owner);
    ASSERT_TRUE(after);
    auto* probe = after->findChild<QSlider*>(QStringLiteral("probe_custom"));
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->property("madeByProbe").toBool());
    EXPECT_EQ(probe->toolTip(), QStringLiteral("kept"));
    EXPECT_EQ(madeWith, QStringList{QStringLiteral("TestTool")});
    // The file's connections reach the program's root widget.
    auto* slider = after->findChild<QSlider*>(QStringLiteral("exposureval_slider"));
    ASSERT_TRUE(slider);
    EXPECT_TRUE(QObject::disconnect(slider, SIGNAL(valueChanged(int)), after, SLOT(setOption(int))));
    CustomWidgetFactory::registerClass(QStringLiteral("ProbePanelWidget"), CustomWidgetFactory::Maker());
    EXPECT_FALSE(CustomWidgetFactory::isRegistered(QStringLiteral("ProbePanelWidget")));
}

// Class and object names of every descendant, depth first in child order.
QStringList formTree(const QObject* root)
{
    QStringList out;
    for (const QObject* child : root->children()) {
        if (!child->isWidgetType())
            continue;
        out << QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(':') + child->objectName();
        for (const QString& below : formTree(child))
            out << QStringLiteral("  ") + below;
    }
    return out;
}

TEST(CustomWidgetFactoryTest, SharedLoadsMatchAFreshLoaderAlsoWhenAWidgetLoadsAFormInside)
{
    QTemporaryDir dir;
    FormText inner;
    inner.children = formChild(QStringLiteral("QLabel"), QStringLiteral("inner_label"))
                     + formChild(QStringLiteral("QSpinBox"), QStringLiteral("inner_spinbox"));
    const QString innerPath = writeForm(dir.path(), QStringLiteral("inner.ui"), inner);
    FormText outer;
    outer.children = formChild(QStringLiteral("QSlider"), QStringLiteral("exposureval_slider"))
                     + formChild(QStringLiteral("NestingProbe"), QStringLiteral("nest_custom"))
                     + formChild(QStringLiteral("QCheckBox"), QStringLiteral("sharpenon_checkbox"));
    outer.custom = QStringLiteral("<customwidget><class>NestingProbe</class><extends>QWidget</extends>"
                                  "</customwidget>");
    outer.connections = formConnection(QStringLiteral("exposureval_slider"), QStringLiteral("valueChanged(int)"),
                                       QStringLiteral("setOption(int)"));
    const QString outerPath = writeForm(dir.path(), QStringLiteral("outer.ui"), outer);

    // A registered widget that loads a form of its own while the outer form
    // is still being built by the shared loader.
    CustomWidgetFactory::registerClass(QStringLiteral("NestingProbe"), [&](QWidget* parent) {
        auto* made = new QWidget(parent);
        QFile file(innerPath);
        if (file.open(QIODevice::ReadOnly))
            CustomWidgetFactory::loadForm(&file, QFileInfo(innerPath).absoluteDir(), made);
        return made;
    });
    QWidget owner;
    QWidget* fresh = loadForm(outerPath, &owner);
    ASSERT_TRUE(fresh);
    const QStringList expected = formTree(fresh);
    ASSERT_TRUE(expected.contains(QStringLiteral("    QLabel:inner_label"))) << expected.join(QLatin1Char('\n')).toStdString();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QFile file(outerPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QWidget* shared = CustomWidgetFactory::loadForm(&file, QFileInfo(outerPath).absoluteDir(), &owner);
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->parentWidget(), &owner);
        EXPECT_EQ(formTree(shared), expected);
        auto* slider = shared->findChild<QSlider*>(QStringLiteral("exposureval_slider"));
        ASSERT_TRUE(slider);
        EXPECT_TRUE(QObject::disconnect(slider, SIGNAL(valueChanged(int)), shared, SLOT(setOption(int))));
    }
    CustomWidgetFactory::registerClass(QStringLiteral("NestingProbe"), CustomWidgetFactory::Maker());
}

} // namespace
