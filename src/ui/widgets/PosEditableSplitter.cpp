#include "ui/widgets/PosEditableSplitter.h"

PosEditableSplitter::PosEditableSplitter(QWidget* parent, const char* name)
    : QSplitter(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

void PosEditableSplitter::changeSplitterPos(int pos, int index)
{
    moveSplitter(pos, index);
}
