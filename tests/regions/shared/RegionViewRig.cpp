#include "RegionViewRig.h"

#include "CameraTestSupport.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace regionstest {

void HostItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->fillRect(boundingRect(), QColor(70, 90, 110));
}

void RegionViewRig::SetUp()
{
    BulkFixture::SetUp();
    // As large as the view, so that the shapes stay within the area limit.
    m_version = ready(versionOf(QStringLiteral("shape.jpg"), cameratest::makeJpeg(400, 300)));
    ASSERT_TRUE(m_version);
    ASSERT_EQ(m_version->mipSize(0), QSize(400, 300));
    Commander::instance()->clear();

    m_view.reset(new QGraphicsView(&m_scene));
    m_view->setFixedSize(420, 320);
    m_view->setSceneRect(0, 0, 400, 300);
    m_view->setMouseTracking(true);
    m_host = new HostItem;
    m_scene.addItem(m_host);
    m_surface = new QGraphicsRectItem(QRectF(0, 0, 400, 300), m_host);
    m_surface->setPen(Qt::NoPen);
    m_view->show();
}

void RegionViewRig::TearDown()
{
    m_view.reset();
    delete m_host;
    m_host = nullptr;
    Commander::instance()->clear();
    m_version = Version();
    BulkFixture::TearDown();
}

void RegionViewRig::addLayerWith(SettingsRegion* region, int layerId, int layerPos)
{
    QMap<int, SettingsRegion*> regions{{region->regionid, region}};
    auto* layer = new SettingsLayer(new OptionList(true), regions);
    layer->layerId = layerId;
    layer->layerPos = layerPos;
    auto* change = new Settings(false);
    change->addLayer(layer);
    QList<DbID> ids{m_version->id()};
    ASSERT_TRUE(Commander::instance()->push(new SettingsChangedCmd(ids, change, QStringLiteral("Add Layer"), {})));
    m_version->settingsAsset()->closeCurrentHistory();
}

SettingsRegion* RegionViewRig::liveRegion(int layerId, int regionId) const
{
    SettingsLayer* layer = m_version->settingsAsset()->settings.layerByID(layerId);
    return layer ? layer->regions.value(regionId) : nullptr;
}

namespace {

void sendMouse(QGraphicsView& view, QEvent::Type type, QPointF scenePos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    const QPoint at = view.mapFromScene(scenePos);
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(view.viewport(), &event);
}

} // namespace

void RegionViewRig::press(QPointF scenePos, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    sendMouse(*m_view, QEvent::MouseButtonPress, scenePos, button, button, modifiers);
}

void RegionViewRig::move(QPointF scenePos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    sendMouse(*m_view, QEvent::MouseMove, scenePos, Qt::NoButton, buttons, modifiers);
}

void RegionViewRig::release(QPointF scenePos, Qt::MouseButton button)
{
    sendMouse(*m_view, QEvent::MouseButtonRelease, scenePos, button, Qt::NoButton, Qt::NoModifier);
}

void RegionViewRig::hover(QPointF scenePos, Qt::KeyboardModifiers modifiers)
{
    move(scenePos, Qt::NoButton, modifiers);
}

void RegionViewRig::wheel(QPointF scenePos, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPoint at = m_view->mapFromScene(scenePos);
    QWheelEvent event(QPointF(at), QPointF(m_view->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view->viewport(), &event);
}

void RegionViewRig::key(int key, bool press, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers,
                    key == Qt::Key_BracketLeft ? QStringLiteral("[") : key == Qt::Key_BracketRight ? QStringLiteral("]") : QString());
    QApplication::sendEvent(m_view->viewport(), &event);
}

void RegionViewRig::screenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    m_view->viewport()->update();
    QApplication::processEvents();
    EXPECT_TRUE(m_view->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name));
}

} // namespace regionstest
