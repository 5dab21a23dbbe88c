// The filter bar: check boxes, combo boxes and icon buttons with which the
// user restricts the browser to versions of certain ratings, colour labels
// and flags. Every change builds a FilterSpec and emits it.
#pragma once

#include "ui/filter/FilterSpec.h"
#include "ui_FilterWidget.h"

#include <QWidget>

class QAction;
class QIcon;

class FilterWidget : public QWidget, private Ui::FilterWidget
{
    Q_OBJECT
public:
    explicit FilterWidget(QWidget* parent = nullptr);
    ~FilterWidget() override;

    // Builds the specification from the controls and emits it.
    void generateFilter();
    // Gives every icon button the icon of its current state.
    void updateIcons();

    // The specification the controls show now, without emitting it.
    FilterSpec currentSpec() const;
    // The specification a widget made now starts with: every condition off,
    // all of them required, the kept choice for the selected versions.
    static FilterSpec startSpec();

signals:
    void customFilterChanged(FilterSpec spec);

public slots:
    void ratingTriggered(QAction* action);
    void layerTriggered(QAction* action);
    void taggedTriggered(QAction* action);
    void controlToggled(bool on);
    void controlActivated(int index);
    void selectionOnlToggled(bool on);
    void allOnToggled(bool on);

private:
    QIcon* m_labelIcons[6] = {};
    QIcon* m_labelOnIcons[6] = {};
    QIcon* m_tagIcons[3] = {};
    QIcon* m_tagOnIcons[3] = {};
    QIcon* m_starOnIcon = nullptr;
    QIcon* m_starOffIcon = nullptr;
    QIcon* m_star0OnIcon = nullptr;
    QIcon* m_star0OffIcon = nullptr;
    int m_starCount = 0;
    bool m_labelState[6] = {};
    bool m_tagState[3] = {};
};
