// The plug-in view of one option list: plug-ins read and change option
// values through it and never see the host's list itself. Options are
// addressed by their key (id, owner); owner 0 is built in.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include <QString>
#include <QVariant>

class PluginOptionList_0
{
public:
    virtual ~PluginOptionList_0() {}

    // The value when the list holds the option, else the option's default;
    // ok tells whether the list held it.
    virtual int getInt(int id, int owner, bool& ok) const = 0;
    virtual double getDouble(int id, int owner, bool& ok) const = 0;
    virtual bool getBool(int id, int owner, bool& ok) const = 0;
    virtual QString getString(int id, int owner, bool& ok) const = 0;
    virtual QVariant getVariant(int id, int owner, bool& ok) const = 0;
    virtual QString getDescription(int id, int owner, bool& ok) const = 0;

    // Store the value and make the list hold the option; false for an
    // unknown option or a value of another type.
    virtual bool setInt(int id, int owner, int value) = 0;
    virtual bool setDouble(int id, int owner, double value) = 0;
    virtual bool setBool(int id, int owner, bool value) = 0;
    virtual bool setString(int id, int owner, QString value) = 0;
    virtual bool setVariant(int id, int owner, QVariant value) = 0;

    // Makes the list stop holding the option; true if it held it.
    virtual bool clear(int id, int owner) = 0;
    virtual bool contains(int id, int owner) = 0;
};
