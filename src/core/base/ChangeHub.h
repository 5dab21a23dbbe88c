// The change broadcast hub: tells every registered receiver, at once and on
// the posting thread, that catalog data changed (a version's develop settings,
// a container's children or user order, a stack's open state). Receivers
// derive from one or more of the snooper interfaces below; constructing one
// registers it, destroying it unregisters it.
//
// Everything runs under one non-recursive mutex, so a receiver must not post
// to the hub nor construct or destroy a snooper while it handles a broadcast;
// such work has to be deferred (for example to the event loop).
#pragma once

#include "core/base/DbID.h"

#include <QList>
#include <QMutex>

template <class T> class AssetPtr;
class SettingsAsset;
class VersionAsset;
class ContainerAsset;
class Settings;
class ContainerChildItem;

class SettingsSnooper
{
public:
    SettingsSnooper();
    SettingsSnooper(const SettingsSnooper&);
    SettingsSnooper& operator=(const SettingsSnooper&) = default;
    virtual ~SettingsSnooper();

    // The settings of one version changed; settings are the new ones.
    virtual void snoopedSettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset,
                                        const AssetPtr<VersionAsset>& version, Settings* settings);
    virtual void snoopedRandomChanged();
    // The settings of these versions changed together (a bulk change).
    virtual void snoopedSettingsChanged(const QList<DbID>& versions, Settings* settings);
    // A bulk change altered these versions and their masters in the catalog.
    virtual void snoopedVersionsMastersDirty(const QList<DbID>& versions);
};

class ContainerSnooper
{
public:
    ContainerSnooper();
    ContainerSnooper(const ContainerSnooper&);
    ContainerSnooper& operator=(const ContainerSnooper&) = default;
    virtual ~ContainerSnooper();

    virtual void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                               const QList<ContainerChildItem>& children);
    virtual void snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset>& container,
                                                 const QList<ContainerChildItem>& children);
    virtual void snoopedContainerUserOrderChanged(DbID container);
};

class StackSnooper
{
public:
    StackSnooper();
    StackSnooper(const StackSnooper&);
    StackSnooper& operator=(const StackSnooper&) = default;
    virtual ~StackSnooper();

    virtual void snoopedStackStateChanged(const DbID& stack, bool open);
};

class SnooperHub
{
public:
    static SnooperHub* the();

    static void postSettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset,
                                    const AssetPtr<VersionAsset>& version, Settings* settings);
    static void postSettingsChanged(const QList<DbID>& versions, Settings* settings);
    static void postVersionsMastersDirty(const QList<DbID>& versions);
    static void postContainerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                           const QList<ContainerChildItem>& children);
    static void postContainerChildrenRemoved(const AssetPtr<ContainerAsset>& container,
                                             const QList<ContainerChildItem>& children);
    static void postContainerUserOrderChanged(DbID container);
    static void postStackStateChanged(const DbID& stack, bool open);

    SnooperHub(const SnooperHub&) = delete;
    SnooperHub& operator=(const SnooperHub&) = delete;

private:
    friend class SettingsSnooper;
    friend class ContainerSnooper;
    friend class StackSnooper;

    SnooperHub() = default;

    template <class Snooper> void add(QList<Snooper*>& list, Snooper* snooper);
    template <class Snooper> void remove(QList<Snooper*>& list, Snooper* snooper);

    QMutex m_lock;
    QList<SettingsSnooper*> m_settingsSnoopers;
    QList<ContainerSnooper*> m_containerSnoopers;
    QList<StackSnooper*> m_stackSnoopers;
};
