#include "ui/StepItems.h"

#include "app/AppEntryEvent.h"
#include "app/HDRException.h"
#include "app/MergeSlideSourceGuard.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

StepPage::StepPage(QString const& title, QWidget* parent) : QWidget(parent), m_title(new QLabel(title))
{
    auto* layout = new QVBoxLayout(this);
    m_title->setObjectName(QStringLiteral("steptitle"));
    m_title->setStyleSheet(QStringLiteral("color: #F0F0F0; font-size: 16px; padding: 8px;"));
    layout->addWidget(m_title);
    layout->addStretch(1);
}

TitledNavigateItem::TitledNavigateItem(QString const& title) : m_page(new StepPage(title)) {}

TitledNavigateItem::~TitledNavigateItem()
{
    delete m_page;
}

ThumbnailSlideBar::ThumbnailSlideBar(QWidget* parent) : QWidget(parent), m_summary(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    m_summary->setStyleSheet(QStringLiteral("color: #C8C8C8;"));
    layout->addWidget(m_summary);
    setMinimumHeight(60);
}

bool ThumbnailSlideBar::event(QEvent* e)
{
    if (AppEntryEvent::LoadImage == QEvent::None || e->type() != AppEntryEvent::LoadImage)
        return QWidget::event(e);
    e->accept();
    if (m_guard) {
        try {
            m_guard->tryImport();
        } catch (CancellationException const&) {
            return true;
        }
    }
    m_paths += static_cast<AppEntryEvent*>(e)->paths();
    QStringList names;
    for (QString const& path : m_paths)
        names << QFileInfo(path).fileName();
    m_summary->setText(names.join(QStringLiteral("   ")));
    return true;
}

SlideNavigateItem::SlideNavigateItem(QString const& title) : TitledNavigateItem(title), m_slides(new ThumbnailSlideBar)
{
    page()->layout()->addWidget(m_slides);
}

MergeNavigateItem::MergeNavigateItem() : SlideNavigateItem(tr("Merge")) {}

SplitNavigateItem::SplitNavigateItem() : SlideNavigateItem(tr("Split")) {}

AdjustmentsNavigateItem::AdjustmentsNavigateItem() : TitledNavigateItem(tr("Adjustments")) {}

FineTuneNavigateItem::FineTuneNavigateItem() : TitledNavigateItem(tr("Fine-tune")) {}

bool FineTuneNavigateItem::event(QEvent* e)
{
    if (e->type() == QEvent::Quit) {
        e->accept();
        return true;
    }
    return TitledNavigateItem::event(e);
}
