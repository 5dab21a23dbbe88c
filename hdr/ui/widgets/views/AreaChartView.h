// The fine-tune step's histogram chart: a dark canvas with one filled,
// semi-transparent area per colour component, each scaled to the canvas
// height, and a light band that follows a mouse drag. Data arrives as
// AreaChartPlotEvents from the chart controller.
#pragma once

#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"

#include <QBrush>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMap>
#include <QPair>
#include <QPen>
#include <QVector>

class QGraphicsRectItem;

class AreaSeries : public QGraphicsItem
{
public:
    struct PrivateData
    {
        double xStep = 1.0;
        QPair<int, int> yRange{0, 255};
        QVector<int> bins;
        QVector<QPointF> polygon;
        QBrush brush = Qt::NoBrush;
        QPen pen;
        QRectF bounds{0, 0, 0, 0};
    };

    AreaSeries();
    explicit AreaSeries(QVector<int> const& bins);
    ~AreaSeries() override;

    void setSeriesData(QVector<int> const& bins);
    void setBoundingRect(QRectF const& rect);
    void setFillStyle(QBrush const& brush);
    void setStrokeStlye(QPen const& pen);
    void setXInterval(int step);
    void setYRange(QPair<int, int> const& range);

    bool isNull() const;
    int xInterval() const;
    QPair<int, int> yRange() const;
    QVector<int> seriesData() const;
    QVector<QPointF> polygon() const;
    QBrush fillStyle() const;
    QPen strokeStyle() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    PrivateData& data();
    void closePolygon();

    PrivateData* m_data = nullptr;
};

class AreaChartCanvas : public QGraphicsItem
{
public:
    AreaChartCanvas();
    ~AreaChartCanvas() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    void setCanvasRect(QRectF const& rect);
    void setSelectionRect(QRect const& rect);
    QRectF selectionBand() const;

private:
    QRectF m_rect;
    QGraphicsRectItem* m_band;
};

class AreaChartScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit AreaChartScene(QObject* parent = nullptr);
    ~AreaChartScene() override;

    bool hasSeries(int id) const;
    AreaSeries* series(int id) const;
    // Both throw InvalidArgumentException "existed series" for an id in use
    // (and addSeries for a null series).
    void addSeries(int id, AreaSeries* series);
    AreaSeries* addSeriesByData(int id, QVector<int> const& bins);
    // Throws InvalidArgumentException "non-existed series".
    void removeSeries(int id);
    void clearSeries();

    AreaChartCanvas* canvas() const { return m_canvas; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private slots:
    void onSceneRectChanged(QRectF rect);

private:
    QMap<int, AreaSeries*> m_series;
    AreaChartCanvas* m_canvas;
    QRectF m_selection;
};

class AreaChartView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit AreaChartView(QWidget* parent = nullptr);
    ~AreaChartView() override;

    void clear();
    AreaChartScene* chartScene() const { return m_scene; }

    bool event(QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AreaChartScene* m_scene;
};

namespace Private {

struct SeriesAppearance
{
    QBrush brush;
    QPen pen;
};

class SeriesAppearanceMap
{
public:
    static SeriesAppearanceMap& instance();
    // Throws InvalidArgumentException "no such component".
    SeriesAppearance operator[](ColorSpaceAreaChartEngine::ColorComponent const& component) const;

private:
    SeriesAppearanceMap();
    QMap<int, SeriesAppearance> m_map;
};

} // namespace Private
