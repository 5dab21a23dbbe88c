// One entry of the settings history list; a null text stands for the
// settings before the first step. The list is an invisible root with the
// entries as its children.
#pragma once

#include <QList>
#include <QString>

class CHistoryItem
{
public:
    // Does not enter itself in the parent's children.
    CHistoryItem(const QString& text, CHistoryItem* parent);
    virtual ~CHistoryItem();
    CHistoryItem(const CHistoryItem&) = delete;
    CHistoryItem& operator=(const CHistoryItem&) = delete;

    void addChild(CHistoryItem* child);
    // 0 without a parent, else among the parent's children (-1 when absent).
    int row() const;

    const QString& text() const { return m_text; }
    CHistoryItem* parent() const { return m_parent; }
    const QList<CHistoryItem*>& children() const { return m_children; }

private:
    QString m_text;
    CHistoryItem* m_parent;
    QList<CHistoryItem*> m_children;
};
