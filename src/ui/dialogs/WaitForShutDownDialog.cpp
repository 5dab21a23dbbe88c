#include "ui/dialogs/WaitForShutDownDialog.h"

#include "core/state/ShutdownWait.h"

#include "ui_WaitForShutDownDialog.h"

#include <QCloseEvent>

namespace {

std::function<void()>& shutdownQueueClearing()
{
    static std::function<void()> clear;
    return clear;
}

} // namespace

void WaitForShutDownDialog::installQueueClearing(std::function<void()> clear)
{
    shutdownQueueClearing() = std::move(clear);
}

WaitForShutDownDialog::WaitForShutDownDialog(std::function<bool()> haltAll, QWidget* parent, const char* name,
                                             bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui::WaitForShutDownDialog), m_wait(new ShutdownWait(std::move(haltAll), 500, 40, this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    m_ui->setupUi(this);
    init();
}

WaitForShutDownDialog::~WaitForShutDownDialog()
{
    delete m_ui;
}

void WaitForShutDownDialog::init()
{
    // Nothing more is taken for printing; the page in progress finishes.
    if (shutdownQueueClearing())
        shutdownQueueClearing()();
    setCursor(Qt::WaitCursor);
    connect(m_wait, &ShutdownWait::finished, this, &WaitForShutDownDialog::waitEnded);
    m_wait->start();
}

void WaitForShutDownDialog::waitEnded()
{
    m_canClose = true;
    close();
}

void WaitForShutDownDialog::reject() {}

void WaitForShutDownDialog::closeEvent(QCloseEvent* event)
{
    if (!m_canClose) {
        event->ignore();
        return;
    }
    event->accept();
    // close() on a modal dialog ends its event loop only through done().
    QDialog::done(QDialog::Accepted);
}
