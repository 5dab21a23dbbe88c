#include "core/base/ChangeHub.h"
#include "tasks/assets/AssetPtr.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

// Stand-ins for the record type the broadcasts carry through unchanged.
class ContainerChildItem
{
public:
    int id = 0;
};

namespace {

QStringList s_calls;

class SettingsReceiver : public SettingsSnooper
{
public:
    explicit SettingsReceiver(QString name) : m_name(std::move(name)) {}
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&, Settings*) override
    {
        s_calls.append(m_name + " settings one");
    }
    void snoopedSettingsChanged(const QList<DbID>& versions, Settings*) override
    {
        s_calls.append(QStringLiteral("%1 settings %2").arg(m_name).arg(versions.size()));
    }
    void snoopedVersionsMastersDirty(const QList<DbID>& versions) override
    {
        s_calls.append(QStringLiteral("%1 dirty %2").arg(m_name).arg(versions.value(0).row()));
    }

protected:
    QString m_name;
};

class BothReceiver : public SettingsReceiver, public ContainerSnooper, public StackSnooper
{
public:
    using SettingsReceiver::SettingsReceiver;
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>&,
                                       const QList<ContainerChildItem>& children) override
    {
        s_calls.append(QStringLiteral("%1 added %2").arg(m_name).arg(children.value(0).id));
    }
    void snoopedContainerUserOrderChanged(DbID container) override
    {
        s_calls.append(QStringLiteral("%1 order %2").arg(m_name).arg(container.row()));
    }
    void snoopedStackStateChanged(const DbID& stack, bool open) override
    {
        s_calls.append(QStringLiteral("%1 stack %2 %3").arg(m_name).arg(stack.row()).arg(open));
    }
};

// Overrides nothing: called, does nothing.
class SilentReceiver : public ContainerSnooper
{
};

} // namespace

TEST(ChangeHubTest, BroadcastsReachEveryReceiverInRegistrationOrder)
{
    s_calls.clear();
    SnooperHub::postVersionsMastersDirty({DbID(1, 9)}); // nobody registered
    EXPECT_TRUE(s_calls.isEmpty());

    auto a = std::make_unique<SettingsReceiver>("a");
    BothReceiver b("b");
    SilentReceiver silent;
    SettingsReceiver copy(*a);

    SnooperHub::postSettingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), nullptr);
    SnooperHub::postSettingsChanged(QList<DbID>{DbID(1, 2), DbID(1, 3)}, nullptr);
    SnooperHub::postVersionsMastersDirty({DbID(1, 7)});
    ContainerChildItem child;
    child.id = 11;
    SnooperHub::postContainerChildrenAdded(AssetPtr<ContainerAsset>(), {child});
    SnooperHub::postContainerChildrenRemoved(AssetPtr<ContainerAsset>(), {child});
    SnooperHub::postContainerUserOrderChanged(DbID(2, 5));
    SnooperHub::postStackStateChanged(DbID(2, 6), true);
    EXPECT_EQ(s_calls, (QStringList{"a settings one", "b settings one", "a settings one",
                                    "a settings 2", "b settings 2", "a settings 2",
                                    "a dirty 7", "b dirty 7", "a dirty 7",
                                    "b added 11", "b order 5", "b stack 6 1"}));

    // A destroyed receiver hears nothing more; the others keep their order.
    s_calls.clear();
    a.reset();
    SnooperHub::postVersionsMastersDirty({DbID(1, 8)});
    EXPECT_EQ(s_calls, (QStringList{"b dirty 8", "a dirty 8"}));
}
