#include "ui/tools/CurvesWidget.h"

#include "color/CGammaLut.h"
#include "commands/selection/Commander.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/state/Globals.h"
#include "filters/base/HistogramAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/Array2D.h"
#include "options/OptionList.h"
#include "pipe/engine/Darodere.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/widgets/CIconButton.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/tools/ImageCursorMode.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCurvesMargin = 10;
// A press this close to a point (in curve units, 20/256 of the range in
// all) picks the point instead of adding one.
constexpr int kCurvesHitRange = 5120;
// The point tools' cursor modes of the image tool bar.
constexpr int kWhitePointMode = 100;
constexpr int kGreyPointMode = 101;
constexpr int kBlackPointMode = 102;
constexpr int kCurvesRequestorPriority = 200000;
const char* const kHistogramTypeKey = "/LastRun/Tools/Color/Curves/HistogramType";

int2Array curvesIntArray(const OptionList& options, const char* name)
{
    return options.getVariant(QString::fromLatin1(name)).value<int2Array>();
}

} // namespace

void CurvesWidget::Curves::read(const OptionList& options)
{
    const int2Array cx = curvesIntArray(options, "curves_m_cx");
    const int2Array cy = curvesIntArray(options, "curves_m_cy");
    const int2Array cn = curvesIntArray(options, "curves_m_cn");
    const int2Array lo = curvesIntArray(options, "curves_m_ilo");
    const int2Array hi = curvesIntArray(options, "curves_m_ihi");
    const int2Array outLo = curvesIntArray(options, "curves_m_olo");
    const int2Array outHi = curvesIntArray(options, "curves_m_ohi");
    const float2Array mid = options.getVariant(QStringLiteral("curves_m_imid")).value<float2Array>();
    for (int ch = 0; ch < kChannels; ++ch) {
        // A stored count outside 2..20 would index past the point arrays.
        n[ch] = std::clamp(int(cn.get(0, ch)), 2, kMaxPoints);
        for (int s = 0; s < kMaxPoints; ++s) {
            x[ch][s] = cx.get(s, ch);
            y[ch][s] = cy.get(s, ch);
        }
        ilo[ch] = lo.get(0, ch);
        ihi[ch] = hi.get(0, ch);
        olo[ch] = outLo.get(0, ch);
        ohi[ch] = outHi.get(0, ch);
        gamma[ch] = float(mid.get(0, ch));
    }
}

CurvesWidget::CurvesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      m_background(kLayerSize, kLayerSize, QImage::Format_ARGB32),
      m_curveLayer(kLayerSize, kLayerSize, QImage::Format_ARGB32)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_background.fill(Qt::transparent);
    m_curveLayer.fill(Qt::transparent);
    const ImagePipeline* pipeline = Pipe::instance()->pipeline();
    const int step = pipeline->step(QStringLiteral("Curves"));
    m_curvesStep = step < 0 ? pipeline->count() : step;
    Commander* hub = Commander::instance();
    connect(hub, &Commander::hotnessChanged, this, &CurvesWidget::hotnessChanged);
    connect(hub, &Commander::hotnessChangedAWhileAgo, this, &CurvesWidget::hotnessChangedAWhileAgo);
    setBasePriority(kCurvesRequestorPriority);
}

CurvesWidget::~CurvesWidget()
{
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
        if (m_histogram)
            removeAsset(BaseAssetPtr(m_histogram.get()));
    }
}

QSize CurvesWidget::sizeHint() const
{
    return m_type == linear || m_edit ? QSize(224, 224) : QSize(92, 92);
}

QSize CurvesWidget::minimumSizeHint() const
{
    return QSize(100, 100);
}

QSize CurvesWidget::maximumSizeHint() const
{
    return QSize(300, 300);
}

bool CurvesWidget::optionsAboutToChange(OptionChangeList&, bool)
{
    return true;
}

bool CurvesWidget::optionEnable(OptionChangeList&, bool)
{
    return true;
}

template <typename T>
T* CurvesWidget::formChild(const char* name) const
{
    QWidget* form = parentWidget();
    return form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

bool CurvesWidget::readCurrent(Curves& curves)
{
    if (!m_version)
        return false;
    AutoUser user;
    if (m_version->waitBlock(user) != 0)
        return false;
    const AssetPtr<SettingsAsset> settingsAsset = m_version->settingsAsset();
    if (!settingsAsset || settingsAsset->waitBlock(user) != 0)
        return false;
    SettingsDataLocker locked(settingsAsset.get());
    const Settings& settings = settingsAsset->settings;
    const SettingsLayer* layer = settings.layerByID(settings.curLayer);
    if (!layer || !layer->options)
        return false;
    curves.read(*layer->options);
    return true;
}

void CurvesWidget::commit(const Curves& curves, unsigned what, const QString& text)
{
    if (!m_version)
        return;
    const AssetPtr<SettingsAsset> settingsAsset = m_version->settingsAsset();
    int layerId = 0;
    int layerPos = 0;
    {
        SettingsDataLocker locked(settingsAsset.get());
        const Settings& settings = settingsAsset->settings;
        const SettingsLayer* layer = settings.layerByID(settings.curLayer);
        if (!layer)
            return;
        layerId = layer->layerId;
        layerPos = layer->layerPos;
    }

    auto* list = new OptionList(true);
    const auto storeInts = [&](const char* name, int rows, int cols, auto cell) {
        int2Array array(rows, cols);
        for (int ch = 0; ch < rows; ++ch)
            for (int s = 0; s < cols; ++s)
                array.set(s, ch, quint16(cell(ch, s)));
        list->setVariant(QString::fromLatin1(name), 0, QVariant::fromValue(array));
    };
    if (what & CommitPoints) {
        storeInts("curves_m_cx", kChannels, kMaxPoints, [&](int ch, int s) { return curves.x[ch][s]; });
        storeInts("curves_m_cy", kChannels, kMaxPoints, [&](int ch, int s) { return curves.y[ch][s]; });
    }
    if (what & CommitIlo)
        storeInts("curves_m_ilo", kChannels, 1, [&](int ch, int) { return curves.ilo[ch]; });
    if (what & CommitIhi)
        storeInts("curves_m_ihi", kChannels, 1, [&](int ch, int) { return curves.ihi[ch]; });
    if (what & CommitGamma) {
        float2Array array(kChannels, 1);
        for (int ch = 0; ch < kChannels; ++ch)
            array.set(0, ch, double(curves.gamma[ch]));
        list->setVariant(QStringLiteral("curves_m_imid"), 0, QVariant::fromValue(array));
    }
    if (what & CommitOlo)
        storeInts("curves_m_olo", kChannels, 1, [&](int ch, int) { return curves.olo[ch]; });
    if (what & CommitOhi)
        storeInts("curves_m_ohi", kChannels, 1, [&](int ch, int) { return curves.ohi[ch]; });
    if (what & CommitCount)
        storeInts("curves_m_cn", kChannels, 1, [&](int ch, int) { return curves.n[ch]; });
    if (what & CommitCurvesOn)
        list->setBool(QStringLiteral("curveson"), 0, true);
    if (what & CommitEdited) {
        list->setBool(QStringLiteral("optionchanged"), 0, true);
        list->setBool(QStringLiteral("hasSettings"), 0, true);
    }

    auto* settings = new Settings(false);
    QMap<int, SettingsRegion*> noRegions;
    auto* layer = new SettingsLayer(list, noRegions);
    layer->layerId = layerId;
    layer->layerPos = layerPos;
    settings->addLayer(layer, -1);
    QList<DbID> versions{m_version->id()};
    Commander::instance()->push(new SettingsChangedCmd(versions, settings, text, QStringList()));
}

void CurvesWidget::rawPosition(const QPoint& pos, int& u, int& v) const
{
    const double graphWidth = width() - 2 * kCurvesMargin;
    const double graphHeight = height() - 2 * kCurvesMargin;
    u = int((pos.x() - kCurvesMargin) * 65536.0 / graphWidth);
    v = int((height() - kCurvesMargin - pos.y()) * 65536.0 / graphHeight);
}

int CurvesWidget::throughLevels(int raw, int low, int high)
{
    if (raw < low)
        return 0;
    if (raw > high)
        return 65535;
    if (high == low)
        return 0;
    return std::min(65535, int(float(raw - low) / float(high - low) * 65536.0f));
}

void CurvesWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_version || !m_edit)
        return;
    Curves c;
    if (!readCurrent(c))
        return;
    const int ch = m_channel;
    const int x = event->pos().x();
    const int y = event->pos().y();
    const int w = width();
    const int h = height();
    if (x >= 11 && x < w - kCurvesMargin && y >= 11 && y < h - kCurvesMargin) {
        qDebug("CurvesWidget::mousePressEvent() - (%d, %d) graph (%d, %d)", x, y, x - kCurvesMargin,
               h - kCurvesMargin - y);
        int u = 0;
        int v = 0;
        rawPosition(event->pos(), u, v);
        const int in = throughLevels(u, c.ilo[ch], c.ihi[ch]);
        const int out = throughLevels(v, c.olo[ch], c.ohi[ch]);
        const int n = c.n[ch];
        int hit = 0;
        for (int k = 1; k <= n; ++k) {
            if (std::abs(in - c.x[ch][k - 1]) <= kCurvesHitRange && std::abs(out - c.y[ch][k - 1]) <= kCurvesHitRange)
                hit = k;
        }
        if (hit) {
            m_dragIndex = hit;
            m_selectedPoint = hit;
        } else if (n <= kMaxPoints - 1) {
            int left = 0;
            for (int k = n; k >= 1; --k) {
                if (c.x[ch][k - 1] < in) {
                    left = k;
                    break;
                }
            }
            // A point at the x of the one to its right would make two
            // points share an x, which the curve cannot pass through.
            const bool twin = left >= 1 && left < n && c.x[ch][left] == in;
            if (left >= 1 && !twin) {
                for (int s = n; s > left; --s) {
                    c.x[ch][s] = c.x[ch][s - 1];
                    c.y[ch][s] = c.y[ch][s - 1];
                }
                c.x[ch][left] = in;
                c.y[ch][left] = out;
                c.n[ch] = n + 1;
                m_dragIndex = left + 1;
                m_selectedPoint = left + 1;
                commit(c, CommitPoints | CommitCount | CommitCurvesOn | CommitEdited, tr("Curve Point"));
            }
        }
    } else {
        const float graphWidth = float(w - 2 * kCurvesMargin);
        const float graphHeight = float(h - 2 * kCurvesMargin);
        int marker = 0;
        if (y > h - kCurvesMargin) {
            const auto near = [x](float position) {
                const int mx = int(position);
                return mx - 7 < x && x < mx + 7;
            };
            if (near(float(c.ilo[ch]) / 65536.0f * graphWidth + kCurvesMargin))
                marker = -1;
            else if (near(float(c.ihi[ch]) / 65536.0f * graphWidth + kCurvesMargin))
                marker = -2;
            else if (near(std::pow(0.5f, c.gamma[ch]) * graphWidth + kCurvesMargin))
                marker = -5;
        }
        if (x >= 1 && x <= 9) {
            const auto near = [y, graphHeight](int level) {
                const int my = int(graphHeight - float(level) * graphHeight / 65536.0f + kCurvesMargin);
                return my - 7 < y && y < my + 7;
            };
            if (near(c.olo[ch]))
                marker = -3;
            else if (near(c.ohi[ch]))
                marker = -4;
        }
        if (marker)
            m_dragIndex = marker;
    }
    repaint();
    status(true);
}

void CurvesWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (m_dragIndex == 0 || !m_version || !m_edit)
        return;
    Curves c;
    if (!readCurrent(c))
        return;
    const int ch = m_channel;
    int u = 0;
    int v = 0;
    rawPosition(event->pos(), u, v);
    unsigned what = CommitCurvesOn | CommitEdited;
    if (m_dragIndex > 0) {
        const int n = c.n[ch];
        int k = std::min(m_dragIndex, n);
        const int in = throughLevels(u, c.ilo[ch], c.ihi[ch]);
        const int out = throughLevels(v, c.olo[ch], c.ohi[ch]);
        // Onto another point's x the curve would have no slope: ignored.
        for (int j = 1; j <= n; ++j) {
            if (j != k && c.x[ch][j - 1] == in)
                return;
        }
        // The dragged point passes every neighbour it crosses, however far
        // one move goes, so the points stay in ascending x.
        while (k < n && in > c.x[ch][k]) {
            c.x[ch][k - 1] = c.x[ch][k];
            c.y[ch][k - 1] = c.y[ch][k];
            ++k;
        }
        while (k >= 2 && in < c.x[ch][k - 2]) {
            c.x[ch][k - 1] = c.x[ch][k - 2];
            c.y[ch][k - 1] = c.y[ch][k - 2];
            --k;
        }
        c.x[ch][k - 1] = in;
        c.y[ch][k - 1] = out;
        m_dragIndex = k;
        what |= CommitPoints;
    } else {
        u = std::clamp(u, 0, 65535);
        v = std::clamp(v, 0, 65535);
        switch (m_dragIndex) {
        case -1:
            c.ilo[ch] = u;
            what |= CommitIlo;
            break;
        case -2:
            c.ihi[ch] = u;
            what |= CommitIhi;
            break;
        case -3:
            c.olo[ch] = v;
            what |= CommitOlo;
            break;
        case -4:
            c.ohi[ch] = v;
            what |= CommitOhi;
            break;
        default:
            // At the far left the gamma would be infinite; the leftmost
            // step keeps it finite (16).
            c.gamma[ch] = float(std::log(std::max(u, 1) / 65536.0) / std::log(0.5));
            what |= CommitGamma;
            break;
        }
    }
    commit(c, what, tr("Curve Point"));
    status(true);
    repaint();
}

void CurvesWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragIndex = 0;
    event->accept();
    status(true);
}

void CurvesWidget::mouseDoubleClickEvent(QMouseEvent*) {}

void CurvesWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

void CurvesWidget::status(bool update)
{
    if (!update)
        return;
    auto* outEdit = formChild<QSpinBox>("out_edit");
    auto* inEdit = formChild<QSpinBox>("in_edit");
    auto* deleteButton = formChild<QWidget>("delete_button");
    if (!outEdit || !inEdit || !deleteButton)
        return;
    const QSignalBlocker blockIn(inEdit);
    const QSignalBlocker blockOut(outEdit);
    const bool selected = m_selectedPoint > 0;
    inEdit->setEnabled(selected);
    outEdit->setEnabled(selected);
    deleteButton->setEnabled(selected);
    Curves c;
    if (selected && readCurrent(c)) {
        const int s = std::min(m_selectedPoint, kMaxPoints) - 1;
        inEdit->setValue(c.x[m_channel][s] >> 8);
        outEdit->setValue(c.y[m_channel][s] >> 8);
        deleteButton->setEnabled(c.n[m_channel] >= 3);
    }
}

void CurvesWidget::inValChanged()
{
    qDebug("CurvesWidget input value changed");
    auto* inEdit = formChild<QSpinBox>("in_edit");
    Curves c;
    if (!m_version || !m_edit || m_selectedPoint < 1 || !inEdit || !readCurrent(c))
        return;
    const int ch = m_channel;
    const int n = c.n[ch];
    const int k = std::min(m_selectedPoint, n);
    const int typed = std::max(0, inEdit->value());
    int x = typed <= 255 ? typed * 256 : 0;
    // A typed input stays strictly between the neighbours' inputs: the
    // curve needs its points in ascending x.
    const int low = k > 1 ? c.x[ch][k - 2] + 1 : 0;
    const int high = k < n ? c.x[ch][k] - 1 : 65535;
    if (low <= high)
        c.x[ch][k - 1] = std::clamp(x, low, high);
    commit(c, CommitPoints | CommitCount | CommitEdited, tr("Set curve point IN value"));
    repaint();
    status(true);
}

void CurvesWidget::outValChanged()
{
    qDebug("CurvesWidget output value changed");
    auto* outEdit = formChild<QSpinBox>("out_edit");
    Curves c;
    if (!m_version || !m_edit || m_selectedPoint < 1 || !outEdit || !readCurrent(c))
        return;
    const int typed = std::max(0, outEdit->value());
    c.y[m_channel][std::min(m_selectedPoint, c.n[m_channel]) - 1] = typed <= 255 ? typed * 256 : 0;
    commit(c, CommitPoints | CommitCount | CommitEdited, tr("Set curve point OUT value"));
    repaint();
    status(true);
}

void CurvesWidget::buttonDeletePoint()
{
    Curves c;
    if (!m_version || !m_edit || !readCurrent(c))
        return;
    const int ch = m_channel;
    const int n = c.n[ch];
    if (n >= 3 && m_selectedPoint >= 1 && m_selectedPoint <= n) {
        for (int s = m_selectedPoint - 1; s < n - 1; ++s) {
            c.x[ch][s] = c.x[ch][s + 1];
            c.y[ch][s] = c.y[ch][s + 1];
        }
        c.n[ch] = n - 1;
    }
    commit(c, CommitPoints | CommitCount | CommitEdited, tr("Delete Curve Point"));
    repaint();
    status(true);
}

namespace {

void resetCurvesChannel(CurvesWidget::Curves& c, int ch)
{
    c.x[ch][0] = 0;
    c.y[ch][0] = 0;
    c.x[ch][1] = 65535;
    c.y[ch][1] = 65535;
    c.n[ch] = 2;
    c.ilo[ch] = 0;
    c.olo[ch] = 0;
    c.ihi[ch] = 65535;
    c.ohi[ch] = 65535;
    c.gamma[ch] = 1.0f;
}

constexpr unsigned kCurvesResetOptions = 1 | 2 | 4 | 8 | 16 | 32 | 64;

} // namespace

void CurvesWidget::resetChannels(bool all)
{
    if (!m_version)
        return;
    Curves c;
    if (!readCurrent(c)) {
        Commander::instance()->showMessage(tr("Invalid layer in reset all curves."), 2.0, true);
        return;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        if (all || ch == m_channel)
            resetCurvesChannel(c, ch);
    }
    m_selectedPoint = 0;
    // Only resetting everything marks the settings edited.
    commit(c, kCurvesResetOptions | (all ? CommitEdited : 0u), tr("Reset Curve"));
    status(true);
    repaint();
}

void CurvesWidget::buttonReset()
{
    resetChannels(false);
}

void CurvesWidget::buttonResetAll()
{
    resetChannels(true);
}

void CurvesWidget::autoContrast()
{
    if (!m_version)
        return;
    AutoUser user;
    const AssetPtr<SettingsAsset> settingsAsset = m_version->settingsAsset();
    auto histogram = AssetPtr<HistogramAsset>(m_version->autoLevelHistogram());
    const bool ready = m_version->waitBlock(user) == 0 && settingsAsset && settingsAsset->waitBlock(user) == 0
        && histogram && histogram->waitBlock(user) == 0;
    if (!ready) {
        Commander::instance()->showMessage(tr("Problem getting version histogram for auto contrast."), 2.0, true);
        return;
    }
    float shadow = 0;
    float highlight = 0;
    {
        SettingsDataLocker locked(settingsAsset.get());
        const Settings& settings = settingsAsset->settings;
        const SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId);
        if (settings.layers.isEmpty() || !settings.layerByID(settings.curLayer) || !base) {
            Commander::instance()->showMessage(tr("Invalid layer in auto contrast."), 2.0, true);
            return;
        }
        if (!base->options) {
            Commander::instance()->showMessage(tr("Settings are invalid auto contrast."), 2.0, true);
            return;
        }
        shadow = float(base->options->getDouble(QStringLiteral("shadowval")));
        highlight = float(base->options->getDouble(QStringLiteral("highlightval")));
    }
    int low = histogram->data.calculatedInLow(shadow);
    int high = histogram->data.calculatedInHigh(highlight);
    if (histogram->data.bits == 14) {
        low = (low << 2) | (low >> 12);
        high = (high << 2) | (high >> 12);
    }
    low = std::clamp(low, 0, 65535);
    high = std::clamp(high, 0, 65535);
    if (histogram->data.linear) {
        if (CGammaLut* lut = Darodere::sRgbLut()) {
            low = lut->encodingTable()[low];
            high = lut->encodingTable()[high];
        }
    }
    Curves c;
    if (!readCurrent(c)) {
        Commander::instance()->showMessage(tr("Settings are invalid auto contrast."), 2.0, true);
        return;
    }
    c.ilo[0] = low;
    c.ihi[0] = high;
    commit(c, CommitIlo | CommitIhi | CommitEdited | CommitCurvesOn, tr("Auto Contrast"));
    status(true);
    repaint();
}

void CurvesWidget::startPointTool(int mode, bool focus)
{
    if (focus && globals && globals->mainWindow)
        static_cast<QWidget*>(globals->mainWindow)->setFocus(Qt::OtherFocusReason);
    m_cursorMode = mode;
    setImageCursorMode(mode, true);
}

void CurvesWidget::buttonClickWhite()
{
    startPointTool(kWhitePointMode, true);
}

void CurvesWidget::buttonClickGrey()
{
    startPointTool(kGreyPointMode, true);
}

void CurvesWidget::buttonClickBlack()
{
    startPointTool(kBlackPointMode, true);
}

void CurvesWidget::curvesDropper()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    startPointTool(action->data().toInt(), false);
}

void CurvesWidget::copyCurvesToClipboard()
{
    Curves c;
    if (!readCurrent(c))
        return;
    CGammaLut* lut = Darodere::sRgbLut();
    const quint16* linear = lut ? lut->linearisingTable() : nullptr;
    const auto line = [&](const char* prefix, const int (&values)[kMaxPoints]) {
        QStringList items;
        for (int k = 0; k < c.n[0]; ++k)
            items << QString::number(linear ? linear[values[k]] : unsigned(values[k]));
        return QString::fromLatin1(prefix) + items.join(QStringLiteral(", ")) + QStringLiteral(" }; \n");
    };
    QApplication::clipboard()->setText(line("x = { ", c.x[0]) + line("y = { ", c.y[0]));
}

void CurvesWidget::hotnessChanged(const AssetPtr<VersionAsset>&)
{
    hotnessChangedAWhileAgo(AssetPtr<VersionAsset>());
}

void CurvesWidget::hotnessChangedAWhileAgo(const AssetPtr<VersionAsset>& version)
{
    if (version.get() == m_version.get())
        return;
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
        if (m_histogram)
            removeAsset(BaseAssetPtr(m_histogram.get()));
    }
    m_histogram = AssetPtr<HistogramAsset>();
    m_rerunHistogram = false;
    if (version) {
        addAsset(BaseAssetPtr(version.get()), 0);
        addAsset(BaseAssetPtr(version->settingsAsset().get()), 0);
        m_histogram = AssetPtr<HistogramAsset>(
            new HistogramAsset(version.get(), m_type == after ? m_curvesStep : m_curvesStep - 1, 4));
        addAsset(BaseAssetPtr(m_histogram.get()), 0);
        startAsset(BaseAssetPtr(m_histogram.get()));
    } else {
        m_background.fill(Qt::transparent);
        QPainter painter(&m_background);
        drawBG(painter);
        m_curveLayerChanged = true;
    }
    m_version = version;
    modeChanged(0);
    drawCurves();
    update();
}

void CurvesWidget::modeChanged(int channel)
{
    if (!m_edit)
        return;
    m_channel = std::clamp(channel, 0, kChannels - 1);
    if (auto* combo = formChild<QComboBox>("mode_combobox")) {
        const QSignalBlocker blocked(combo);
        combo->setCurrentIndex(m_channel);
    }
    if (m_version && m_histogram) {
        if (m_histogram->valid())
            redrawBackground();
        else
            startAsset(BaseAssetPtr(m_histogram.get()));
    }
    drawCurves();
    update();
}

void CurvesWidget::assetChanged(const BaseAssetPtr& asset)
{
    if (!m_version || asset.get() != static_cast<Asset*>(m_version.get()))
        return;
    if (m_histogram) {
        TMWaitList* waits = m_histogram->waitList();
        waits->lock();
        // A histogram already queued would be drawn from the settings before
        // this change: its completion only starts it again.
        if (m_histogram->isQueued())
            m_rerunHistogram = true;
        m_histogram->invalidate();
        waits->unlock();
        startAsset(BaseAssetPtr(m_histogram.get()));
    }
    drawCurves();
    update();
    status(true);
}

void CurvesWidget::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        if (m_edit) {
            setCursor(Qt::CrossCursor);
            m_channel = 0;
            if (auto* combo = formChild<QComboBox>("mode_combobox")) {
                const QSignalBlocker blocked(combo);
                combo->setCurrentIndex(0);
            }
            // The combo lists "After" then "Before"; the stored choice picks
            // both the item and the histogram shown first.
            const QString stored = globals ? globals->settings.value(QLatin1String(kHistogramTypeKey), QStringLiteral("After")).toString()
                                           : QStringLiteral("After");
            m_type = stored == QLatin1String("Before") ? before : after;
            if (m_histogram)
                m_histogram->setStep(m_type == after ? m_curvesStep : m_curvesStep - 1);
            if (auto* combo = formChild<QComboBox>("histogramType_combo")) {
                const QSignalBlocker blocked(combo);
                combo->setCurrentIndex(m_type == before ? 1 : 0);
            }
            if (globals && globals->settings.value(QStringLiteral("NoQuindleWishes")).toInt() == 829) {
                if (auto* layout = parentWidget() ? parentWidget()->findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout")) : nullptr) {
                    auto* copy = new CIconButton(layout->parentWidget());
                    copy->setIcon(QIcon(globals->systemHome.toQString() + QStringLiteral("/images/copy.png")));
                    layout->addWidget(copy);
                    connect(copy, &QAbstractButton::clicked, this, &CurvesWidget::copyCurvesToClipboard);
                }
            }
        } else {
            m_channel = 0;
            m_type = after;
        }
        drawCurves();
        QPainter painter(&m_background);
        drawBG(painter);
        m_curveLayerChanged = true;
    }
    QWidget::showEvent(event);
}

logCurvesWidget::logCurvesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}
