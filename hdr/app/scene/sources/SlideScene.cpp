#include "app/scene/sources/SlideScene.h"

#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/scene/sources/PhasePivotsRepository.h"
#include "app/scene/sources/SlideThumbnailItem.h"

#include <QGraphicsSceneMouseEvent>
#include <QSignalBlocker>

SlideScene::SlideScene(QObject* parent) : QGraphicsScene(parent)
{
    setStickyFocus(false);
    setItemIndexMethod(QGraphicsScene::NoIndex);
    connect(this, &QGraphicsScene::selectionChanged, this, &SlideScene::onSelectionChanged);
}

SlideScene::~SlideScene()
{
    // The base class deletes the slides; their going is no change of
    // selection anyone may hear of.
    blockSignals(true);
    m_slides.clear();
}

PhasePivotsManipulatable* SlideScene::repository() const
{
    if (!m_manipulatable)
        throw LogicException(QStringLiteral("manipulatable is null"));
    return m_manipulatable;
}

void SlideScene::setManipulatable(PhasePivotsManipulatable* manipulatable)
{
    m_manipulatable = manipulatable;
}

void SlideScene::setSelectPolicy(SelectPolicy policy)
{
    m_selectPolicy = policy;
    if (policy == MultipleSelection)
        m_savedFocusIndex = m_focusIndex;
}

SlideThumbnailItem* SlideScene::focusSlideThumbnailItem() const
{
    return m_focusIndex >= 0 && m_focusIndex < m_slides.size() ? m_slides.at(m_focusIndex) : nullptr;
}

MergeSourceConstraint SlideScene::constraint() const
{
    return repository()->constraint();
}

QSharedPointer<ExifInfo> SlideScene::primaryImageEXIFInfo() const
{
    return repository()->first().getSharedEXIFInfo();
}

bool SlideScene::canRemoveSelected() const
{
    return m_selectPolicy == SingleSelection && !selectedItems().isEmpty();
}

void SlideScene::clear()
{
    for (int k = m_slides.size() - 1; k >= 0; --k)
        removeSlideThumbnailItem(m_slides.at(k));
}

void SlideScene::clearExcept(SlideThumbnailItem* keep)
{
    for (int k = m_slides.size() - 1; k >= 0; --k)
        if (m_slides.at(k) != keep)
            removeSlideThumbnailItem(m_slides.at(k));
}

void SlideScene::rearrange()
{
    qreal x = 0;
    for (SlideThumbnailItem* slide : m_slides) {
        slide->setPos(x, 0);
        x += slide->boundingRect().width();
    }
    updateSceneRect();
}

void SlideScene::rearrangeAfter(int index)
{
    if (index < 0 || index >= m_slides.size())
        return;
    SlideThumbnailItem* anchor = m_slides.at(index);
    qreal x = anchor->x() + anchor->boundingRect().width();
    for (int k = index + 1; k < m_slides.size(); ++k) {
        m_slides.at(k)->setPos(x, 0);
        x += m_slides.at(k)->boundingRect().width();
    }
}

void SlideScene::rearrangeAfter(SlideThumbnailItem* slide)
{
    if (!slide)
        throw InvalidArgumentException(QStringLiteral("null item given"));
    const int index = m_slides.indexOf(slide);
    if (index < 0)
        throw LogicException(QStringLiteral("none-existed item"));
    rearrangeAfter(index);
    updateSceneRect();
}

void SlideScene::updateSceneRect()
{
    const QRectF current = sceneRect();
    if (m_slides.isEmpty()) {
        setSceneRect(current.x(), current.y(), -1, -1);
        return;
    }
    SlideThumbnailItem* last = m_slides.last();
    setSceneRect(current.x(), current.y(), last->x() + last->boundingRect().width(), current.height());
}

void SlideScene::addSlideThumbnailItem(HDRImage const& image, SlideThumbnailItem* slide)
{
    if (!m_manipulatable) {
        delete slide;
        throw LogicException(QStringLiteral("manipulatable is null"));
    }
    if (!slide)
        throw InvalidArgumentException(QStringLiteral("null item given"));
    if (m_slides.contains(slide))
        throw LogicException(QStringLiteral("duplicated item add"));
    addItem(slide);
    int k = 0;
    try {
        k = m_manipulatable->insertSource(image);
    } catch (...) {
        // Refused (another size, say): no slide is left without a source.
        removeItem(slide);
        delete slide;
        throw;
    }
    m_slides.insert(k, slide);
    rearrange();
    setFocusItem(slide, Qt::MouseFocusReason);
    if (m_focusIndex == -1)
        emit focusRegained();
    // The old focus moved right when the new slide went in before it.
    const int previous = m_focusIndex >= k ? m_focusIndex + 1 : m_focusIndex;
    m_manipulatable->switchSource(previous, k);
    m_focusIndex = k;
}

void SlideScene::removeSlideThumbnailItem(SlideThumbnailItem* slide)
{
    PhasePivotsManipulatable* sources = repository();
    if (!slide)
        throw InvalidArgumentException(QStringLiteral("null item given"));
    const int d = m_slides.indexOf(slide);
    if (d < 0)
        throw LogicException(QStringLiteral("non-existed item remove"));
    slide->setSelected(false);
    if (m_slides.size() < 2) {
        sources->switchSource(d, -1);
        sources->removeSource(d);
        removeItem(slide);
        m_slides.removeAt(d);
        setFocusItem(nullptr);
        emit focusLost();
        m_focusIndex = -1;
    } else {
        SlideThumbnailItem* neighbour = m_slides.at(d == 0 ? 1 : d - 1);
        setFocusItem(neighbour, Qt::MouseFocusReason);
        neighbour->setSelected(true);
        sources->switchSource(d, d == 0 ? 1 : d - 1);
        sources->removeSource(d);
        removeItem(slide);
        m_slides.removeAt(d);
        if (d <= 1) {
            m_focusIndex = 0;
            rearrange();
        } else {
            m_focusIndex = d - 1;
            rearrangeAfter(d - 1);
        }
    }
    updateSceneRect();
    slide->deleteLater();
}

void SlideScene::reloadSlideThumbnailItem(HDRImage const& image, int index)
{
    PhasePivotsManipulatable* sources = repository();
    if (index < 0 || index >= m_slides.size())
        throw InvalidArgumentException(QStringLiteral("index out of range"));
    m_slides.at(index)->setPreviewImage(image, image.getFilePath());
    sources->reloadAt(image, index);
}

void SlideScene::onSelectionChanged()
{
    // Reached from Qt's selection handling (clicks, rubber bands): nothing
    // may unwind into it.
    try {
        followSelection();
    } catch (std::exception const& error) {
        qWarning("SlideScene::onSelectionChanged: %s", error.what());
    }
}

void SlideScene::followSelection()
{
    PhasePivotsManipulatable* sources = repository();
    QList<int> selected;
    for (QGraphicsItem* item : selectedItems()) {
        const int index = m_slides.indexOf(qgraphicsitem_cast<SlideThumbnailItem*>(item));
        if (index >= 0)
            selected << index;
    }
    if (selected.isEmpty()) {
        emit focusLost();
        return;
    }
    if (!selected.contains(m_focusIndex)) {
        const int f = selected.first();
        setFocusItem(m_slides.at(f), Qt::MouseFocusReason);
        if (m_focusIndex == -1)
            emit focusRegained();
        sources->switchSource(m_focusIndex, f);
        m_focusIndex = f;
    }
    if (m_selectPolicy == SingleSelection)
        emit focusRegained();
    else
        sources->selectSources(selected);
}

void SlideScene::selectAll()
{
    {
        const QSignalBlocker blocker(this);
        for (SlideThumbnailItem* slide : m_slides)
            slide->setSelected(true);
    }
    emit selectionChanged();
}

void SlideScene::selectFocus()
{
    {
        const QSignalBlocker blocker(this);
        for (int k = 0; k < m_slides.size(); ++k)
            m_slides.at(k)->setSelected(k == m_savedFocusIndex);
    }
    emit selectionChanged();
    update();
}

void SlideScene::switchFocusAfterAddItems()
{
    // An import whose every file failed leaves nothing to focus.
    if (m_focusIndex == 0 || m_slides.isEmpty())
        return;
    const int previous = m_focusIndex;
    {
        const QSignalBlocker blocker(this);
        for (SlideThumbnailItem* slide : m_slides)
            slide->setSelected(false);
        setFocusItem(m_slides.first(), Qt::MouseFocusReason);
        m_slides.first()->setSelected(true);
    }
    repository()->switchSource(previous, 0);
    m_focusIndex = 0;
    emit focusRegained();
}

void SlideScene::switchFocusAfterReloadItems()
{
    if (m_focusIndex <= 0 || m_focusIndex >= m_slides.size())
        return;
    setFocusItem(m_slides.at(m_focusIndex), Qt::OtherFocusReason);
    repository()->switchSource(0, m_focusIndex);
}

void SlideScene::notifySelected(QList<int> const& indexes)
{
    repository()->selectSources(indexes);
}

void SlideScene::notifySwitched(int previous, int current)
{
    repository()->switchSource(previous, current);
}

void SlideScene::notifyRemoved(int previous, int current)
{
    PhasePivotsManipulatable* sources = repository();
    sources->switchSource(previous, current);
    sources->removeSource(previous);
}

void SlideScene::focusInEvent(QFocusEvent*)
{
    // The focused slide stays what the viewer shows, whatever has the
    // keyboard focus.
}

void SlideScene::focusOutEvent(QFocusEvent*) {}

void SlideScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) {}

void SlideScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_selectPolicy == SingleSelection) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    // Taken either way, so the view starts no rubber band over the set.
    event->accept();
    const QList<QGraphicsItem*> under = items(event->scenePos());
    if (under.isEmpty())
        return;
    if (auto* slide = qgraphicsitem_cast<SlideThumbnailItem*>(under.last())) {
        slide->setSelected(!slide->isSelected());
        update();
    }
}
