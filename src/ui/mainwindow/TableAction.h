// An action the main window makes from its table. Its id and group number
// are its own properties "Action" and "Group", read with property() like
// any other: as dynamic properties, each of the window's hundred and fifty
// actions paid for a search of its property names and an event sent to it,
// twice, while the window was built.
#pragma once

#include <QAction>

class TableAction : public QAction
{
    Q_OBJECT
    Q_PROPERTY(int Action READ actionId WRITE setActionId)
    Q_PROPERTY(int Group READ groupNumber WRITE setGroupNumber)

public:
    TableAction(const QString& text, QObject* parent, int id, int group)
        : QAction(text, parent), m_id(id), m_group(group)
    {
    }

    int actionId() const { return m_id; }
    void setActionId(int id) { m_id = id; }
    int groupNumber() const { return m_group; }
    void setGroupNumber(int group) { m_group = group; }

private:
    int m_id;
    int m_group;
};
