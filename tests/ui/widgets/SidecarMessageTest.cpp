// The own sidecar's write failure as the user sees it: the command hub's
// large message overlay over a bare main window.

#include "OwnSidecarSupport.h"

#include "commands/selection/Commander.h"
#include "commands/bulk/SidecarHooks.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/sidecars/OwnSidecar.h"
#include "ui/widgets/CAlphaMessage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>

using namespace sidecartest;

namespace {

// The hub's overlay as the program shows it: a message widget over the
// window (here a child of it, so that the window's picture holds it).
class WindowOverlay : public StatusOverlay
{
public:
    WindowOverlay(QWidget* window, const QFont& font, int position)
        : m_message(window, font, CAlphaMessage::msgPosition(position))
    {
    }
    void showMessage(const QString& text, double seconds) override { m_message.doShowMessage(text, seconds); }
    void placeOver(QWidget*, Qt::WindowFlags) override {}
    CAlphaMessage& message() { return m_message; }

private:
    CAlphaMessage m_message;
};

class SidecarMessageTest : public SidecarFixture
{
protected:
    void TearDown() override
    {
        ImageMasterAsset::installMetadataReload({});
        SidecarFixture::TearDown();
    }
};

TEST_F(SidecarMessageTest, WriteFailureOverlayScreenshot)
{
    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.resize(900, 560);
    window.setStyleSheet(QStringLiteral("QMainWindow { background: #2b2b2b; }"));
    window.show();
    WindowOverlay* large = nullptr;
    Commander::Hooks hooks;
    hooks.makeOverlay = [&](const QFont& font, int position) -> StatusOverlay* {
        auto* overlay = new WindowOverlay(&window, font, position);
        if (position == CAlphaMessage::Center)
            large = overlay;
        return overlay;
    };
    Commander hub(nullptr, hooks);
    ASSERT_TRUE(large);
    SidecarHooks::install(&hub);

    const Master m = master(jpeg(QStringLiteral("IMG_0042.jpg")));
    addNamedVersion(m, QStringLiteral("one"), 0.5);
    const QString moved = m_images + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(m_images, moved));
    writeFileAt(m_images, QByteArray("a file where the folder was"));
    EXPECT_FALSE(m->justWrite());
    QApplication::processEvents();
    EXPECT_TRUE(large->message().message().startsWith(QStringLiteral("Unable to write XMP IMG_0042.jpg.xmp: ")))
        << large->message().message().toStdString();
    EXPECT_TRUE(large->message().isVisible());
    // The overlay is a window of its own over the main window: the picture
    // puts it where it stands.
    QPixmap shot = window.grab();
    {
        QPainter painter(&shot);
        const QPoint offset = large->message().mapToGlobal(QPoint()) - window.mapToGlobal(QPoint());
        painter.setOpacity(large->message().windowOpacity());
        painter.drawPixmap(offset, large->message().grab());
    }
    const QString folder = QStringLiteral(ZANDREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/sidecar-write-failure.png")));
    QFile::remove(m_images);
    ASSERT_TRUE(QDir().rename(moved, m_images));
}

} // namespace
