// What the settings selection controller tells the views that show it: the
// views are widgets above this layer and implement this interface.
#pragma once

class CSettingsItem;

class ISettingsTreeView
{
public:
    virtual ~ISettingsTreeView() = default;
    // The layers of the shown settings may have changed.
    virtual void layersChanged() = 0;
    // The items from first to last changed; two nulls: everything.
    virtual void dataChanged(CSettingsItem* first, CSettingsItem* last) = 0;
    // Whether the view is on screen; hidden views are not refreshed after a
    // rebuild.
    virtual bool isShownView() const = 0;
};
