// A process-wide registry naming, for each name, the object that claimed it
// last, so that of several views of one kind only the most recently used one
// reacts to shared actions. Entries refer to objects only for identity and
// are replaced by the next claimant. An entry goes when its object is
// destroyed, so a later object at the same address is not taken for the
// registered one. GUI thread only.
#pragma once

#include <QHash>
#include <QString>

class Oner
{
public:
    explicit Oner(const QString& name);
    ~Oner();
    Oner(const Oner&) = delete;
    Oner& operator=(const Oner&) = delete;

    // Makes this object the registered one for its name.
    void beOne();
    // Whether this object is the registered one for its name.
    bool theOne() const;

private:
    QString m_name;
    static QHash<QString, const Oner*> s_ones;
};
