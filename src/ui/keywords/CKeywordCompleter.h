// Completes keyword paths over the keyword model: "People;Al" walks the top
// level for People, then its children for Al.
#pragma once

#include <QCompleter>
#include <QStringList>

class CKeywordCompleter : public QCompleter
{
    Q_OBJECT

public:
    using QCompleter::QCompleter;

    QString pathFromIndex(const QModelIndex& index) const override;
    // Split at ";", empty parts kept; a leading ";" (the root's empty part)
    // dropped.
    QStringList splitPath(const QString& path) const override;
};
