// The batch tray as the user sees it: the grouped scene in a view that keeps
// the groups as wide as the viewport, hints at "Add Photos" while empty,
// deletes the selected photos on Delete and counts the photos; and the tool
// bar above it, which brings photos in through the batch loader and shows
// the count.
#pragma once

#include <QGraphicsView>
#include <QWidget>

class BatchImageLoaderController;
class GroupEngine;
class QShortcut;
class ThumbnailGroupScene;
class Ui_ThumbnailToolBar;

class ThumbnailGroupView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ThumbnailGroupView(QWidget* parent = nullptr);

    GroupEngine* groupEngine() const;
    ThumbnailGroupScene* groupScene() const { return m_scene; }
    void configGroupView();
    qint32 photoCount() const { return m_count; }

public slots:
    void refresh();

signals:
    void groupCountChanged(qint32 count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void ontThumbnailAdded();
    void selectAllThumbnails();

private:
    ThumbnailGroupScene* m_scene;
    QShortcut* m_selectAll;
    qint32 m_count = 0;
};

class ThumbnailToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbnailToolBar(QWidget* parent = nullptr);
    ~ThumbnailToolBar() override;
    ThumbnailToolBar(ThumbnailToolBar const&) = delete;
    ThumbnailToolBar& operator=(ThumbnailToolBar const&) = delete;

    // Not owned.
    void setBatchImageLoaderController(BatchImageLoaderController* controller);
    BatchImageLoaderController* batchImageLoaderController() const { return m_controller; }
    Ui_ThumbnailToolBar* form() const { return m_ui; }

public slots:
    // LogicException "no loader controller" before one is set.
    void onImportFiles();
    void onThumbnailItemCountChanged(qint32 count);

signals:
    void aboutToRefresh();

protected:
    // The start-up file list arrives as a load-image event.
    bool event(QEvent* event) override;

private:
    Ui_ThumbnailToolBar* m_ui;
    BatchImageLoaderController* m_controller = nullptr;
};
