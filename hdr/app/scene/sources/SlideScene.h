// The tray's scene: its slides left to right in the order of the step's
// source repository, which it tells of every insert, removal, reload, change
// of the focused source and, under multiple selection, of the selected set.
#pragma once

#include "app/scene/sources/ImageLoader.h"
#include "app/scene/sources/SlideController.h"

#include <QGraphicsScene>
#include <QList>

struct ExifInfo;
class SlideThumbnailItem;

class SlideScene : public QGraphicsScene, public SlideController
{
    Q_OBJECT
public:
    explicit SlideScene(QObject* parent);
    ~SlideScene() override;

    // LogicException "manipulatable is null" without a repository,
    // InvalidArgumentException "null item given", LogicException
    // "duplicated item add"; the repository's refusal passes through.
    void addSlideThumbnailItem(HDRImage const& image, SlideThumbnailItem* slide) override;
    // The focus goes to the removed slide's neighbour; the slide is deleted
    // later. "non-existed item remove" for a slide not in the tray.
    void removeSlideThumbnailItem(SlideThumbnailItem* slide) override;
    // InvalidArgumentException "index out of range".
    void reloadSlideThumbnailItem(HDRImage const& image, int index) override;
    void rearrange() override;
    void rearrangeAfter(SlideThumbnailItem* slide) override;
    void setManipulatable(PhasePivotsManipulatable* manipulatable) override;
    void setSelectPolicy(SelectPolicy policy) override;
    void selectAll() override;
    void selectFocus() override;
    void switchFocusAfterAddItems() override;
    void switchFocusAfterReloadItems() override;
    QSharedPointer<ExifInfo> primaryImageEXIFInfo() const override;

    PhasePivotsManipulatable* manipulatable() const { return m_manipulatable; }
    QList<SlideThumbnailItem*> const& slides() const { return m_slides; }
    int focusIndex() const { return m_focusIndex; }
    SelectPolicy selectPolicy() const { return m_selectPolicy; }
    SlideThumbnailItem* focusSlideThumbnailItem() const;
    // The repository's: what every further source must match.
    MergeSourceConstraint constraint() const;
    bool canRemoveSelected() const;
    // Every slide out, the last first; or all but `keep`.
    void clear();
    void clearExcept(SlideThumbnailItem* keep);
    void rearrangeAfter(int index);
    // As wide as the slides; the height stays what it was.
    void updateSceneRect();
    void notifySelected(QList<int> const& indexes);
    void notifySwitched(int previous, int current);
    void notifyRemoved(int previous, int current);

signals:
    void focusLost();
    void focusRegained();

private slots:
    void onSelectionChanged();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    PhasePivotsManipulatable* repository() const;
    void followSelection();

    PhasePivotsManipulatable* m_manipulatable = nullptr;
    int m_focusIndex = -1;
    int m_savedFocusIndex = -1;
    QList<SlideThumbnailItem*> m_slides;
    SelectPolicy m_selectPolicy = SingleSelection;
};
