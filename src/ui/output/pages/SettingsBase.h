// One page of the output settings dialog: it loads its controls from an
// output and writes them back into one. A page serves the output type it is
// built for and shows or hides controls by it.
#pragma once

#include "library/output/OutputFormat.h"

#include <QWidget>

class SettingsDialog;

class SettingsBase : public QWidget
{
    Q_OBJECT
public:
    SettingsBase(OutputFormat::types type, QWidget* parent) : QWidget(parent), m_type(type) {}

    virtual void SetConfig(const OutputFormat* output) = 0;
    virtual void SaveConfig(OutputFormat* output) = 0;

    // Set by the dialog once every page exists, so that nothing a page does
    // while it builds itself retitles the tab.
    void setOwner(SettingsDialog* owner) { m_owner = owner; }
    OutputFormat::types outputType() const { return m_type; }

protected:
    // Retitles the hosting tab when the page belongs to a dialog.
    void retitleTab();

    SettingsDialog* m_owner = nullptr;
    OutputFormat::types m_type;
};
