#include "ui/widgets/views/AreaChartView.h"

#include "app/base/HDRException.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

#include <algorithm>

// --- AreaSeries -------------------------------------------------------------

AreaSeries::AreaSeries() = default;

AreaSeries::AreaSeries(QVector<int> const& bins)
{
    setSeriesData(bins);
}

AreaSeries::~AreaSeries()
{
    delete m_data;
}

AreaSeries::PrivateData& AreaSeries::data()
{
    if (!m_data)
        m_data = new PrivateData;
    return *m_data;
}

void AreaSeries::closePolygon()
{
    PrivateData& d = data();
    const int n = d.bins.size();
    if (n == 0)
        return;
    d.polygon.resize(n + 2);
    const QRectF& r = d.bounds;
    d.polygon[n] = QPointF(qRound(r.x() + r.width()), qRound(r.y() + r.height()));
    d.polygon[n + 1] = QPointF(qRound(r.x()), qRound(r.y() + r.height()));
}

void AreaSeries::setSeriesData(QVector<int> const& bins)
{
    PrivateData& d = data();
    const int n = bins.size();
    if (n == 0) {
        d.bins.clear();
        d.polygon.clear();
        update();
        return;
    }
    d.bins = bins;
    qint64 total = 0;
    for (int v : bins)
        total += v;
    // Bins at or above six times the mean do not set the scale: a spike must
    // not flatten the rest of the curve.
    const double threshold = double(total) * 6 / 256;
    int peak = 0;
    for (int v : bins)
        if (v < threshold)
            peak = std::max(peak, v);
    const double h = d.bounds.height();
    d.polygon.resize(n);
    for (int j = 0; j < n; ++j) {
        const double y = peak == 0 ? 0.0 : (1.0 - double(bins[j]) / peak) * h;
        d.polygon[j] = QPointF(j * d.xStep, y);
    }
    closePolygon();
    update();
}

void AreaSeries::setBoundingRect(QRectF const& rect)
{
    prepareGeometryChange();
    PrivateData& d = data();
    d.bounds = rect;
    d.xStep = rect.width() / 256;
    closePolygon();
    update();
}

void AreaSeries::setFillStyle(QBrush const& brush)
{
    data().brush = brush;
    update();
}

void AreaSeries::setStrokeStlye(QPen const& pen)
{
    data().pen = pen;
    update();
}

void AreaSeries::setXInterval(int step)
{
    data().xStep = step;
    update();
}

void AreaSeries::setYRange(QPair<int, int> const& range)
{
    data().yRange = range;
}

bool AreaSeries::isNull() const
{
    return !m_data || m_data->bins.isEmpty();
}

int AreaSeries::xInterval() const
{
    return isNull() ? 1 : int(m_data->xStep);
}

QPair<int, int> AreaSeries::yRange() const
{
    return isNull() ? QPair<int, int>(0, 0) : m_data->yRange;
}

QVector<int> AreaSeries::seriesData() const
{
    return isNull() ? QVector<int>() : m_data->bins;
}

QVector<QPointF> AreaSeries::polygon() const
{
    return isNull() ? QVector<QPointF>() : m_data->polygon;
}

QBrush AreaSeries::fillStyle() const
{
    return m_data ? m_data->brush : QBrush();
}

QPen AreaSeries::strokeStyle() const
{
    return m_data ? m_data->pen : QPen();
}

QRectF AreaSeries::boundingRect() const
{
    return isNull() ? QRectF() : m_data->bounds;
}

void AreaSeries::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    if (isNull())
        return;
    painter->setBrush(m_data->brush);
    painter->setPen(m_data->pen);
    painter->drawPolygon(m_data->polygon.constData(), m_data->polygon.size(), Qt::OddEvenFill);
}

// --- AreaChartCanvas --------------------------------------------------------

AreaChartCanvas::AreaChartCanvas() : m_band(new QGraphicsRectItem(this))
{
    m_band->setBrush(QColor(255, 255, 255, 64));
    m_band->setZValue(100);
}

AreaChartCanvas::~AreaChartCanvas() = default;

QRectF AreaChartCanvas::boundingRect() const
{
    return m_rect;
}

void AreaChartCanvas::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    painter->setBrush(QColor(20, 20, 20));
    painter->drawRect(m_rect);
}

void AreaChartCanvas::setCanvasRect(QRectF const& rect)
{
    prepareGeometryChange();
    setPos(rect.topLeft());
    m_rect = QRectF(0, 0, rect.width(), rect.height());
    update();
}

void AreaChartCanvas::setSelectionRect(QRect const& rect)
{
    if (rect.isNull()) {
        m_band->setRect(QRectF());
        return;
    }
    const QRectF common = QRectF(rect.normalized()) & m_rect;
    if (common.isEmpty()) {
        m_band->setRect(QRectF());
        return;
    }
    m_band->setRect(QRectF(common.left(), 0, common.width(), int(m_rect.height())));
}

QRectF AreaChartCanvas::selectionBand() const
{
    return m_band->rect();
}

// --- AreaChartScene ---------------------------------------------------------

AreaChartScene::AreaChartScene(QObject* parent) : QGraphicsScene(parent), m_canvas(new AreaChartCanvas)
{
    addItem(m_canvas);
    connect(this, &QGraphicsScene::sceneRectChanged, this, &AreaChartScene::onSceneRectChanged);
    // An explicit rectangle from the start: a scene rectangle grown from the
    // items would follow the canvas, which follows the scene rectangle.
    setSceneRect(0, 0, 1, 1);
}

AreaChartScene::~AreaChartScene() = default;

bool AreaChartScene::hasSeries(int id) const
{
    return m_series.contains(id);
}

AreaSeries* AreaChartScene::series(int id) const
{
    return m_series.value(id, nullptr);
}

void AreaChartScene::addSeries(int id, AreaSeries* series)
{
    if (!series || m_series.contains(id))
        throw InvalidArgumentException(QStringLiteral("existed series"));
    series->setBoundingRect(m_canvas->boundingRect());
    series->setParentItem(m_canvas);
    m_series.insert(id, series);
}

AreaSeries* AreaChartScene::addSeriesByData(int id, QVector<int> const& bins)
{
    if (m_series.contains(id))
        throw InvalidArgumentException(QStringLiteral("existed series"));
    auto* series = new AreaSeries;
    series->setBoundingRect(m_canvas->boundingRect());
    series->setSeriesData(bins);
    series->setParentItem(m_canvas);
    m_series.insert(id, series);
    return series;
}

void AreaChartScene::removeSeries(int id)
{
    AreaSeries* series = m_series.value(id, nullptr);
    if (!series)
        throw InvalidArgumentException(QStringLiteral("non-existed series"));
    removeItem(series);
    m_series.remove(id);
    delete series;
}

void AreaChartScene::clearSeries()
{
    for (AreaSeries* series : qAsConst(m_series)) {
        removeItem(series);
        delete series;
    }
    m_series.clear();
}

void AreaChartScene::onSceneRectChanged(QRectF rect)
{
    m_canvas->setCanvasRect(m_canvas->mapRectFromScene(rect).translated(m_canvas->pos()));
}

void AreaChartScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mousePressEvent(event);
    m_selection.setTopLeft(event->scenePos());
}

void AreaChartScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseMoveEvent(event);
    // Hover moves (the view tracks the mouse) are no drag.
    if (event->buttons() == Qt::NoButton)
        return;
    m_selection.setWidth(event->scenePos().x() - m_selection.x());
    m_selection.setHeight(event->scenePos().y() - m_selection.y());
    const QRectF inCanvas(m_canvas->mapFromScene(m_selection.topLeft()), m_selection.size());
    // Normalised before it becomes whole pixels: QRect's inclusive corners
    // would widen a leftward drag by two pixels.
    m_canvas->setSelectionRect(inCanvas.normalized().toRect());
}

void AreaChartScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    m_selection = QRectF(0, 0, 0, 0);
    m_canvas->setSelectionRect(QRect());
}

// --- AreaChartView ----------------------------------------------------------

AreaChartView::AreaChartView(QWidget* parent) : QGraphicsView(parent), m_scene(new AreaChartScene(this))
{
    setScene(m_scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

AreaChartView::~AreaChartView() = default;

void AreaChartView::clear()
{
    m_scene->clearSeries();
    viewport()->update();
}

bool AreaChartView::event(QEvent* e)
{
    if (AreaChartPlotEvent::EventType == QEvent::None || e->type() != AreaChartPlotEvent::EventType)
        return QGraphicsView::event(e);
    auto const& series = static_cast<AreaChartPlotEvent*>(e)->series();
    for (auto it = series.cbegin(); it != series.cend(); ++it) {
        const int id = int(it.key());
        if (AreaSeries* existing = m_scene->series(id)) {
            existing->setSeriesData(it.value());
            continue;
        }
        AreaSeries* added = m_scene->addSeriesByData(id, it.value());
        const Private::SeriesAppearance look = Private::SeriesAppearanceMap::instance()[it.key()];
        added->setFillStyle(look.brush);
        added->setStrokeStlye(look.pen);
    }
    viewport()->update();
    e->accept();
    return true;
}

void AreaChartView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    m_scene->setSceneRect(0, 0, event->size().width(), event->size().height());
}

// --- SeriesAppearanceMap ----------------------------------------------------

Private::SeriesAppearanceMap::SeriesAppearanceMap()
{
    const auto look = [](QColor fill, QColor outline) {
        return SeriesAppearance{QBrush(fill, Qt::SolidPattern), QPen(QBrush(outline), 0, Qt::SolidLine)};
    };
    m_map.insert(0, look(QColor(92, 30, 30, 176), QColor(255, 0, 0, 176)));
    m_map.insert(1, look(QColor(30, 92, 30, 176), QColor(0, 255, 0, 176)));
    m_map.insert(2, look(QColor(47, 66, 92, 176), QColor(41, 127, 255, 176)));
    m_map.insert(3, look(QColor(77, 77, 77, 176), QColor(153, 153, 153, 176)));
}

Private::SeriesAppearanceMap& Private::SeriesAppearanceMap::instance()
{
    static SeriesAppearanceMap map;
    return map;
}

Private::SeriesAppearance Private::SeriesAppearanceMap::operator[](
    ColorSpaceAreaChartEngine::ColorComponent const& component) const
{
    auto it = m_map.constFind(int(component));
    if (it == m_map.constEnd())
        throw InvalidArgumentException(QStringLiteral("no such component"));
    return it.value();
}
