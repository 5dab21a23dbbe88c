// The crop tool's floating panel: it follows the hot version's crop and
// switches it on and off, picks a preset of "cropsize.txt", chooses aspect
// or pixel units, locks the aspect, swaps width and height, fits the
// largest crop, takes typed sizes, saves the crop as a new preset and
// leaves the tool. Every action is one undoable change with its own history
// text; the panel shows the result when the change's notice comes back, as
// it shows changes made on the image, by undo or elsewhere.
#pragma once

#include "library/base/CropSettings.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include "ui_CropToolSettingsWidget.h"

#include <QPointF>
#include <QSize>
#include <QWidget>

class OptionList;
class VersionAsset;

class CropToolWidget : public QWidget, public AssetRequestor, public Ui::CropToolSettingsWidget
{
    Q_OBJECT
public:
    explicit CropToolWidget(QWidget* parent = nullptr, const char* name = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~CropToolWidget() override;

    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* changes, bool beforeChange) override;

    // The largest pixels per unit at which a crop of the preset's units,
    // centred, lies inside the straightened image; -1 without a version or
    // a preset of no area.
    float calcMaxCropDPI(const CropSettings& preset);
    void loadSettings();
    void saveSettings();
    // The presets list anew: "Custom", then the file's.
    void reloadSettings();
    // Sends `list` (owned) as one crop change of the hot version.
    void sendSettingsChange(OptionList* list, const QString& text);

    // Read by tests.
    const CropSettings& current()
    {
        resolveScale();
        return m_current;
    }
    QPointF savedAspect() const { return m_savedAspect; }
    QString presetFile() const { return m_presetFile; }

public slots:
    virtual void updateUI(bool visible);
    void hotnessChanged(const AssetPtr<VersionAsset>& version);
    void enableCrop(bool on);
    void selectSize(int index);
    void fitCrop();
    void setLockAspect(bool lock);
    void swapDimensions();
    void saveCropPreset();
    void setPreset(QString preset);
    void setWidth();
    void setHeight();
    void unitsChanged(int index);
    void cropDone();

private:
    // The panel's controls from the version's crop, read from `changes`
    // where they hold an option, else from the version's own settings.
    void synchronise(Settings* changes);
    int presetIndexFor(const QString& menuItem, double width, double height, bool aspect) const;
    CropSettings presetAt(int index) const;
    void setEditValue(QDoubleSpinBox* edit, double value, bool pixels);
    QString askPresetName(const QString& proposed);
    // The hot version's uncropped full-size image; (-1, -1) without one.
    QSize imageSize();
    // The pixels per unit from the share of the image, when the crop's
    // scale is given so.
    void resolveScale();

    AssetPtr<VersionAsset> m_version;
    QPointF m_savedAspect{-1, -1};
    float m_savedPixelsPerUnit = 300.0f;
    CropSettings m_current;
    QString m_presetFile;
    // The crop's share of the image whose scale is still to be worked out;
    // -1 when the scale is known.
    double m_shareOfImage = -1.0;
};
