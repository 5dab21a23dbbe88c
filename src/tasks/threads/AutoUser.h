// The assets a scope is using. Each entry holds a reference and a use, so the
// asset is neither deleted nor purged until the entry is released (by
// remove, clear or destruction).
#pragma once

#include <QList>

class Asset;

class AutoUser
{
public:
    AutoUser() = default;
    AutoUser(const AutoUser&) = delete;
    AutoUser& operator=(const AutoUser&) = delete;
    ~AutoUser() { clear(); }

    // Adds a reference and a use and enters the asset.
    void add(Asset* asset);
    // Releases the first entry for the asset, if there is one.
    void remove(Asset* asset);
    void clear();

    int count() const { return m_assets.size(); }
    bool contains(Asset* asset) const { return m_assets.contains(asset); }

private:
    QList<Asset*> m_assets;
};
