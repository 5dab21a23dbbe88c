// The host's side of the plug-in view of an option list: every option list
// owns exactly one, and each operation forwards to the list's key form.
#pragma once

#include "plugins/api/PluginOptionList_0.h"

class BaseOptionList;

class PluginOptionListImpl : public PluginOptionList_0
{
public:
    explicit PluginOptionListImpl(BaseOptionList* list) : m_list(list) {}
    PluginOptionListImpl(const PluginOptionListImpl&) = delete;
    PluginOptionListImpl& operator=(const PluginOptionListImpl&) = delete;

    int getInt(int id, int owner, bool& ok) const override;
    double getDouble(int id, int owner, bool& ok) const override;
    bool getBool(int id, int owner, bool& ok) const override;
    QString getString(int id, int owner, bool& ok) const override;
    QVariant getVariant(int id, int owner, bool& ok) const override;
    QString getDescription(int id, int owner, bool& ok) const override;

    bool setInt(int id, int owner, int value) override;
    bool setDouble(int id, int owner, double value) override;
    bool setBool(int id, int owner, bool value) override;
    bool setString(int id, int owner, QString value) override;
    bool setVariant(int id, int owner, QVariant value) override;

    bool clear(int id, int owner) override;
    bool contains(int id, int owner) override;

private:
    BaseOptionList* m_list;
};
