// Carries the image paths of the command line to the first step's receiver.
#pragma once

#include <QEvent>
#include <QStringList>

class AppEntryEvent : public QEvent
{
public:
    static QEvent::Type LoadImage;

    explicit AppEntryEvent(QStringList const& paths);

    QStringList const& paths() const { return m_paths; }

private:
    QStringList m_paths;
};
