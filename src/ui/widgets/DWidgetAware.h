// Implemented by a widget that wants to know the panel that a tool box
// wrapped around it (a presets list adds its own controls to the header).
// The tool box calls the first such descendant of the content it wraps.
#pragma once

class DWidget;

class DWidgetAware
{
public:
    virtual ~DWidgetAware() = default;
    virtual void addedToDWidget(DWidget* panel) = 0;
};
