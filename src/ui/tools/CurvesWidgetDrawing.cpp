// What the curves widget shows: the grid and histogram layer, the curve
// layer, the level markers, and the histogram choice.
#include "ui/tools/CurvesWidget.h"

#include "color/Spline.h"
#include "core/state/Globals.h"
#include "filters/base/HistogramAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QColor>
#include <QPainter>
#include <QPaintEvent>
#include <QPen>
#include <QPolygon>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

const char* const kCurvesTypeKey = "/LastRun/Tools/Color/Curves/HistogramType";

// A curve value's place in a layer (0..255 across the graph): the levels
// squeeze the curve into their part of the square. Crossed levels (black
// above white) would run past the layer, so the place is clamped to it.
int curvesLayerPlace(int value, int low, int high)
{
    const qint64 place = (((qint64(value) * (qint64(high) - low + 1)) >> 16) + low) >> 8;
    return int(std::clamp<qint64>(place, 0, 255));
}

QColor curvesChannelColour(int channel, bool current)
{
    switch (channel) {
    case 1:
        return current ? QColor(255, 0, 0) : QColor(128, 0, 0);
    case 2:
        return current ? QColor(0, 255, 0) : QColor(0, 128, 0);
    case 3:
        return current ? QColor(0, 0, 255).lighter(130) : QColor(0, 0, 255);
    default:
        return QColor(255, 255, 255);
    }
}

void curvesMarker(QPainter& painter, const QPolygon& triangle, const QColor& fill, const QColor& outline,
                  const QLine& edge, const QLine& base)
{
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawPolygon(triangle);
    painter.setPen(QPen(QColor(160, 160, 164), 1));
    painter.drawLine(edge);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(base);
}

} // namespace

void CurvesWidget::setType(CurvesType type)
{
    if (!m_edit)
        return;
    m_type = type;
    if (!globals || type == linear)
        return;
    globals->settings.setValue(QLatin1String(kCurvesTypeKey),
                               type == after ? QStringLiteral("After") : QStringLiteral("Before"));
}

void CurvesWidget::changeHistogramType(int index)
{
    const CurvesType type = index == 1 ? before : after;
    setType(type);
    if (!m_histogram)
        return;
    m_histogram->setStep(type == before ? m_curvesStep - 1 : m_curvesStep);
    if (m_histogram->valid()) {
        redrawBackground();
        update();
        return;
    }
    AutoUser user;
    m_histogram->waitBlock(user);
    update();
}

void CurvesWidget::redrawBackground()
{
    m_background.fill(Qt::transparent);
    QPainter painter(&m_background);
    drawBG(painter);
    drawHistogram(painter);
}

void CurvesWidget::assetComplete(const BaseAssetPtr& asset, int)
{
    if (!m_histogram || asset.get() != static_cast<Asset*>(m_histogram.get()))
        return;
    if (m_rerunHistogram) {
        m_rerunHistogram = false;
        m_histogram->invalidate();
        startAsset(BaseAssetPtr(m_histogram.get()));
        return;
    }
    // A change after this run invalidated it again: its data is outdated
    // and the next completion draws; until then the last picture stays.
    if (!m_histogram->valid())
        return;
    redrawBackground();
    update();
}

void CurvesWidget::drawBG(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(46, 46, 46));
    pen.setCosmetic(true);
    painter.setPen(pen);
    QVector<int> places;
    if (m_type == linear) {
        for (int i = 0; i <= 10; ++i)
            places << 22 + 21 * i;
    } else {
        places << 65 << 129 << 193;
    }
    for (int at : qAsConst(places)) {
        painter.drawLine(at, 1, at, 257);
        painter.drawLine(1, at, 257, at);
    }
}

void CurvesWidget::drawCurves()
{
    if (!m_edit)
        return;
    Curves c;
    if (!readCurrent(c))
        c.read(OptionList(true));
    m_curveLayer.fill(Qt::transparent);
    QPainter painter(&m_curveLayer);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    Spline spline(kMaxPoints);
    for (int i = kChannels - 1; i >= 0; --i) {
        const int n = c.n[i];
        double xs[kMaxPoints];
        double ys[kMaxPoints];
        for (int k = 0; k < n; ++k) {
            xs[k] = c.x[i][k];
            ys[k] = c.y[i][k];
        }
        spline.init(n, xs, ys);
        spline.initSpline(n);
        const bool current = i == m_channel;
        const QColor colour = curvesChannelColour(i, current);
        QVector<QPoint> samples;
        for (int j = 0; j < 256; ++j) {
            if (i != 0 && !current && j % 4 != i)
                continue;
            double x = 256.0 * j;
            double s = 0;
            spline.applySpline(n, x, s);
            const int y = int(std::clamp(std::trunc(s + 0.5), 0.0, 65535.0));
            samples << QPoint(curvesLayerPlace(int(x), c.ilo[i], c.ihi[i]) + 1,
                              256 - curvesLayerPlace(y, c.olo[i], c.ohi[i]));
        }
        if (samples.size() % 2)
            samples.removeLast();
        if (current) {
            painter.setPen(QPen(colour.darker(150), 3));
            painter.drawLines(samples);
        }
        painter.setPen(QPen(colour, 2));
        painter.drawLines(samples);
        painter.setPen(QPen(colour, 1));
        painter.drawLines(samples);

        for (int k = 1; k <= n; ++k) {
            const int px = curvesLayerPlace(c.x[i][k - 1], c.ilo[i], c.ihi[i]);
            const int py = curvesLayerPlace(c.y[i][k - 1], c.olo[i], c.ohi[i]);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawEllipse(QRect(px - 2, 253 - py, 7, 7));
            painter.setPen(QPen(colour, 1));
            painter.drawEllipse(QRect(px - 1, 254 - py, 5, 5));
            if (k == m_selectedPoint)
                painter.drawEllipse(QRect(px - 3, 252 - py, 9, 9));
        }
    }
    m_curveLayerChanged = true;
}

void CurvesWidget::drawHistogram(QPainter& painter)
{
    Q_UNUSED(painter);
    if (!m_histogram || !m_histogram->valid())
        return;
    const HistogramAssetData& data = m_histogram->data;
    QImage scratch(m_background.size(), m_background.format());
    scratch.fill(0);
    // Colour bytes of ARGB32 pixels, red, green and blue.
    const int shifts[3] = {16, 8, 0};
    quint64 maximum = 0;
    quint64 sum = 0;
    for (int channel = 1; channel <= 3; ++channel) {
        if (m_channel != 0 && m_channel != channel)
            continue;
        const quint32* bins = data.counts[channel - 1];
        for (int m = 0; m < 256; ++m) {
            maximum = std::max<quint64>(maximum, bins[m]);
            sum += bins[m];
        }
        sum = (4 * sum) / 255;
        const quint64 scale = std::min(maximum, sum);
        maximum = scale;
        const int shift = shifts[channel - 1];
        const QRgb mark = (200u << 24) | (200u << shift);
        const QRgb keep = ~((0xFFu << 24) | (0xFFu << shift));
        for (int m = 0; m < 256; ++m) {
            const float value = scale ? float(double(bins[m]) / double(scale)) : float(bins[m]);
            const int barHeight = int(std::min(255.0f, std::trunc(255.0f * value)));
            if (barHeight < 1)
                continue;
            for (int row = 258 - barHeight; row <= 257; ++row) {
                auto* line = reinterpret_cast<QRgb*>(m_background.scanLine(row));
                line[m + 1] = (line[m + 1] & keep) | mark;
                auto* scratchLine = reinterpret_cast<QRgb*>(scratch.scanLine(row));
                scratchLine[m + 1] = (scratchLine[m + 1] & keep) | mark;
            }
        }
        // Under a bar one colour byte is 200; the later channel's colour
        // wins where bars overlap.
        for (int row = 0; row < m_background.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(m_background.scanLine(row));
            for (int col = 0; col < m_background.width(); ++col) {
                const QRgb px = line[col];
                const bool r = qRed(px) == 200;
                const bool g = qGreen(px) == 200;
                const bool b = qBlue(px) == 200;
                if (int(r) + int(g) + int(b) != 1)
                    continue;
                line[col] = r ? qRgb(169, 53, 54) : g ? qRgb(82, 139, 13) : qRgb(15, 89, 139);
            }
        }
    }
    for (int row = 0; row < scratch.height(); ++row) {
        const auto* scratchLine = reinterpret_cast<const QRgb*>(scratch.constScanLine(row));
        auto* line = reinterpret_cast<QRgb*>(m_background.scanLine(row));
        for (int col = 0; col < scratch.width(); ++col) {
            const QRgb px = scratchLine[col];
            if (qRed(px) == 200 && qGreen(px) == 200 && qBlue(px) == 200)
                line[col] = qRgb(146, 146, 146);
        }
    }
    m_curveLayerChanged = true;
}

void CurvesWidget::paintEvent(QPaintEvent*)
{
    const int d = m_edit ? 10 : 0;
    const QSize graph(width() - 2 * d, height() - 2 * d);
    if (graph.width() <= 0 || graph.height() <= 0)
        return;
    if (m_scaledBackground.size() != graph || m_curveLayerChanged) {
        m_scaledBackground = m_background.scaled(graph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledCurveLayer = m_curveLayer.scaled(graph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_curveLayerChanged = false;
    }
    QPainter painter(this);
    painter.fillRect(rect().adjusted(d, d, -d, -d), QColor(36, 36, 36));
    painter.drawImage(d, d, m_scaledBackground);
    if (!m_edit)
        return;
    painter.drawImage(d, d, m_scaledCurveLayer);

    Curves c;
    if (!readCurrent(c))
        c.read(OptionList(true));
    const int ch = m_channel;
    const float w = float(graph.width());
    const float h = float(graph.height());
    const int below = graph.height() + d;
    const auto inputMarker = [&](int mx, const QColor& fill, const QColor& outline) {
        const QPolygon triangle({QPoint(mx, below + 2), QPoint(mx + 7, below + 9), QPoint(mx - 7, below + 9)});
        curvesMarker(painter, triangle, fill, outline, QLine(mx, below + 2, mx + 7, below + 9),
                     QLine(mx + 6, below + 9, mx - 6, below + 9));
    };
    inputMarker(int(float(c.ilo[ch]) * w / 65536.0f) + d, Qt::black, Qt::white);
    float t = std::pow(0.5f, c.gamma[ch]);
    if (t > 1.0f || t < 0.0f)
        t = 0.0f;
    inputMarker(int(t * w) + d, Qt::gray, Qt::gray);
    inputMarker(int(float(c.ihi[ch]) * w / 65536.0f) + d, Qt::white, Qt::white);
    const auto outputMarker = [&](int level, const QColor& fill, const QColor& outline) {
        const int my = int(h - float(level) * h / 65536.0f) + d;
        const QPolygon triangle({QPoint(d - 2, my), QPoint(d - 9, my + 7), QPoint(d - 9, my - 7)});
        curvesMarker(painter, triangle, fill, outline, QLine(d - 2, my, d - 9, my + 7),
                     QLine(d - 9, my + 6, d - 9, my - 6));
    };
    outputMarker(c.olo[ch], Qt::black, Qt::white);
    outputMarker(c.ohi[ch], Qt::white, Qt::white);
}
