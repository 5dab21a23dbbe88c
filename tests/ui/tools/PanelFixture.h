// Tools-panel tests: the tool-form tests' real versions plus the program's
// style, its main window (its signals, actions and docks) and the shipped
// form files in the support folder.
#pragma once

#include "ToolsFixture.h"

#include "ui/frame/TarvelMainWindow.h"

#include <QString>
#include <QStringList>

#include <memory>

class BToolBox;
class SettingsWindow;

namespace toolstest {

class PanelFixture : public ToolsFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The support folder's "tools", where the shipped forms are.
    static QString toolsFolder();
    // "<tab>|<position>|<form title>|<first or ->" for every panel of the
    // box, by tab name and position.
    static QStringList panels(const BToolBox& box);

    std::unique_ptr<TarvelMainWindow> m_window;
};

} // namespace toolstest
