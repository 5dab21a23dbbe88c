// A node of a tree that the XML property scribe writes and reads as nested
// elements, and that the tree item models walk: the keyword tree and the
// metadata field tree.
#pragma once

#include <QObject>

class ITreeObject : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual int childCount() const = 0;
    // None when the index is negative or not below the count.
    virtual ITreeObject* child(int index) const = 0;
    // Appends when the index is negative or not below the count.
    virtual void addChild(ITreeObject* child, int index) = 0;
    // The node's index among its parent's children.
    virtual int row() const = 0;
    // The tree parent (not the QObject parent); none for a root.
    virtual ITreeObject* parent() const = 0;
};
