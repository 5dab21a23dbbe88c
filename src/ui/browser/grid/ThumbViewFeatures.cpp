// Clicks on a cell's badges: the stars and the pick flag change that one
// version's settings as one undoable step, the label badge opens the label
// popup, and the stack badge opens or closes the stack the entry sits in.
#include "ui/browser/grid/ThumbView.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/selection/StackCommands.h"
#include "core/base/BError.h"
#include "core/base/ContainerChildItem.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/browser/parts/LabelPopup.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QSqlError>

#include <memory>

namespace {

// The version's base-layer value of an int option, 0 when it has none.
int thumbFeatureOption(SettingsAsset* settings, const QString& name)
{
    SettingsDataLocker locker(settings);
    const SettingsLayer* base = settings->settings.layerByID(Settings::kBaseLayerId);
    bool ok = false;
    if (!base || !base->options || !base->options->contains(name, 0))
        return 0;
    const int value = base->options->getInt(name, 0, ok);
    return ok ? value : 0;
}

void thumbFeaturePush(const DbID& version, const QString& option, int value, const QString& text)
{
    auto change = std::make_unique<Settings>(true);
    change->layerByID(Settings::kBaseLayerId)->options->setInt(option, 0, value);
    QList<DbID> ids{version};
    Commander::instance()->push(new BulkSettingsChangedCmd(ids, change.get(), text, QString()));
}

} // namespace

bool ThumbView::thumbFeatureSelected(HID hid, ThumbController::Features feature, QGraphicsSceneMouseEvent* event)
{
    // A catalog gone since the cell was made throws from its first query.
    try {
        return featureClicked(hid, feature, event);
    } catch (const BError& error) {
        qWarning() << "ThumbView::thumbFeatureSelected:" << error.errorMessage();
        return false;
    }
}

bool ThumbView::featureClicked(HID hid, ThumbController::Features feature, QGraphicsSceneMouseEvent* event)
{
    qDebug().noquote() << QString::asprintf("#### hid %lld:%lld feature selected - %d ####", qint64(hid.catalog()),
                                            qint64(hid.handle()), int(feature));
    const bool star = feature >= ThumbController::Star1 && feature <= ThumbController::Star5;
    if (!star && feature != ThumbController::Pick && feature != ThumbController::Label
        && feature != ThumbController::StackBadge)
        return false;
    ContainerChildItem entry;
    entry.hid = hid;
    // A handle without a row reads as success with the entry untouched:
    // only a child read back tells that the row is there.
    if (!CatalogTables::instance().containerTable().getItemByHid(entry) || !entry.childID.isComplete()
        || entry.type != 2)
        return false;
    VersionAllocator* allocator = VersionAllocator::instance();
    const AssetPtr<VersionAsset> version(allocator ? allocator->findAsset(entry.childID) : BaseAssetPtr());
    if (!version)
        return false;
    AutoUser user;
    if (version->waitBlock(user) != 0)
        return false;
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (!settings || settings->waitBlock(user) != 0)
        return false;
    try {
        if (star) {
            const int stars = int(feature) - int(ThumbController::Star1) + 1;
            const int rating = stars == thumbFeatureOption(settings.get(), QStringLiteral("rating")) ? 0 : stars;
            thumbFeaturePush(version->id(), QStringLiteral("rating"), rating,
                             QString::asprintf("%d Star(s)", rating));
            return true;
        }
        if (feature == ThumbController::Pick) {
            const int tag = thumbFeatureOption(settings.get(), QStringLiteral("tag"));
            const bool alt = event && event->modifiers() == Qt::AltModifier;
            const int next = tag == 0 ? (alt ? 2 : 1) : tag == 1 ? (alt ? 2 : 0) : 0;
            const QString texts[3] = {tr("Untag"), tr("Tag"), tr("Reject")};
            thumbFeaturePush(version->id(), QStringLiteral("tag"), next, texts[next]);
            return true;
        }
    } catch (int code) {
        qWarning() << "ThumbView::thumbFeatureSelected: settings command failed" << code;
        return true;
    }
    if (feature == ThumbController::StackBadge) {
        // The stack's own entry in its folder tells a stack from a folder.
        ContainerChildItem own;
        own.childID = entry.id;
        if (CatalogTables::instance().containerTable().getItemById(own) && own.hid.isComplete() && own.isStack)
            toggleStack(entry.id);
        return true;
    }
    LabelPopup* popup = labelPopup();
    popup->m_target = version->id();
    popup->show();
    const QPoint at = event ? event->screenPos() : QCursor::pos();
    popup->move(at - QPoint(popup->width(), popup->height()));
    return true;
}

LabelPopup* ThumbView::labelPopup()
{
    if (!m_labelPopup)
        m_labelPopup = std::make_unique<LabelPopup>(nullptr);
    return m_labelPopup.get();
}

void ThumbView::toggleStack(const DbID& stack)
{
    try {
        toggleOneStack(stack);
    } catch (const BError& error) {
        qWarning() << "ThumbView::toggleStack:" << error.errorMessage();
    }
}

void ThumbView::toggleOneStack(const DbID& stack)
{
    if (!stack.isComplete())
        return;
    BSqlQuery query(stack.catalog(), false);
    query.prepare(QStringLiteral("select hid from Container where id = ?"));
    query.addBindValue(qint64(stack.row()));
    if (!query.exec() || !query.next()) {
        if (query.lastError().isValid())
            qWarning() << "ThumbView::toggleStack:" << query.lastQuery() << query.lastError().text();
        return;
    }
    const HID first(stack.catalog(), quint64(query.value(0).toLongLong()));
    query.finish();
    SelectionList list;
    list.beginChange();
    list.addItem(SelectionRecord(first, stack, DbID()));
    list.endChange();
    try {
        auto* command = new ToggleStackCommand(list);
        command->setText(tr("Toggle stacks"));
        command->finalize();
        Commander::instance()->push(command);
    } catch (int code) {
        qWarning() << "ThumbView::toggleStack: toggle stacks failed" << code;
    }
}
