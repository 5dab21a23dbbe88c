// The control-to-option half of a tool form: an edited control is turned
// into one undoable settings change of the hot version's current layer. The
// option is found from the control's object name (the option name, "_" and
// a kind word); plug-in controls name their option group and plug-in in the
// properties "TARVEL_PLUGIN_GROUP" and "TARVEL_PLUGIN_NAME" on themselves or
// an ancestor.
#pragma once

#include "tasks/AssetPtr.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class OptionChangeList;
class OptionList;
class SettingsAsset;
class VersionAsset;

class SettingsReceiver : public QObject
{
    Q_OBJECT

public:
    // The tools panel's option rules, run on each change list before it is
    // pushed: option name, owner, the list, the master's camera reader
    // asset, the version's settings asset and the plug-in name.
    using DependencyRules =
        std::function<void(const QString& name, int owner, OptionList& change, const BaseAssetPtr& reader,
                           const AssetPtr<SettingsAsset>& settings, const QString& plugin)>;
    // Installed once by the rules' home; none until then.
    static void installDependencyRules(DependencyRules rules);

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
