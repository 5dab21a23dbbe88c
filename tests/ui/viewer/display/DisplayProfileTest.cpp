#include "ui/viewer/display/DisplayProfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <lcms2.h>
#include <xcb/xcb.h>

namespace {

// An Xvfb server of the test's own, on the first free display from :91; it
// keeps the root properties when the last client goes (-noreset).
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        for (int n = 91; n < 120 && name.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("64x64x24")});
            if (!m_server.waitForStarted(5000))
                return;
            for (int wait = 0; wait < 100; ++wait) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                    name = QStringLiteral(":%1").arg(n).toLatin1();
                    break;
                }
                if (m_server.state() == QProcess::NotRunning)
                    break;
                QThread::msleep(50);
            }
        }
    }
    ~VirtualDisplay()
    {
        // Terminated, not killed, so the server removes its socket and lock file.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000)) {
                m_server.kill();
                m_server.waitForFinished(5000);
            }
        }
    }
    // Sets or (with empty bytes) deletes the root window's profile property.
    void setProfile(const QByteArray& bytes)
    {
        xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_ICC_PROFILE"), nullptr);
        if (bytes.isEmpty())
            xcb_delete_property(c, root, atom->atom);
        else
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                                uint32_t(bytes.size()), bytes.constData());
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: applied
        free(atom);
        xcb_disconnect(c);
    }

    QByteArray name;

private:
    QProcess m_server;
};

} // namespace

TEST(DisplayProfile, RootWindowPropertySetAndUnset)
{
    VirtualDisplay display;
    if (display.name.isEmpty())
        GTEST_SKIP() << "no Xvfb";
    QTemporaryDir cache;
    EXPECT_EQ(DisplayProfile::path(display.name, cache.path()), QString());

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(srgb, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(srgb, bytes.data(), &size);
    cmsCloseProfile(srgb);

    display.setProfile(bytes);
    ASSERT_EQ(DisplayProfile::rootWindowProfile(display.name).size(), bytes.size());
    const QString path = DisplayProfile::path(display.name, cache.path());
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(cache.path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(DisplayProfile::path(display.name, cache.path()), path); // same bytes, same file

    display.setProfile(QByteArray());
    EXPECT_EQ(DisplayProfile::path(display.name, cache.path()), QString());
    EXPECT_EQ(DisplayProfile::path(QByteArrayLiteral(":119"), cache.path()), QString()); // no such display
}
