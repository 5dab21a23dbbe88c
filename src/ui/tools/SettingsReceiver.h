// The control-to-option half of a tool form: an edited control is turned
// into one undoable settings change of the hot version's current layer. The
// option is found from the control's object name (the option name, "_" and
// a kind word); plug-in controls name their option group and plug-in in the
// properties "TARVEL_PLUGIN_GROUP" and "TARVEL_PLUGIN_NAME" on themselves or
// an ancestor.
#pragma once

#include "tasks/assets/AssetPtr.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>


class CameraReaderAsset;
class OptionChangeList;
class OptionList;
class SettingsAsset;
class QWidget;
class VersionAsset;

class SettingsReceiver : public QObject
{
    Q_OBJECT

public:
    SettingsReceiver() = default;

    // Where the last walk up an edited control's parents stopped: the tools
    // panel, or null outside one.
    QObject* panel() const { return m_panel; }

    // Hooks a derived receiver may give meaning; nothing in the panel calls
    // them.
    virtual bool optionsAboutToChange(OptionChangeList& list, bool flag);
    virtual bool optionChanged(OptionChangeList& list, bool flag);
    virtual bool optionEnable(OptionChangeList& list, bool flag);
    virtual bool sendAllChanges();
    bool optionChanged(OptionChangeList& list, bool flag, const QList<QObject*>& objects);
    bool doMoreDependencies(OptionChangeList& list, bool flag);

    // The options that change with an edited one (a moved noise slider
    // switches the noise reduction on, a chosen camera guesses its lens):
    // added to the change list before it is pushed, so the edit and what
    // follows from it are one undo entry. For lens correction it refills the
    // lens combos below the panel too.
    void doDependencies(QString& name, int owner, OptionList* changes, AssetPtr<CameraReaderAsset> reader,
                        AssetPtr<SettingsAsset> settings, QString& pluginName);
    // Refills the lens-correction form's combos and its "uncalibrated"
    // notice for the hot version; other forms are left alone.
    void PopulateLensCorrectionControls(const QWidget* form);

public slots:
    void setOption(int i, QObject* who, bool preClose = false);
    void setOption(QString s, QObject* who, bool preClose = false);
    void setOption(bool b, QObject* who, bool preClose = false);
    void setOption(QColor color, QObject* who, bool preClose = false);
    // Resets the control's option to its default as a new history entry;
    // false when the control names no option.
    bool clearOption(QObject* who);
    void buttonClick(QObject* who);
    virtual void buttonClickWhite(QObject* who);
    virtual void slotPickProfile(QObject* who);
    virtual void slotPickOutputProfile(QObject* who);
    virtual void slotMaximizeCrop(QObject* who);
    // Reloads the lens options of the base layer from the image's EXIF data.
    void slotResetLensProfile(QObject* who);
    // Opens the help page on lens correction.
    void slotUncalibratedLens(QString link);
    // Lets the user pick a custom noise profile file.
    void slotBrowseForNinjaProfile(QObject* who);
    // Profiles are not generated here.
    void slotGenerateNinjaProfile(QObject* who);

private:
    enum class Kind { Int, String, Bool, Color };
    struct Resolved
    {
        int owner = 0;
        int id = -1;
        QString plugin;
    };
    // The option name of a control: its object name up to the last "_".
    static QString optionName(const QObject* who);
    // Walks up from the control to the tools panel (updating m_panel) and
    // finds the option's owner and id; false when either is unknown.
    bool resolve(const QString& name, QObject* who, Resolved& out);
    void change(Kind kind, const QVariant& value, QObject* who, bool preClose);

    QObject* m_panel = nullptr;
};
