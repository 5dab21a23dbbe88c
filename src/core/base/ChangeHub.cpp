#include "core/base/ChangeHub.h"

SnooperHub* SnooperHub::the()
{
    // Made exactly once even when the first uses race.
    static SnooperHub hub;
    return &hub;
}

template <class Snooper> void SnooperHub::add(QList<Snooper*>& list, Snooper* snooper)
{
    QMutexLocker locker(&m_lock);
    list.append(snooper);
}

template <class Snooper> void SnooperHub::remove(QList<Snooper*>& list, Snooper* snooper)
{
    QMutexLocker locker(&m_lock);
    list.removeOne(snooper);
}

void SnooperHub::postSettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset,
                                     const AssetPtr<VersionAsset>& version, Settings* settings)
{
    SnooperHub* hub = the();
    QMutexLocker locker(&hub->m_lock);
    for (SettingsSnooper* snooper : qAsConst(hub->m_settingsSnoopers))
        snooper->snoopedSettingsChanged(settingsAsset, version, settings);
}

void SnooperHub::postSettingsChanged(const QList<DbID>& versions, Settings* settings)
{
    SnooperHub* hub = the();
    QMutexLocker locker(&hub->m_lock);
    for (SettingsSnooper* snooper : qAsConst(hub->m_settingsSnoopers))
        snooper->snoopedSettingsChanged(versions, settings);
}

void SnooperHub::postVersionsMastersDirty(const QList<DbID>& versions)
{
    SnooperHub* hub = the();
    QMutexLocker locker(&hub->m_lock);
    for (SettingsSnooper* snooper : qAsConst(hub->m_settingsSnoopers))
        snooper->snoopedVersionsMastersDirty(versions);
}

void SnooperHub::postContainerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                            const QList<ContainerChildItem>& children)
{
    SnooperHub* hub = the();
    QMutexLocker locker(&hub->m_lock);
    for (ContainerSnooper* snooper : qAsConst(hub->m_containerSnoopers))
        snooper->snoopedContainerChildrenAdded(container, children);
}

void SnooperHub::postContainerChildrenRemoved(const AssetPtr<ContainerAsset>& container,
                                              const QList<ContainerChildItem>& children)
{
    SnooperHub* hub = the();
    QMutexLocker locker(&hub->m_lock);
    for (ContainerSnooper* snooper : qAsConst(hub->m_containerSnoopers))
        snooper->snoopedContainerChildrenRemoved(container, children);
}

void SnooperHub::postContainerUserOrderChanged(DbID container)
{
    SnooperHub* hub = the();
    QMutexLocker locker(&hub->m_lock);
    for (ContainerSnooper* snooper : qAsConst(hub->m_containerSnoopers))
        snooper->snoopedContainerUserOrderChanged(container);
}

void SnooperHub::postStackStateChanged(const DbID& stack, bool open)
{
    SnooperHub* hub = the();
    QMutexLocker locker(&hub->m_lock);
    for (StackSnooper* snooper : qAsConst(hub->m_stackSnoopers))
        snooper->snoopedStackStateChanged(stack, open);
}

// Registration. A copy is a receiver of its own, so it registers as well.

SettingsSnooper::SettingsSnooper()
{
    SnooperHub* hub = SnooperHub::the();
    hub->add(hub->m_settingsSnoopers, this);
}

SettingsSnooper::SettingsSnooper(const SettingsSnooper&) : SettingsSnooper() {}

SettingsSnooper::~SettingsSnooper()
{
    SnooperHub* hub = SnooperHub::the();
    hub->remove(hub->m_settingsSnoopers, this);
}

void SettingsSnooper::snoopedSettingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&,
                                             Settings*)
{
}

void SettingsSnooper::snoopedRandomChanged() {}

void SettingsSnooper::snoopedSettingsChanged(const QList<DbID>&, Settings*) {}

void SettingsSnooper::snoopedVersionsMastersDirty(const QList<DbID>&) {}

ContainerSnooper::ContainerSnooper()
{
    SnooperHub* hub = SnooperHub::the();
    hub->add(hub->m_containerSnoopers, this);
}

ContainerSnooper::ContainerSnooper(const ContainerSnooper&) : ContainerSnooper() {}

ContainerSnooper::~ContainerSnooper()
{
    SnooperHub* hub = SnooperHub::the();
    hub->remove(hub->m_containerSnoopers, this);
}

void ContainerSnooper::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>&,
                                                     const QList<ContainerChildItem>&)
{
}

void ContainerSnooper::snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset>&,
                                                       const QList<ContainerChildItem>&)
{
}

void ContainerSnooper::snoopedContainerUserOrderChanged(DbID) {}

StackSnooper::StackSnooper()
{
    SnooperHub* hub = SnooperHub::the();
    hub->add(hub->m_stackSnoopers, this);
}

StackSnooper::StackSnooper(const StackSnooper&) : StackSnooper() {}

StackSnooper::~StackSnooper()
{
    SnooperHub* hub = SnooperHub::the();
    hub->remove(hub->m_stackSnoopers, this);
}

void StackSnooper::snoopedStackStateChanged(const DbID&, bool) {}
