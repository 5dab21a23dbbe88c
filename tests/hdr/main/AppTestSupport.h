// Helpers of the program tests: command lines that outlive the application
// object, temporary image files, and a watcher that answers modal dialogs.
#pragma once

#include "Applications.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace hdrmain {

// argc and argv as main() gets them; kept alive as long as the application.
class CommandLine
{
public:
    explicit CommandLine(QStringList const& args)
    {
        m_store.push_back("ZandrelHDR");
        for (QString const& a : args)
            m_store.push_back(a.toUtf8());
        for (QByteArray& s : m_store)
            m_pointers.push_back(s.data());
        m_pointers.push_back(nullptr);
        m_argc = int(m_store.size());
    }
    int& argc() { return m_argc; }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_store;
    std::vector<char*> m_pointers;
    int m_argc;
};

// Writes a small JPEG and returns its path.
inline QString writeJpeg(QString const& path, QColor colour = QColor(200, 120, 40))
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "JPEG");
    return path;
}

// Calls `answer` with every modal widget that comes up, until destroyed.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++m_seen;
                m_answer(modal);
            }
        });
        m_timer.start(20);
    }
    int seen() const { return m_seen; }

private:
    std::function<void(QWidget*)> m_answer;
    QTimer m_timer;
    int m_seen = 0;
};

// Sets the stored "welcome" answer for the next application.
void setWelcome(QString const& value);

// Makes the support files of the source tree the program's.
void useSourceSupportFiles();

} // namespace hdrmain
