// Reads and writes named values as text in one group of ZandrelHDR's
// settings store (organisation "Moxlet", application "Zandrel HDR").
#pragma once

#include "app/base/DataContract.h"

#include <QSettings>
#include <QString>

#include <memory>

// The settings store of `organisation`/`application` in `format` and user
// scope, as QSettings opens it, but
// only after every file it would read (the application's and the
// organisation's, user and system wide) has been found to be absent or a
// regular file of at most 1 MiB. Otherwise the reason is logged and the store
// returned reads nothing and writes nowhere, so what the program holds stays
// as it was and the refused file is left untouched.
std::unique_ptr<QSettings> openSettingsStore(
    QSettings::Format format, QString const& organisation, QString const& application);

class SettingArchive
{
public:
    explicit SettingArchive(QSettings* settings);

    bool isValid() const { return m_settings != nullptr; }
    QString archiveGroup() const;

    template <typename T>
    SettingArchive& operator<<(DataContract<DataContractConstants::Default, T> const& contract)
    {
        write(contract.attributes(), toText(contract.value()));
        return *this;
    }

    template <typename T>
    SettingArchive& operator>>(DataContract<DataContractConstants::Default, T&> const& contract)
    {
        QString text;
        if (read(contract.attributes(), text))
            fromText(text, contract.value());
        return *this;
    }

private:
    void write(DataContractAttributes const& attributes, QString const& text);
    // False when the store lacks an optional value; throws for a required one.
    bool read(DataContractAttributes const& attributes, QString& text) const;

    static QString toText(QString const& value) { return value; }
    static QString toText(double value);
    static QString toText(int value);
    static QString toText(bool value);
    static void fromText(QString const& text, QString& value) { value = text; }
    static void fromText(QString const& text, double& value);
    static void fromText(QString const& text, int& value);
    static void fromText(QString const& text, bool& value);

    QSettings* m_settings;
};

class SettingsArchiveBuilder
{
public:
    // Sets the application-wide names every QSettings built without names uses.
    SettingsArchiveBuilder(QString const& organisation, QString const& application);
    virtual ~SettingsArchiveBuilder();

    // An archive on a new store (openSettingsStore) entered into `group` (the
    // top level when empty).
    SettingArchive bulid(QString const& group);

private:
    SettingsArchiveBuilder(SettingsArchiveBuilder const&) = delete;
    SettingsArchiveBuilder& operator=(SettingsArchiveBuilder const&) = delete;

    QString m_organisation;
    QString m_application;
    std::unique_ptr<QSettings> m_settings;
};
