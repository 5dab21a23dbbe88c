// The catalogue of metadata fields that can be shown for a version: what a
// field is called and what it shows. The full catalogue is built above the
// library; until it is installed a small stand-in answers for the fields
// names and captions are made from. One object is made per use.
#pragma once

#include <QString>

#include <functional>

template <class T> class AssetPtr;
class VersionAsset;

class IptcDataDisplay
{
public:
    using NameSource = std::function<QString(const QString& field)>;
    using ValueSource = std::function<QString(const QString& field, const AssetPtr<VersionAsset>& version)>;
    // Installs the answers; an empty function removes one. Call before any
    // thread asks (start-up).
    static void install(NameSource name, ValueSource value);

    IptcDataDisplay();

    // The display name of the field; the field id itself when nothing is
    // installed or the field is unknown.
    QString getDisplayName(const QString& field) const;
    // The text the field shows for the version ("title" and "description"
    // are the IPTC title and caption); empty when the version has no value
    // or nothing is installed.
    QString getDisplayValue(const QString& field, const AssetPtr<VersionAsset>& version) const;

private:
    NameSource m_name;
    ValueSource m_value;
};
