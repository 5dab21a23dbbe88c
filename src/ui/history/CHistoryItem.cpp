#include "ui/history/CHistoryItem.h"

CHistoryItem::CHistoryItem(const QString& text, CHistoryItem* parent) : m_text(text), m_parent(parent) {}

CHistoryItem::~CHistoryItem()
{
    qDeleteAll(m_children);
}

void CHistoryItem::addChild(CHistoryItem* child)
{
    m_children.append(child);
}

int CHistoryItem::row() const
{
    return m_parent ? m_parent->m_children.indexOf(const_cast<CHistoryItem*>(this)) : 0;
}
