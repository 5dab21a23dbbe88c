// The row of six colour-label buttons a cell's label badge opens: a choice
// sets the label of the one version the browser opened it for, as one
// undoable settings change.
#pragma once

#include "core/base/DbID.h"

#include <QWidget>

#include <array>

class QAction;
class QIcon;
class QToolButton;

class LabelPopup : public QWidget
{
    Q_OBJECT
public:
    explicit LabelPopup(QWidget* parent = nullptr);
    ~LabelPopup() override;

    // The label names, by stored value (0 none .. 5 purple), translated.
    static QString labelName(int value);
    QToolButton* button(int value) const { return m_buttons.at(size_t(value)); }

    // The version a choice sets; written by the browser before it shows the
    // popup.
    DbID m_target;

public slots:
    void triggered(QAction* action);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::array<QToolButton*, 6> m_buttons{};
    std::array<QIcon*, 6> m_icons{};
};
