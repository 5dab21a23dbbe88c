// What a presets controller asks of the one view it serves: the presets
// panel, or a plain picker tree in a dialog.
#pragma once

class CPresetsDataModel;
class CPresetsItem;

class IPresetsWidget
{
public:
    virtual ~IPresetsWidget() = default;
    // The My Favorites list changed.
    virtual void menuUpdated() = 0;
    virtual CPresetsItem* selectedItem() = 0;
    // The items from first to last changed; two nulls: the whole tree.
    virtual void dataItemChanged(CPresetsItem* first, CPresetsItem* last) = 0;
    virtual void deselect() = 0;
    // Whether names can be edited and presets moved and removed.
    virtual bool inManageMode() const = 0;
    virtual CPresetsDataModel* dataModel() const = 0;
    // Opens and closes the folders as their expanded flags say.
    virtual void expandPresets() = 0;
};
