#include "ui/panels/ThumbnailSlideBar.h"

#include "app/base/AppEntryEvent.h"
#include "app/base/HDRException.h"
#include "app/base/Style.h"
#include "core/state/UserPrompt.h"
#include "ui/panels/MergeSlideSourceGuard.h"
#include "ui/widgets/thumbs/SlideView.h"
#include "ui/panels/ThumbnailSlideBarForm.h"

#include <QKeyEvent>
#include <QPalette>

ThumbnailSlideBar::ThumbnailSlideBar(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_ThumbnailSlideBar), m_view(nullptr)
{
    m_ui->setupUi(this);
    m_view = new SlideView(this);
    m_ui->horizontalLayout->addWidget(m_view, 0);
    initStyleConnections();
}

ThumbnailSlideBar::ThumbnailSlideBar(SlideView* view, QWidget* parent)
    : QWidget(parent), m_ui(new Ui_ThumbnailSlideBar), m_view(view)
{
    m_ui->setupUi(this);
    m_ui->horizontalLayout->addWidget(m_view, 0);
    initStyleConnections();
    m_ui->removeThumbnailPushButton->setEnabled(false);
}

ThumbnailSlideBar::~ThumbnailSlideBar()
{
    // The view outlives the form (a child, deleted later by QWidget).
    disconnect(m_view, nullptr, this, nullptr);
    delete m_ui;
}

void ThumbnailSlideBar::initStyleConnections()
{
    // The light button pictures and the grey slides are drawn for a dark
    // tray, whatever the application's palette.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    setPalette(dark);
    setAutoFillBackground(true);
    m_view->setBackgroundBrush(QColor(64, 64, 64));
    m_view->setFrameShape(QFrame::NoFrame);
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/slidethumbnailview.css"));
    connect(m_ui->importThumbnailPushButton, &QPushButton::clicked, this, &ThumbnailSlideBar::onImportFromFileSystem);
    connect(m_ui->removeThumbnailPushButton, &QPushButton::clicked, this, &ThumbnailSlideBar::onRemoveSelected);
    connect(m_view, &SlideView::removeEnableStateChanged, this, &ThumbnailSlideBar::setRemoveEnabled,
            Qt::DirectConnection);
}

SlideSourceGuard* ThumbnailSlideBar::sourceGuard() const
{
    return m_guard;
}

void ThumbnailSlideBar::setSourceGuard(SlideSourceGuard* guard)
{
    if (guard == m_guard)
        return;
    if (m_guard) {
        disconnect(m_guard, nullptr, this, nullptr);
        m_guard->deleteLater();
    }
    m_guard = guard;
    if (!guard)
        return;
    guard->setParent(this);
    connect(guard, &SlideSourceGuard::importEnableChanged, this, &ThumbnailSlideBar::setImportEnabled);
    connect(guard, &SlideSourceGuard::removeEnableChanged, this, &ThumbnailSlideBar::setRemoveEnabled);
}

void ThumbnailSlideBar::setImportEnabled(bool enabled)
{
    m_ui->importThumbnailPushButton->setEnabled(enabled);
}

void ThumbnailSlideBar::setRemoveEnabled(bool enabled)
{
    m_ui->removeThumbnailPushButton->setEnabled(enabled);
}

void ThumbnailSlideBar::guarded(bool import, char const* where, std::function<void()> const& change)
{
    try {
        if (m_guard) {
            if (import)
                m_guard->tryImport();
            else
                m_guard->tryRemove();
        }
        change();
    } catch (CancellationException const&) {
        // The user declined: sources and slides stay as they are.
    } catch (LogicException const& error) {
        qWarning("ThumbnailSlideBar::%s: %s", where, error.what());
    } catch (HDRException const& error) {
        UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("QObject", "Zandrel HDR"), error.message());
    } catch (std::exception const& error) {
        qWarning("ThumbnailSlideBar::%s: %s", where, error.what());
    }
}

void ThumbnailSlideBar::onImportFromFileSystem()
{
    guarded(true, "onImportFromFileSystem", [this] { m_view->importFromFileSystem(); });
}

void ThumbnailSlideBar::onRemoveSelected()
{
    guarded(false, "onRemoveSelected", [this] { m_view->removeSelected(); });
}

void ThumbnailSlideBar::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Delete && m_view->canRemoveSelected())
        onRemoveSelected();
}

bool ThumbnailSlideBar::event(QEvent* e)
{
    if (AppEntryEvent::LoadImage == QEvent::None || e->type() != AppEntryEvent::LoadImage)
        return QWidget::event(e);
    const QStringList paths = static_cast<AppEntryEvent*>(e)->paths();
    guarded(true, "event", [this, &paths] { m_view->importFormPathList(paths); });
    e->accept();
    return true;
}
