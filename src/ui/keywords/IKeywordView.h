// What the keywords controller asks of the window that shows the keyword
// tree (the keyword manager, or a plain tree view in a test): the one item
// model, the selected rows and opening a name for editing. Tree edits reach
// the model only through it.
#pragma once

#include <QModelIndexList>

class CKeywordModel;
class QWidget;

class IKeywordView
{
public:
    virtual ~IKeywordView() = default;
    virtual CKeywordModel* keywordModel() const = 0;
    // The selected rows, one column-0 index each, in selection order.
    virtual QModelIndexList selectedKeywordRows() const = 0;
    // Makes the index current and opens its editor.
    virtual void editKeyword(const QModelIndex& index) = 0;
    // The parent of the dialogs the tree edits raise.
    virtual QWidget* viewWidget() const = 0;
};
