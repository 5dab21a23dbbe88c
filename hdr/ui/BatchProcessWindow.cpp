#include "ui/BatchProcessWindow.h"

#include "app/base/AppEntryEvent.h"
#include "ui/widgets/ThumbnailGroupScene.h"

#include <QFileInfo>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

ThumbnailToolBar::ThumbnailToolBar(QWidget* parent) : QWidget(parent), m_summary(new QLabel)
{
    auto* layout = new QHBoxLayout(this);
    m_summary->setStyleSheet(QStringLiteral("color: #C8C8C8;"));
    layout->addWidget(m_summary);
    setMinimumHeight(40);
}

bool ThumbnailToolBar::event(QEvent* e)
{
    if (AppEntryEvent::LoadImage == QEvent::None || e->type() != AppEntryEvent::LoadImage)
        return QWidget::event(e);
    const QStringList paths = static_cast<AppEntryEvent*>(e)->paths();
    if (!paths.isEmpty()) {
        m_paths += paths;
        if (m_controller)
            m_controller->loadImagesByList(paths);
        QStringList names;
        for (QString const& path : m_paths)
            names << QFileInfo(path).fileName();
        m_summary->setText(names.join(QStringLiteral("   ")));
    }
    e->accept();
    return true;
}

BatchProcessControlPanel::BatchProcessControlPanel(QWidget* parent)
    : QWidget(parent), m_reporterOwner(new QObject), m_reporter(m_reporterOwner)
{
    setMinimumWidth(240);
}

void BatchProcessControlPanel::reset()
{
    m_reset = true;
}

BatchProcessWindow::BatchProcessWindow()
    : m_toolBar(new ThumbnailToolBar), m_view(new QGraphicsView(new ThumbnailGroupScene(nullptr))),
      m_panel(new BatchProcessControlPanel)
{
    m_view->scene()->setParent(m_view);
    m_engine = static_cast<ThumbnailGroupScene*>(m_view->scene());
    m_view->setBackgroundBrush(QColor(38, 38, 38));
    m_view->setFrameShape(QFrame::NoFrame);
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(m_toolBar);
    left->addWidget(m_view, 1);
    columns->addLayout(left, 1);
    columns->addWidget(m_panel);
}

BatchProcessWindow::~BatchProcessWindow() = default;

BatchProcessCore::BatchProcessCore(GroupEngine* engine, QWeakPointer<QObject> const& reporter, QObject* scene,
                                   QWidget* parent)
    : QObject(parent), m_loadNotifiee(new BatchImageLoadNotifiee(reporter, scene), &QObject::deleteLater),
      m_loader(std::make_unique<BatchImageLoaderControllerImpl>(m_loadNotifiee.toWeakRef())),
      m_group(std::make_unique<BatchGroupEngineController>(engine)),
      m_process(new BatchProcessController(this)), m_adjustments(std::make_unique<DefaultAdjustmentsEngineController>(&m_optimizeEngine, &m_whiteBalanceEngine,
                                                                         &m_vibrancyEngine))
{
}
