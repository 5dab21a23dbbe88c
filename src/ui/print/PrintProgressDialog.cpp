#include "ui/print/PrintProgressDialog.h"

#include "ui/print/PrintPreviewWidget.h"
#include "ui/print/PrintQueue.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

PrintProgressDialog::PrintProgressDialog(PrintQueue* queue, QWidget* parent)
    : QDialog(parent),
      m_listView(new QTreeWidget(this)),
      m_printerComboBox(new QComboBox(this)),
      m_pauseButton(new QPushButton(tr("Print"), this)),
      m_previewWidget(new PrintPreviewWidget(this, "m_previewWidget")),
      m_queue(queue)
{
    m_previewWidget->setQueue(queue);
    m_previewWidget->setMinimumSize(240, 300);
    setWindowTitle(queue ? queue->name() : QString());
    m_listView->setColumnCount(2);
    m_listView->setHeaderLabels({tr("Image"), tr("Status")});
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setRootIsDecorated(false);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_printerComboBox);
    column->addWidget(m_previewWidget, 1);
    column->addWidget(m_listView);
    column->addWidget(m_pauseButton);
    connect(m_pauseButton, &QPushButton::clicked, this, [this] {
        if (!m_queue)
            return;
        m_queue->hitPrintButton();
        m_queue->doPause();
    });
}

void PrintProgressDialog::forgetQueue()
{
    m_queue = nullptr;
    m_previewWidget->setQueue(nullptr);
    m_listView->clear();
}

int PrintProgressDialog::currentPage() const
{
    return m_previewWidget->currentPage();
}

void PrintProgressDialog::setCurrentPage(int page)
{
    m_previewWidget->setCurrentPage(page);
}

void PrintProgressDialog::updatePageRange(int page, int pages)
{
    m_previewWidget->setCurrentPage(page);
    m_pageCount = pages;
}

void PrintProgressDialog::enablePrintButton(bool paused)
{
    m_pauseButton->setEnabled(paused);
}

void PrintProgressDialog::enableDialogControls(bool enabled)
{
    m_controlsEnabled = enabled;
    m_printerComboBox->setEnabled(enabled);
}

void PrintProgressDialog::printToFileEditingFinished()
{
    if (m_queue)
        m_printerComboBox->setToolTip(m_queue->fileOutput ? m_queue->fileName : m_queue->printerName);
}
