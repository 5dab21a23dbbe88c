#include "app/TarvelApplication.h"

#include "ui/mainwindow/WorkspaceKeys.h"

TarvelApplication::TarvelApplication(const QString& key, int& argc, char** argv)
    : QtSingleApplication(key, argc, argv)
{
    installEventFilter(this);
}

bool TarvelApplication::eventFilter(QObject* receiver, QEvent* event)
{
    if (filterWorkspaceKey(receiver, event))
        return true;
    return QtSingleApplication::eventFilter(receiver, event);
}
