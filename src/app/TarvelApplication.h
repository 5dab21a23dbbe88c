// The application object of ZandrelPro: the one running instance per user
// for its key, through which later starts hand over the files they were
// asked to open. It watches every event of the program for the workspace's
// keys (WorkspaceKeys.h).
#pragma once

#include "ui/workspace/QtSingleApplication.h"

class TarvelApplication : public QtSingleApplication
{
    Q_OBJECT

public:
    TarvelApplication(const QString& key, int& argc, char** argv);

    bool eventFilter(QObject* receiver, QEvent* event) override;
};
