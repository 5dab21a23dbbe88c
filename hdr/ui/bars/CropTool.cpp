#include "ui/bars/CropTool.h"

#include "app/base/HDRAppResources.h"
#include "app/tools/ToolGeometry.h"
#include "python/CropToolOptionsParam.h"
#include "ui/bars/CropBottomToolBar.h"

#include <QAction>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QMenu>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QTransform>
#include <QVector2D>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using ToolGeometry::clampCoordinate;
using ToolGeometry::roundHalfUp;

namespace Private {

struct CropToolConstants
{
    enum GrabDirection { TopLeft = 0, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight };
    static constexpr int GrabSize = 8;
    static constexpr int RotateAreaSize = 40;
    static constexpr int VerticalAdjustment = 4;
    static constexpr int HorizontalAdjustment = 4;
    static constexpr int GridRowCount = 2;
    static constexpr int GridColCount = 2;
    static constexpr int CenterDraggerPropLength = 45;
    static constexpr int VerticalResizeGrabWidth = 3;
    static constexpr int HorizontalResizeGrabHeight = 3;
};

using Direction = CropToolConstants::GrabDirection;

// A size given in screen pixels, in scene units at zoom z (halves upward).
static int cropGrabSizeAt(int size, double z)
{
    return roundHalfUp(size / z);
}

static bool movesLeft(int d)
{
    return d == Direction::TopLeft || d == Direction::Left || d == Direction::BottomLeft;
}
static bool movesRight(int d)
{
    return d == Direction::TopRight || d == Direction::Right || d == Direction::BottomRight;
}
static bool movesTop(int d)
{
    return d == Direction::TopLeft || d == Direction::Top || d == Direction::TopRight;
}
static bool movesBottom(int d)
{
    return d == Direction::BottomLeft || d == Direction::Bottom || d == Direction::BottomRight;
}

// Where a grab's hit rectangle lies around the crop rectangle enlarged by 4.
struct RealCropRectToGrabRectConvertor
{
    static QRect convert(int direction, QRectF const& a, int gw, int gh)
    {
        const int ax = roundHalfUp(a.x()), ay = roundHalfUp(a.y());
        const int ar = roundHalfUp(a.x() + a.width()), ab = roundHalfUp(a.y() + a.height());
        const int b0 = roundHalfUp(a.y() + a.height() - gh), r0 = roundHalfUp(a.x() + a.width() - gw);
        const int band = CropToolConstants::HorizontalResizeGrabHeight;
        const int across = int(clampCoordinate(a.width() - 2 * gw));
        const int down = int(clampCoordinate(a.height() - 2 * gh));
        switch (direction) {
        case Direction::TopLeft:
            return QRect(ax, ay, gw, gh);
        case Direction::Top:
            return QRect(ax + gw, ay + 1, across, band);
        case Direction::TopRight:
            return QRect(ar - gw + 1, ay, gw, gh);
        case Direction::Left:
            return QRect(ax + 1, ay + gh, band, down);
        case Direction::Right:
            return QRect(ar - 3, ay + gh, band, down);
        case Direction::BottomLeft:
            return QRect(ax, b0, gw, gh);
        case Direction::Bottom:
            return QRect(ax + gw, ab - 5, across, band);
        default:
            return QRect(r0, b0, gw, gh);
        }
    }
};

// A free resize: the edges the grab controls move by whole pixels onto
// whole numbers; the others stay. Sides may turn negative.
struct GrabRectToCropRectConvertor
{
    static QRectF convert(int direction, QRectF const& r, int dx, int dy)
    {
        double left = r.left(), top = r.top(), right = r.x() + r.width(), bottom = r.y() + r.height();
        if (movesLeft(direction))
            left = roundHalfUp(left) + dx;
        if (movesRight(direction))
            right = roundHalfUp(right) + dx;
        if (movesTop(direction))
            top = roundHalfUp(top) + dy;
        if (movesBottom(direction))
            bottom = roundHalfUp(bottom) + dy;
        return QRectF(left, top, right - left, bottom - top);
    }
};

// A resize that keeps the width-to-height ratio of the rectangle at the
// press `s`; needs both of its sides positive.
struct RatioCropRectConvertor
{
    static QRectF convert(int direction, QRectF const& s, QPointF const& p, QRectF const& crop)
    {
        const double sRight = s.x() + s.width(), sBottom = s.y() + s.height();
        const QPointF c = s.center();
        switch (direction) {
        case Direction::Top: {
            if (p.y() == sBottom)
                return crop;
            const double h = sBottom - p.y(), w = s.width() * h / s.height();
            return QRectF(c.x() - w / 2, p.y(), w, h);
        }
        case Direction::Bottom: {
            if (p.y() == s.y())
                return crop;
            const double h = p.y() - s.y(), w = s.width() * h / s.height();
            return QRectF(int(c.x() - w / 2), int(s.y()), w, h);
        }
        case Direction::Left: {
            if (p.x() == sRight)
                return crop;
            const double w = sRight - p.x(), h = s.height() * w / s.width();
            return QRectF(p.x(), c.y() - h / 2, w, h);
        }
        case Direction::Right: {
            if (p.x() == s.x())
                return crop;
            const double w = p.x() - s.x(), h = s.height() * w / s.width();
            return QRectF(s.x(), c.y() - h / 2, w, h);
        }
        default:
            break;
        }
        // Corners: the pointer projected onto the diagonal through the
        // opposite corner (the anchor), so the ratio stays exact.
        const bool left = movesLeft(direction), top = movesTop(direction);
        const QPointF dragged(left ? s.x() : sRight, top ? s.y() : sBottom);
        const QPointF anchor(left ? sRight : s.x(), top ? sBottom : s.y());
        if (std::abs(p.x() - anchor.x()) < 1e-12 && std::abs(p.y() - anchor.y()) < 1e-12)
            return crop;
        const QVector2D diagonal(anchor - dragged);
        const float t = QVector2D::dotProduct(QVector2D(p - dragged), diagonal) / diagonal.lengthSquared();
        const double k = 1.0 - double(t);
        const double w = s.width() * k, h = s.height() * k;
        return QRectF(left ? anchor.x() - w : anchor.x(), top ? anchor.y() - h : anchor.y(), w, h);
    }
};

static QCursor cropImageCursor(char const* path)
{
    const QPixmap pixmap(QString::fromLatin1(path));
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

class ResizeGrab
{
public:
    ResizeGrab(int direction, QCursor const& cursor)
        : markRect(0, 0, CropToolConstants::GrabSize, CropToolConstants::GrabSize), grabRect(markRect),
          grabCursor(cursor), m_direction(direction)
    {}
    virtual ~ResizeGrab() = default;

    int direction() const { return m_direction; }

    // The grab's own instances of the three convertor families.
    QRect toGrabRect(QRectF const& area) const
    {
        return RealCropRectToGrabRectConvertor::convert(m_direction, area, markRect.width(), markRect.height());
    }
    QRectF toCropRect(QRectF const& crop, int dx, int dy) const
    {
        return GrabRectToCropRectConvertor::convert(m_direction, crop, dx, dy);
    }
    QRectF toRatioCropRect(QRectF const& pressed, QPointF const& p, QRectF const& crop) const
    {
        return RatioCropRectConvertor::convert(m_direction, pressed, p, crop);
    }

    virtual int contains(QPoint const& p, QCursor& out) const
    {
        if (!grabRect.contains(p))
            return 0;
        out = grabCursor;
        return 2;
    }
    virtual void updateGrabRect(QRectF const& area)
    {
        grabRect = toGrabRect(area);
        markRect.moveCenter(grabRect.center());
    }
    virtual void reSizeGrabRect(double zoom)
    {
        const int side = cropGrabSizeAt(CropToolConstants::GrabSize, zoom);
        markRect.setSize(QSize(side, side));
        grabRect.setSize(QSize(side, side));
    }

    QRect markRect;
    QRect grabRect;
    QCursor grabCursor;

private:
    int m_direction;
};

class RotateResizeGrab : public ResizeGrab
{
public:
    RotateResizeGrab(int direction, QCursor const& cursor, QCursor const& rotate)
        : ResizeGrab(direction, cursor),
          rotateRect(0, 0, CropToolConstants::RotateAreaSize, CropToolConstants::RotateAreaSize), rotateCursor(rotate)
    {}

    int contains(QPoint const& p, QCursor& out) const override
    {
        if (!rotateRect.contains(p))
            return 0;
        if (grabRect.contains(p)) {
            out = grabCursor;
            return 2;
        }
        out = rotateCursor;
        return 3;
    }
    void updateGrabRect(QRectF const& area) override
    {
        ResizeGrab::updateGrabRect(area);
        rotateRect.moveCenter(grabRect.center());
    }
    void reSizeGrabRect(double zoom) override
    {
        ResizeGrab::reSizeGrabRect(zoom);
        const int side = cropGrabSizeAt(CropToolConstants::RotateAreaSize, zoom);
        rotateRect.setSize(QSize(side, side));
    }

    QRect rotateRect;
    QCursor rotateCursor;
};

struct CenterDragger
{
    CenterDragger()
        : draggerRect(0, 0, CropToolConstants::GrabSize, CropToolConstants::GrabSize), centerRect(draggerRect),
          draggerCursor(QPixmap(QStringLiteral(":/resources/images/deformr.png")), 12, 8),
          propLength(CropToolConstants::CenterDraggerPropLength)
    {}
    void resizeDraggerRects(double zoom)
    {
        const int side = cropGrabSizeAt(CropToolConstants::GrabSize, zoom);
        draggerRect.setSize(QSize(side, side));
        centerRect.setSize(QSize(side, side));
        propLength = int(CropToolConstants::CenterDraggerPropLength / zoom);
    }
    void updateDraggerRects(QPointF const& center)
    {
        centerRect.moveCenter(roundHalfUp(center));
        draggerRect.moveCenter(QPoint(int(clampCoordinate(center.x())), int(clampCoordinate(center.y() - propLength))));
    }

    QRect draggerRect;
    QRect centerRect;
    QCursor draggerCursor;
    int propLength;
};

} // namespace Private

namespace {
using Private::CropToolConstants;
using CropDirection = CropToolConstants::GrabDirection;

const QRectF kNoCropRect(0, 0, 1, 1);

CropTool::ContextMenuRunner& cropContextMenuRunner()
{
    static CropTool::ContextMenuRunner runner;
    return runner;
}

bool finiteCropRect(QRectF const& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}
} // namespace

struct CropTool::PrivateData
{
    bool visible = true;
    bool gridEnabled = true;
    bool pressed = false;
    bool maintainRatio = true;
    bool newRectStarted = false;
    bool initialTarget = true;
    int mode = Idle;
    CropBottomToolBar* bottomToolBar = nullptr;
    Private::ResizeGrab* currentGrab = nullptr;
    Private::ResizeGrab* bottomRightGrab = nullptr;
    QRectF targetRect = QRectF(0, 0, 0, 0);
    QRectF interactiveRect = QRectF(0, 0, 0, 0);
    QRectF cropRect = kNoCropRect;
    Private::CenterDragger dragger;
    std::vector<std::unique_ptr<Private::ResizeGrab>> resizeGrabs;
    QVector<QLineF> horizontalGridLines = QVector<QLineF>(CropToolConstants::GridRowCount);
    QVector<QLineF> verticalGridLines = QVector<QLineF>(CropToolConstants::GridColCount);
    QCursor cropCursor = Private::cropImageCursor(":/resources/images/CropCursor.png");
    QCursor moveCursor = Private::cropImageCursor(":/resources/images/MoveCursor.png");
    int zoomFactor = 100;
    QRectF pressedCropRect = QRectF(0, 0, 0, 0);

    void initGrabs()
    {
        using Private::cropImageCursor;
        const QCursor leftRight = cropImageCursor(":/resources/images/deformscalelr.png");
        const QCursor upDown = cropImageCursor(":/resources/images/deformscaleud.png");
        auto corner = [&](int d, Qt::CursorShape shape, char const* rotate) {
            resizeGrabs.push_back(
                std::make_unique<Private::RotateResizeGrab>(d, QCursor(shape), cropImageCursor(rotate)));
        };
        auto edge = [&](int d, QCursor const& cursor) {
            resizeGrabs.push_back(std::make_unique<Private::ResizeGrab>(d, cursor));
        };
        corner(CropDirection::TopLeft, Qt::SizeFDiagCursor, ":/resources/images/Rot_nw.png");
        edge(CropDirection::Top, upDown);
        corner(CropDirection::TopRight, Qt::SizeBDiagCursor, ":/resources/images/Rot_ne.png");
        edge(CropDirection::Left, leftRight);
        edge(CropDirection::Right, leftRight);
        corner(CropDirection::BottomLeft, Qt::SizeBDiagCursor, ":/resources/images/Rot_sw.png");
        edge(CropDirection::Bottom, upDown);
        corner(CropDirection::BottomRight, Qt::SizeFDiagCursor, ":/resources/images/Rot_se.png");
        bottomRightGrab = resizeGrabs.back().get();
    }

    double z() const { return zoomFactor / 100.0; }

    CropToolOptionsParam* param() const { return bottomToolBar ? bottomToolBar->pythonParam() : nullptr; }

    void updateInteractiveRect()
    {
        const double margin = CropToolConstants::RotateAreaSize / 2;
        interactiveRect = cropRect.adjusted(-margin, -margin, margin, margin);
    }

    void updateGridLines()
    {
        const QRectF& r = cropRect;
        for (int k = 1; k <= CropToolConstants::GridRowCount; ++k) {
            const double y = r.y() + k * r.height() / 3;
            horizontalGridLines[k - 1] = QLineF(r.x(), y, r.x() + r.width(), y);
        }
        for (int k = 1; k <= CropToolConstants::GridColCount; ++k) {
            const double x = r.x() + k * r.width() / 3;
            verticalGridLines[k - 1] = QLineF(x, r.y(), x, r.y() + r.height());
        }
    }

    void updateResizeGrabs()
    {
        const double h = CropToolConstants::HorizontalAdjustment, v = CropToolConstants::VerticalAdjustment;
        const QRectF area = cropRect.adjusted(-h, -v, h, v);
        for (auto& grab : resizeGrabs) {
            grab->reSizeGrabRect(z());
            grab->updateGrabRect(area);
        }
    }

    void updateDragger()
    {
        dragger.resizeDraggerRects(z());
        dragger.updateDraggerRects(cropRect.center());
    }

    QRectF fitCropRect(QRectF const& m, bool quarterTurned) const
    {
        const QRectF& t = targetRect;
        const QRectF i = m.intersected(t);
        double w = std::min(m.width(), t.width());
        double h = std::min(m.height(), t.height());
        if (i.width() > 1 && i.height() > 1) {
            if (m.width() <= i.width() && m.height() <= i.height())
                return i;
            // m is in the scene's frame: at a quarter or three-quarter turn
            // the stored rectangle's width runs along the scene's height.
            double cw = cropRect.width(), ch = cropRect.height();
            if (quarterTurned)
                std::swap(cw, ch);
            if (maintainRatio && w > 0 && h > 0 && cw > 0 && ch > 0) {
                if (ch <= cw)
                    h = ch * w / cw;
                else
                    w = cw * h / ch;
            }
            double x = i.x(), y = i.y();
            if (x + w > t.width())
                x -= x + w - t.width();
            if (y + h > t.height())
                y -= y + h - t.height();
            return QRectF(x, y, w, h);
        }
        double x = std::max(m.x(), t.x());
        if (x + w > t.x() + t.width())
            x = t.x() + t.width() - w;
        double y = std::max(m.y(), t.y());
        if (y + h > t.y() + t.height())
            y = t.y() + t.height() - h;
        return QRectF(x, y, w, h);
    }
};

CropTool::CropTool(QObject* parent) : HDRTool(parent), m_d(new PrivateData)
{
    initHDRAppResources();
    m_d->initGrabs();
    m_d->bottomToolBar = new CropBottomToolBar(this, this);
    m_d->bottomToolBar->setZoomFactor(100);
    setCursor(m_d->cropCursor);
    setAcceptHoverEvents(true);
    connect(m_d->bottomToolBar, &CropBottomToolBar::cropApplied, this, &CropTool::onCroppedClicked);
    connect(m_d->bottomToolBar, &CropBottomToolBar::cropCleared, this, &CropTool::onClearedClicked);
    connect(m_d->bottomToolBar, &CropBottomToolBar::cropRotate, this, QOverload<>::of(&CropTool::rotate));
    connect(m_d->bottomToolBar, &CropBottomToolBar::gridEnabled, this, &CropTool::enableGrid);
    connect(m_d->bottomToolBar, &CropBottomToolBar::pythonParamChanged, this, &CropTool::pythonParamChanged);
}

CropTool::~CropTool() = default;

void CropTool::setContextMenuRunner(ContextMenuRunner runner)
{
    cropContextMenuRunner() = std::move(runner);
}

QCursor CropTool::toolCursor() const
{
    return m_d->cropCursor;
}

void CropTool::onAttached() {}

void CropTool::onDetached() {}

CropBottomToolBar* CropTool::bottomToolBar() const
{
    return m_d->bottomToolBar;
}

int CropTool::mode() const
{
    return m_d->mode;
}

bool CropTool::isCropVisible() const
{
    return m_d->visible;
}

bool CropTool::isGridEnabled() const
{
    return m_d->gridEnabled;
}

bool CropTool::maintainsRatio() const
{
    return m_d->maintainRatio;
}

int CropTool::zoomFactor() const
{
    return m_d->zoomFactor;
}

QRectF CropTool::interactiveRect() const
{
    return m_d->interactiveRect;
}

int CropTool::currentGrabDirection() const
{
    return m_d->currentGrab ? m_d->currentGrab->direction() : -1;
}

QRect CropTool::markRect(int direction) const
{
    return m_d->resizeGrabs.at(size_t(direction))->markRect;
}

QRect CropTool::grabRect(int direction) const
{
    return m_d->resizeGrabs.at(size_t(direction))->grabRect;
}

QRect CropTool::rotateRect(int direction) const
{
    auto* corner = dynamic_cast<Private::RotateResizeGrab*>(m_d->resizeGrabs.at(size_t(direction)).get());
    return corner ? corner->rotateRect : QRect();
}

QRect CropTool::draggerRect() const
{
    return m_d->dragger.draggerRect;
}

QRect CropTool::centerRect() const
{
    return m_d->dragger.centerRect;
}

QRectF CropTool::targetRect() const
{
    return m_d->targetRect;
}

QRectF CropTool::cropRect() const
{
    return m_d->cropRect;
}

void CropTool::setCropRect(QRectF const& rect)
{
    // Presets and panels may hand in anything: nothing non-finite is taken,
    // and what is taken stays within a range that converts to int.
    if (!finiteCropRect(rect))
        return;
    const QRectF r(clampCoordinate(rect.x()), clampCoordinate(rect.y()), clampCoordinate(rect.width()),
        clampCoordinate(rect.height()));
    if (r == m_d->cropRect)
        return;
    prepareGeometryChange();
    m_d->cropRect = r;
    if (CropToolOptionsParam* param = m_d->param())
        param->cropRect
            = QRect(roundHalfUp(r.x()), roundHalfUp(r.y()), roundHalfUp(r.width()), roundHalfUp(r.height()));
    m_d->updateInteractiveRect();
    m_d->updateGridLines();
    m_d->updateResizeGrabs();
    m_d->updateDragger();
    if (!m_d->pressed)
        updateBottomToolBar();
    if (!m_d->visible) {
        m_d->visible = true;
        emit maintainRatioEnabled(true);
    }
    update();
}

QRectF CropTool::normalized(QRectF const& rect) const
{
    const QRectF n = rect.normalized();
    if (int(rotation()) % 90 != 0)
        return n;
    const QTransform turn = QTransform().rotate(rotation());
    QRectF m = turn.mapRect(n);
    m.moveCenter(turn.map(m_d->cropRect.center()));
    const QRectF f = m_d->fitCropRect(m, int(rotation()) % 180 != 0);
    if (f != m)
        return QTransform().rotate(-rotation()).mapRect(f);
    return n;
}

void CropTool::setSideKeepingRatio(double width, double height, bool widthGiven)
{
    const QRectF& c = m_d->cropRect;
    // The ratio needs a rectangle to take it from; a side of 0 (after a
    // width or height of 0) leaves the other side free.
    if (m_d->maintainRatio && c.width() > 0 && c.height() > 0) {
        if (widthGiven)
            height = std::max(1, int(width * c.height() / c.width()));
        else
            width = std::max(1, int(height * c.width() / c.height()));
    }
    setCropRect(normalized(QRectF(c.x(), c.y(), width, height)));
    emit cropRectChanged(m_d->cropRect);
}

void CropTool::setCropWidth(quint32 width)
{
    const double w = std::min(double(width), ToolGeometry::kCoordinateLimit);
    setSideKeepingRatio(w, int(m_d->cropRect.height()), true);
}

void CropTool::setCropHeight(quint32 height)
{
    const double h = std::min(double(height), ToolGeometry::kCoordinateLimit);
    setSideKeepingRatio(int(m_d->cropRect.width()), h, false);
}

void CropTool::setMaintainRatio(bool checked)
{
    m_d->maintainRatio = checked;
    if (!checked)
        m_d->bottomToolBar->selectDefaultItem();
}

void CropTool::onCroppedClicked()
{
    if (m_d->visible)
        emit cropped(m_d->cropRect);
}

void CropTool::onClearedClicked()
{
    m_d->cropRect = kNoCropRect;
    m_d->bottomToolBar->setVisibility(false);
    m_d->visible = false;
    emit cleared();
    update();
}

void CropTool::setToolDisenable()
{
    prepareGeometryChange();
    setRotation(0);
    m_d->cropRect = kNoCropRect;
    m_d->visible = false;
    m_d->bottomToolBar->setVisibility(false);
    update();
}

void CropTool::enableGrid()
{
    m_d->gridEnabled = !m_d->gridEnabled;
    update();
}

void CropTool::rotate()
{
    const QRectF& c = m_d->cropRect;
    QRectF turned(0, 0, int(c.height()), int(c.width()));
    turned.moveCenter(c.center());
    setCropRect(turned);
}

void CropTool::rotate(qreal angle)
{
    if (!std::isfinite(angle))
        return;
    angle = std::fmod(angle, 360.0);
    const qreal old = rotation();
    prepareGeometryChange();
    setRotation(angle);
    QRectF r = m_d->cropRect;
    r.moveCenter(QTransform().rotate(-(angle - old)).map(r.center()));
    CropToolOptionsParam* param = m_d->param();
    const QRect kept = param ? param->cropRect : QRect();
    setCropRect(r);
    if (param)
        param->cropRect = kept;
    updateBottomToolBar();
    if (param)
        param->rotationAngle = angle;
    if (!m_d->visible) {
        m_d->visible = true;
        emit maintainRatioEnabled(true);
    }
}

void CropTool::onTargetRectChanged(QRectF const& rect)
{
    prepareGeometryChange();
    m_d->targetRect = rect.normalized();
    emit targetRectChanged(m_d->targetRect);
    if (m_d->visible && m_d->initialTarget) {
        setCropRect(m_d->targetRect);
        emit cropRectChanged(m_d->targetRect);
        m_d->initialTarget = false;
    }
}

void CropTool::onZoomFactorChanged(int zoomPercent)
{
    m_d->zoomFactor = std::max(zoomPercent, 1);
    m_d->updateGridLines();
    m_d->updateResizeGrabs();
    m_d->updateDragger();
    m_d->bottomToolBar->setZoomFactor(m_d->zoomFactor);
    update();
}

void CropTool::onVisibleSceneRectChanged(QRectF const& rect)
{
    m_d->bottomToolBar->setVisibleSceneRect(rect);
    updateBottomToolBar();
}

void CropTool::updateBottomToolBar()
{
    const double h = CropToolConstants::HorizontalAdjustment, v = CropToolConstants::VerticalAdjustment;
    const QRectF bounds = mapRectToScene(m_d->cropRect.adjusted(-h, -v, h, v));
    m_d->bottomToolBar->setZoomFactor(m_d->zoomFactor);
    m_d->bottomToolBar->moveCenterBottom(bounds, 10);
}

void CropTool::setToolBarVisibility(bool visible)
{
    m_d->bottomToolBar->setVisibility(visible);
}

void CropTool::setToolBarItems()
{
    m_d->bottomToolBar->onLoadFiles();
}

void CropTool::itemSelectedChange(QString const& text)
{
    m_d->bottomToolBar->itemSelectedChange(text);
}

void CropTool::addSingleItem(QString const& name)
{
    m_d->bottomToolBar->addSingleItem(name);
}

void CropTool::setPythonParam(CropToolOptionsParam* param)
{
    m_d->bottomToolBar->setPythonParam(param);
}

QRectF CropTool::boundingRect() const
{
    const double h = CropToolConstants::HorizontalAdjustment, v = CropToolConstants::VerticalAdjustment;
    return QTransform().rotate(-rotation()).mapRect(m_d->targetRect.adjusted(-h, -v, h, v));
}

void CropTool::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_d->pressed)
        return;
    const QPoint p = roundHalfUp(event->pos());
    auto enter = [&](int mode, QCursor const& cursor, Private::ResizeGrab* grab) {
        if (m_d->mode != mode) {
            setCursor(cursor);
            m_d->mode = mode;
        }
        m_d->currentGrab = grab;
    };
    // A cleared rectangle has nothing to take hold of.
    if (m_d->visible && m_d->interactiveRect.contains(p)) {
        for (auto& grab : m_d->resizeGrabs) {
            QCursor cursor;
            if (const int answer = grab->contains(p, cursor)) {
                enter(answer, cursor, grab.get());
                return;
            }
        }
        if (m_d->dragger.draggerRect.contains(p)) {
            enter(Turning, m_d->dragger.draggerCursor, nullptr);
            return;
        }
        if (m_d->cropRect.contains(p)) {
            enter(Moving, m_d->moveCursor, nullptr);
            return;
        }
    }
    enter(Idle, m_d->cropCursor, nullptr);
}

void CropTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_d->bottomToolBar->setVisibility(false);
    m_d->pressed = true;
    if (m_d->mode == Resizing)
        m_d->pressedCropRect = m_d->cropRect;
    if (m_d->mode == Idle) {
        m_d->mode = Drawing;
        m_d->newRectStarted = false;
    }
}

void CropTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->buttons() == Qt::RightButton || m_d->mode == Idle || !m_d->pressed)
        return;
    const QPointF pos = event->pos(), last = event->lastPos();
    int dx = roundHalfUp(pos.x() - last.x()), dy = roundHalfUp(pos.y() - last.y());
    const QRectF& c = m_d->cropRect;
    switch (m_d->mode) {
    case Moving:
        setCropRect(c.translated(pos - last));
        break;
    case Resizing: {
        if (!m_d->currentGrab)
            break;
        const QRectF& s = m_d->pressedCropRect;
        // Keeping a ratio needs one to keep: from a side of 0 the resize is free.
        if (m_d->maintainRatio && s.width() > 0 && s.height() > 0)
            setCropRect(m_d->currentGrab->toRatioCropRect(s, pos, c));
        else
            setCropRect(m_d->currentGrab->toCropRect(c, dx, dy));
        break;
    }
    case Drawing:
        if (!m_d->newRectStarted) {
            prepareGeometryChange();
            setRotation(0);
            setCropRect(QRectF(mapFromScene(event->scenePos()), QSizeF(1, 1)));
            m_d->currentGrab = m_d->bottomRightGrab;
            m_d->maintainRatio = false;
            m_d->newRectStarted = true;
            // The event's positions were mapped with the old angle; the new
            // rectangle is drawn unturned, so it follows the pointer on screen.
            const QPointF moved = event->scenePos() - event->lastScenePos();
            dx = roundHalfUp(moved.x());
            dy = roundHalfUp(moved.y());
        }
        setCropRect(m_d->currentGrab->toCropRect(m_d->cropRect, dx, dy));
        break;
    case Rotating:
    case Turning: {
        const QPointF center = c.center();
        const double delta = QLineF(pos, center).angleTo(QLineF(last, center));
        const double old = rotation();
        const double turned = ToolGeometry::hundredthsWithinTurn(old + delta);
        prepareGeometryChange();
        setRotation(turned);
        // The centre keeps its place on screen: it turns back by what the
        // item turned (the truncated change, so no drift builds up).
        QRectF r = c;
        r.moveCenter(QTransform().rotate(-(turned - old)).map(center));
        if (CropToolOptionsParam* param = m_d->param())
            param->rotationAngle = turned;
        setCropRect(r);
        break;
    }
    default:
        break;
    }
}

void CropTool::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    if (m_d->mode == Rotating || m_d->mode == Turning)
        emit rotationReleased(rotation());
    if (m_d->mode == Drawing && m_d->newRectStarted) {
        m_d->bottomToolBar->selectDefaultItem();
        emit maintainRatioChecked(false);
        emit rotationReleased(0);
    }
    setCropRect(normalized(m_d->cropRect));
    m_d->pressed = false;
    if (m_d->visible) {
        m_d->bottomToolBar->setVisibility(true);
        updateBottomToolBar();
    }
    emit cropRectChanged(m_d->cropRect);
}

void CropTool::doMouseRelease(QGraphicsSceneMouseEvent* event)
{
    mouseReleaseEvent(event);
}

void CropTool::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    if (m_d->visible && m_d->mode != Idle)
        emit cropped(m_d->cropRect);
}

void CropTool::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    event->accept();
    QMenu menu;
    menu.setStyleSheet(QStringLiteral("QMenu{border: 4px solid #2f2f2f;background: #2f2f2f;color: #ffffff; "
                                      "spacing: 3px;}QMenu::item:selected{background-color: #888888;}"));
    QAction* apply = menu.addAction(tr("Apply"));
    QAction* clear = menu.addAction(tr("Clear"));
    QAction* turn = menu.addAction(tr("Rotate Crop Rectangle"));
    QAction* grid = menu.addAction(tr("Rule of Thirds"));
    const ContextMenuRunner& runner = cropContextMenuRunner();
    QAction* chosen = runner ? runner(menu, event->screenPos()) : menu.exec(event->screenPos());
    if (chosen == apply)
        onCroppedClicked();
    else if (chosen == clear)
        onClearedClicked();
    else if (chosen == turn)
        rotate();
    else if (chosen == grid)
        enableGrid();
}

void CropTool::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    if (!m_d->visible)
        return;
    const QRectF& c = m_d->cropRect;
    painter->setBrush(Qt::NoBrush);
    if (c != m_d->targetRect) {
        painter->save();
        // The surround is shaded in device pixels: the target as the view
        // shows it, less the crop rectangle as the item's frame turns it.
        const QTransform toDevice = painter->transform();
        const QTransform sceneToDevice = sceneTransform().inverted() * toDevice;
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(sceneToDevice.mapRect(m_d->targetRect));
        path.addPolygon(toDevice.map(QPolygonF(c)));
        path.closeSubpath();
        painter->resetTransform();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 128));
        painter->drawPath(path);
        painter->restore();
    }
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    const QPaintDevice* device = painter->device();
    const double w = (device ? device->logicalDpiX() / 96.0 : 1.0) * (100.0 / m_d->zoomFactor);
    QPen pen(Qt::white, w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    painter->drawRect(c);
    if (m_d->gridEnabled) {
        QPen dashed = pen;
        dashed.setStyle(Qt::DashLine);
        painter->setPen(dashed);
        painter->drawLines(m_d->verticalGridLines);
        painter->drawLines(m_d->horizontalGridLines);
        painter->setPen(pen);
    }
    for (const auto& grab : m_d->resizeGrabs)
        painter->drawRect(grab->markRect);
    painter->drawRect(m_d->dragger.centerRect);
    painter->drawRect(m_d->dragger.draggerRect);
    const QPoint ctr = roundHalfUp(c.center());
    const int x = ctr.x() + int(w);
    painter->drawLine(QPointF(x, ctr.y()), QPointF(x, int(ctr.y() - 45 * w)));
}
