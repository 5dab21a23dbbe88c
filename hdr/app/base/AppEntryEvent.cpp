#include "app/base/AppEntryEvent.h"

QEvent::Type AppEntryEvent::LoadImage = QEvent::None;

AppEntryEvent::AppEntryEvent(QStringList const& paths) : QEvent(LoadImage), m_paths(paths)
{
    m_paths.detach();
}
