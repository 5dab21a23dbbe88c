// The one-line search field of the catalog panel; Return with text and
// clear() hand the search to the container selection controller, which
// attaches itself when it is built. Before that, Return does nothing and
// clear() only empties the field.
#pragma once

#include <QLineEdit>
#include <QPointer>

class ContainerSelectionController;

class CSimpleSearchWidget : public QLineEdit
{
    Q_OBJECT

public:
    explicit CSimpleSearchWidget(QWidget* parent = nullptr);

    QString searchString() const;
    // Sets the text without telling the controller (undo and redo).
    void setSearchString(const QString& text);
    // Called by the controller when it attaches itself (not owned).
    void setContainerSelectionController(ContainerSelectionController* controller);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    virtual void clear();

protected slots:
    virtual void slotReturnPressed();

private:
    QPointer<ContainerSelectionController> m_controller;
};
