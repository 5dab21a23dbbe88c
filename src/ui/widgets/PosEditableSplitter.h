// The workspace's outer splitter, whose handle the workspace moves to the
// left tool box's width whenever the box collapses or opens.
#pragma once

#include <QSplitter>

class PosEditableSplitter : public QSplitter
{
    Q_OBJECT

public:
    PosEditableSplitter(QWidget* parent, const char* name);

    // Moves handle `index` to `pos` as a user drag would (the neighbours'
    // minimum and maximum sizes still apply).
    void changeSplitterPos(int pos, int index);
};
