#include "CurvesForm.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "options/Array2D.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace toolstest {

CurvesForm::CurvesForm(bool edit)
{
    auto* column = new QVBoxLayout(&form);
    curves = new CurvesWidget(&form, "curvesWidget");
    curves->setEdit(edit);
    curves->setFixedSize(300, 300);
    column->addWidget(curves);
    mode = new QComboBox(&form);
    mode->setObjectName(QStringLiteral("mode_combobox"));
    mode->addItems({QStringLiteral("Master"), QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
    type = new QComboBox(&form);
    type->setObjectName(QStringLiteral("histogramType_combo"));
    type->addItems({QStringLiteral("After"), QStringLiteral("Before")});
    in = new QSpinBox(&form);
    in->setObjectName(QStringLiteral("in_edit"));
    in->setRange(0, 300);
    out = new QSpinBox(&form);
    out->setObjectName(QStringLiteral("out_edit"));
    out->setRange(0, 300);
    remove = new QPushButton(QStringLiteral("Delete"), &form);
    remove->setObjectName(QStringLiteral("delete_button"));
    buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addWidget(mode);
    buttons->addWidget(type);
    buttons->addWidget(in);
    buttons->addWidget(out);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    QObject::connect(mode, SIGNAL(currentIndexChanged(int)), curves, SLOT(modeChanged(int)));
    QObject::connect(type, SIGNAL(currentIndexChanged(int)), curves, SLOT(changeHistogramType(int)));
    QObject::connect(in, SIGNAL(valueChanged(int)), curves, SLOT(inValChanged()));
    QObject::connect(out, SIGNAL(valueChanged(int)), curves, SLOT(outValChanged()));
    QObject::connect(remove, SIGNAL(clicked()), curves, SLOT(buttonDeletePoint()));
}

namespace {

void curvesMouse(CurvesWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

void curvesPress(CurvesWidget* widget, QPoint at)
{
    curvesMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
}

void curvesMove(CurvesWidget* widget, QPoint to)
{
    curvesMouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
}

void curvesRelease(CurvesWidget* widget, QPoint at)
{
    curvesMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

CurvesWidget::Curves curvesOf(const Version& version)
{
    CurvesWidget::Curves curves;
    const Settings& settings = version->settingsAsset()->settings;
    const SettingsLayer* layer = settings.layerByID(settings.curLayer);
    const OptionList defaults(true);
    curves.read(layer && layer->options ? *layer->options : defaults);
    return curves;
}

void setCurves(const Version& version, const QMap<int, CurveChannel>& channels)
{
    CurvesWidget::Curves c = curvesOf(version);
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        const int ch = it.key();
        const CurveChannel& given = it.value();
        c.n[ch] = given.points.size();
        for (int k = 0; k < given.points.size(); ++k) {
            c.x[ch][k] = given.points[k].first;
            c.y[ch][k] = given.points[k].second;
        }
        c.ilo[ch] = given.ilo;
        c.ihi[ch] = given.ihi;
        c.olo[ch] = given.olo;
        c.ohi[ch] = given.ohi;
        c.gamma[ch] = float(given.gamma);
    }
    auto* list = new OptionList(true);
    const auto ints = [&](const char* name, int cols, auto cell) {
        int2Array array(CurvesWidget::kChannels, cols);
        for (int ch = 0; ch < CurvesWidget::kChannels; ++ch)
            for (int s = 0; s < cols; ++s)
                array.set(s, ch, quint16(cell(ch, s)));
        list->setVariant(QString::fromLatin1(name), 0, QVariant::fromValue(array));
    };
    ints("curves_m_cx", CurvesWidget::kMaxPoints, [&](int ch, int s) { return c.x[ch][s]; });
    ints("curves_m_cy", CurvesWidget::kMaxPoints, [&](int ch, int s) { return c.y[ch][s]; });
    ints("curves_m_cn", 1, [&](int ch, int) { return c.n[ch]; });
    ints("curves_m_ilo", 1, [&](int ch, int) { return c.ilo[ch]; });
    ints("curves_m_ihi", 1, [&](int ch, int) { return c.ihi[ch]; });
    ints("curves_m_olo", 1, [&](int ch, int) { return c.olo[ch]; });
    ints("curves_m_ohi", 1, [&](int ch, int) { return c.ohi[ch]; });
    float2Array gammas(CurvesWidget::kChannels, 1);
    for (int ch = 0; ch < CurvesWidget::kChannels; ++ch)
        gammas.set(0, ch, c.gamma[ch]);
    list->setVariant(QStringLiteral("curves_m_imid"), 0, QVariant::fromValue(gammas));
    list->setBool(QStringLiteral("curveson"), 0, true);
    auto* settings = new Settings(false);
    QMap<int, SettingsRegion*> noRegions;
    auto* layer = new SettingsLayer(list, noRegions);
    const Settings& current = version->settingsAsset()->settings;
    const SettingsLayer* currentLayer = current.layerByID(current.curLayer);
    layer->layerId = currentLayer ? currentLayer->layerId : 0;
    layer->layerPos = currentLayer ? currentLayer->layerPos : 0;
    settings->addLayer(layer, -1);
    QList<DbID> versions{version->id()};
    Commander::instance()->push(new SettingsChangedCmd(versions, settings, QStringLiteral("Test Curves"), QStringList()));
    version->settingsAsset()->closeCurrentHistory();
    Commander::instance()->clear();
}

} // namespace toolstest
