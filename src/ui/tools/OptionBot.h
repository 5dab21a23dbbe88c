// Maps between an int option's stored value and the index its combo box
// shows, for options whose entries are listed in another order than their
// values. One registry for the program, keyed by option name.
#pragma once

#include <QMap>
#include <QString>

class OptionTransformer
{
public:
    OptionTransformer() = default;
    OptionTransformer(QString name, QMap<int, int>& map);

    const QString& name() const { return m_name; }
    // The shown index of a stored value; 0 for a value without one.
    int xformFromOption(int value) const;
    // The lowest stored value shown at that index; 0 when none is.
    int xformFromDisplay(int value) const;

private:
    QString m_name;
    QMap<int, int> m_map; // stored value -> shown index
};

class OptionBot
{
public:
    static OptionBot& instance();

    // Exact, case-sensitive names.
    bool contains(QString name) const;
    // Asking for a name without a transformer adds an empty one: ask
    // contains() first.
    OptionTransformer& transformer(QString name);

private:
    OptionBot();

    QMap<QString, OptionTransformer> m_transformers;
};
