#include "ui/print/PrintPreviewWidget.h"

#include "ui/print/PrintQueue.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPrinter>
#include <QResizeEvent>

namespace {

constexpr int kPreviewPriority = 110000;

} // namespace

PrintPreviewWidget::PrintPreviewWidget(QWidget* parent, const char* name) : QWidget(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setBasePriority(kPreviewPriority);
}

PrintPreviewWidget::~PrintPreviewWidget()
{
    setQueue(nullptr);
}

void PrintPreviewWidget::setQueue(PrintQueue* queue)
{
    if (!queue && m_renderer) {
        m_renderer->forgetQueue();
        removeAsset(BaseAssetPtr(m_renderer.get()));
        m_renderer = AssetPtr<PrintPageAsset>();
        m_regenPending = false;
    }
    if (!queue && m_renderPainter.isActive())
        m_renderPainter.end();
    m_queue = queue;
}

void PrintPreviewWidget::regenPreview()
{
    if (m_renderer) {
        m_regenPending = true;
        return;
    }
    if (!m_queue || !m_queue->printer())
        return;
    QPrinter* printer = m_queue->printer();
    const double W = width() - 4;
    const double H = height() - 4;
    if (W <= 0 || H <= 0)
        return;
    const QMarginsF margins = printer->pageLayout().marginsPixels(printer->resolution());
    const int left = int(margins.left());
    const int top = int(margins.top());
    const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
    const double pw = paper.width();
    const double ph = paper.height();
    if (pw <= 0 || ph <= 0)
        return;
    double s;
    QSize size;
    if (H / ph > W / pw) {
        s = W / pw;
        size = QSize(int(W), int(ph / pw * W));
    } else {
        s = H / ph;
        size = QSize(int(pw / ph * H), int(H));
    }
    if (m_image.size() != size)
        m_image = QImage(size, QImage::Format_RGB32);
    m_queue->previewItems().clear();

    QPainter painter(&m_image);
    painter.eraseRect(m_image.rect());
    PrintLayout* layout = m_queue->layout();
    const int n = layout ? layout->numImages() : 0;
    if (n == 0) {
        painter.drawText(m_image.rect(), Qt::AlignHCenter | Qt::AlignVCenter,
                         QCoreApplication::translate("QWidget", "No Images Fit"));
        return;
    }
    painter.scale(s, s);
    painter.translate(left, top);
    const bool printing = !m_queue->printingItems().isEmpty();
    const QList<PrintItem*>& list = printing && m_currentPage == 1 ? m_queue->printingItems() : m_queue->waitingItems();
    const int first = printing ? (m_currentPage == 1 ? 0 : n * (m_currentPage - 2)) : n * (m_currentPage - 1);
    for (const PrintCell& cell : layout->cells()) {
        const int index = first + cell.image;
        if (index < 0 || index >= list.size())
            PrintLayout::paintCell(&painter, printer, cell);
    }
    for (int i = 0; i < n; ++i)
        if (first + i >= 0 && first + i < list.size())
            m_queue->previewItems().append(list.at(first + i));
    painter.end();

    if (m_queue->previewItems().isEmpty())
        return;
    m_renderPainter.begin(&m_image);
    m_renderer = AssetPtr<PrintPageAsset>(new PrintPageAsset(m_queue, &m_renderPainter, &m_image));
    addAsset(BaseAssetPtr(m_renderer.get()), 0);
    startAsset(BaseAssetPtr(m_renderer.get()));
}

void PrintPreviewWidget::assetComplete(const BaseAssetPtr& asset, int)
{
    if (!m_renderer || asset.get() != m_renderer.get())
        return;
    removeAsset(asset);
    m_renderer = AssetPtr<PrintPageAsset>();
    if (m_renderPainter.isActive())
        m_renderPainter.end();
    if (m_regenPending) {
        m_regenPending = false;
        regenPreview();
    }
    update();
}

void PrintPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int x = (width() - m_image.width()) / 2;
    const int y = (height() - m_image.height()) / 2;
    painter.drawImage(x, y, m_image);
    painter.drawRect(x, y, m_image.width() - 1, m_image.height() - 1);
}

void PrintPreviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_queue)
        return;
    regenPreview();
    update();
}
