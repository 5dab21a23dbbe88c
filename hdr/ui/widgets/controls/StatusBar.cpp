#include "ui/widgets/controls/StatusBar.h"

#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QVariant>

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent),
      m_status(new QLabel(tr("Brivora:For Help, press F1"), this)),
      m_progress(new QProgressBar(this)),
      m_imageInfo(new QLabel(this)),
      m_cancel(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    setProperty("name", QStringLiteral("statusbar"));
    m_cancel->setContext(Qt::WindowShortcut);
    connect(m_cancel, &QShortcut::activated, this, &StatusBar::cancelled);
    m_progress->hide();
    m_progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_imageInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    insertPermanentWidget(0, m_status, 0);
    insertPermanentWidget(1, m_progress, 1);
    insertPermanentWidget(2, m_imageInfo, 1);
    setSizeGripEnabled(false);
}

StatusBar::~StatusBar() = default;

void StatusBar::notifyActionStarted(QString actionDesc, int initProgress)
{
    m_imageInfo->hide();
    m_progress->show();
    m_status->setText(QStringLiteral("Press ESC to Abort\t%1").arg(actionDesc));
    m_progress->setValue(initProgress);
}

void StatusBar::notifyProgressValueChanged(int value)
{
    m_progress->setValue(value);
}

void StatusBar::notifyActionEnd()
{
    m_imageInfo->show();
    m_progress->hide();
    m_status->clear();
}

void StatusBar::updateStatus(QString statusDesc)
{
    m_status->setText(statusDesc);
}

void StatusBar::updateImageInfo(QString info)
{
    m_imageInfo->setText(info);
}

StatusBarNotifier::StatusBarNotifier(StatusBar* bar, QObject* parent) : QObject(parent), m_bar(bar) {}

StatusBarNotifier::~StatusBarNotifier() = default;
