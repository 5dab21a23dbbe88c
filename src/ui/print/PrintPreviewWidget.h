// One page of a print queue as it will print: the sheet scaled to fit the
// widget, the outlines of the cells that have no image on this page, and the
// page's images drawn by the same page asset that prints. At most one page
// renders at a time; asks made meanwhile collapse into one redraw after it.
#pragma once

#include "tasks/assets/AssetRequestor.h"
#include "ui/print/PrintPageAsset.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

class PrintQueue;

class PrintPreviewWidget : public QWidget, public AssetRequestor
{
public:
    explicit PrintPreviewWidget(QWidget* parent = nullptr, const char* name = nullptr);
    ~PrintPreviewWidget() override;

    PrintQueue* queue() const { return m_queue; }
    // Null: the queue is going; a page still rendering is given up.
    void setQueue(PrintQueue* queue);
    // Counted from 1.
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page) { m_currentPage = page; }

    // Recomputes the page image (or marks a redraw while a page renders).
    void regenPreview();
    const QImage& previewImage() const { return m_image; }
    bool rendering() const { return bool(m_renderer); }

    void assetComplete(const BaseAssetPtr& asset, int error) override;
    void assetChanged(const BaseAssetPtr&) override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PrintQueue* m_queue = nullptr;
    QImage m_image;
    AssetPtr<PrintPageAsset> m_renderer;
    bool m_regenPending = false;
    QPainter m_renderPainter;
    int m_currentPage = 1;
};
