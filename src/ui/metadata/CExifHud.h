// The metadata HUD: a small floating panel over the main window that
// follows the pointer and shows, as the fields of one metadata set, the
// metadata of the version under the pointer or of the hot version. The set
// is the one the display preference names ("Small" at first), else the
// first set; renaming that set carries the preference along.
//
// It watches every event of the program for mouse moves: the filter looks
// at the event type first, so anything else passes at the cost of one
// comparison.
#pragma once

#include "ui/widgets/CHudWidget.h"

#include <QString>

class CExifWidget;
class CIptcDataSet;

class CExifHud : public CHudWidget
{
    Q_OBJECT

public:
    explicit CExifHud(QWidget* parent = nullptr);
    ~CExifHud() override;

    CExifWidget* panel() const { return m_panel; }
    QString shownSetName() const { return m_setName; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void dataChanged(CIptcDataSet* set);
    void nameChanged(CIptcDataSet* set, QString oldName);
    void updateWidget();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CExifWidget* m_panel;
    QString m_setName;
};

// Makes the main window's HUD.
CHudWidget* makeExifHud(QWidget* parent);
