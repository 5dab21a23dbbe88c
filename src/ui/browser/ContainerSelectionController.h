// Routes the selections of the catalog tree, the metadata browser, the
// search field and the folder tree to the thumbnail view. Only the two calls
// the search field makes exist so far; the metadata browser's work fills
// them in.
#pragma once

#include <QObject>

class QWidget;

class ContainerSelectionController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // `view` is about to change the container selection.
    virtual void containerSelectionAboutToChange(QWidget* view) = 0;
    // `view` changed the container selection.
    virtual void containerSelectionChanged(QWidget* view, bool flag) = 0;
};
