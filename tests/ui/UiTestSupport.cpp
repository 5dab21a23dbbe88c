#include "UiTestSupport.h"

#include "core/state/Queue.h"
#include "library/output/BatchQueuePrompts.h"
#include "tasks/assets/WorkieHub.h"
#include "ui/base/ZandrelStyle.h"

#include <QDir>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

namespace uitest {

int FakeRunner::exec(QDialog& dialog)
{
    ++execs;
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (onExec)
        onExec(dialog);
    const int result = dialog.result();
    dialog.hide();
    return result;
}

QColor FakeRunner::chooseColor(const QColor&)
{
    ++colorRequests;
    return colorAnswer;
}

QFont FakeRunner::chooseFont(const QFont& initial, bool& accepted)
{
    ++fontRequests;
    fontAsked = initial;
    accepted = fontAnswer.has_value();
    return accepted ? *fontAnswer : initial;
}

QString FakeRunner::chooseFolder(QWidget*, const QString& caption, const QString& start)
{
    folderCaption = caption;
    folderStart = start;
    return folderAnswer;
}

QString FakeRunner::chooseFile(QWidget*, const QString& caption, const QString& start, const QString& filter)
{
    fileCaption = caption;
    fileStart = start;
    fileFilter = filter;
    return fileAnswer;
}

QAction* FakeRunner::execMenu(QMenu& menu, const QPoint&)
{
    ++menus;
    return onMenu ? onMenu(menu) : nullptr;
}

QString FakeRunner::chooseSaveFile(QWidget*, const QString& caption, const QString& start, const QString& filter)
{
    fileCaption = caption;
    fileStart = start;
    fileFilter = filter;
    return saveAnswer;
}

void UiFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
    QStandardPaths::setTestModeEnabled(true);
    m_globals = std::make_unique<Globals>();
    globals = m_globals.get();
    globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
}

void UiFixture::TearDown()
{
    globals = nullptr;
    m_globals.reset();
    QStandardPaths::setTestModeEnabled(false);
}

void saveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(ZANDREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

QImage paintedOver(QWidget& widget, const QColor& fill)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(fill);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void removeQueueWidgetHooks()
{
    BatchQueuePrompts::install({});
    Queue::installListHooks({});
    WorkieHub::setStatusListener(nullptr);
}

} // namespace uitest
