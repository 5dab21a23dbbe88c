// The queue worker that writes the program's own sidecars of the masters
// queued in the root database's BXmpExport table. Producers queue masters
// and then poke it through itemAdded(). The writer itself is not built yet:
// the poke is accepted and the rows wait in the queue for it.
#pragma once

#include <QObject>

class XmpManager : public QObject
{
    Q_OBJECT
public:
    // The worker of the program's own sidecars.
    static XmpManager* instanceTarvel();

public slots:
    // Looks at the queue when idle.
    void itemAdded();

private:
    XmpManager() = default;
};
