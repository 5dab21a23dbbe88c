// Makes the child nodes the XML property scribe needs while it rebuilds a
// tree: a keyword gets an empty, public keyword child; nodes of other
// classes get none.
#pragma once

class ITreeObject;

class CTreeObjectFactory
{
public:
    // A new node for the parent, not yet among its children (the caller owns
    // it), or null.
    static ITreeObject* create(ITreeObject* parent);
};
