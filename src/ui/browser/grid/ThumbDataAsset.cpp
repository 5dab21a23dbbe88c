#include "ui/browser/grid/ThumbDataAsset.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "tasks/assets/Allocator.h"
#include "ui/browser/grid/ThumbCellUses.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/grid/ThumbView.h"

#include <QImage>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

ThumbDataAsset::ThumbDataAsset(ThumbView* view) : Asset(BaseAssetPtr(), Asset::s_allocator), m_shared(view->shared())
{
}

ThumbDataAsset::~ThumbDataAsset() = default;

bool ThumbDataAsset::valid()
{
    return m_upToDate.load();
}

void ThumbDataAsset::restart()
{
    ++m_generation;
    TMWaitList* list = waitList();
    list->lock();
    m_upToDate.store(false);
    ++m_restarts;
    list->unlock();
    waitRedispatch()->unlock();
}

TMReturnStatus ThumbDataAsset::run()
{
    TMWaitList* list = waitList();
    for (;;) {
        list->lock();
        const quint64 restarts = m_restarts;
        list->unlock();
        QMap<DbIndex, QList<HID>> visible;
        QMap<DbIndex, QList<HID>> ahead;
        QMap<DbIndex, QList<HID>> other;
        quint64 generation = 0;
        bool sightOnly = false;
        {
            // The cells the GUI thread published last, alive while the use
            // is open; no lock of the view is held.
            ThumbCellUses::Scope use(&m_shared->uses);
            const ThumbPublishedCells* published = use.cells();
            if (!published || !published->view) {
                list->lock();
                break;
            }
            generation = m_generation.load();
            sightOnly = published->sightOnly;
            if (generation != m_triedGeneration) {
                m_tried.clear();
                m_triedGeneration = generation;
            }
            for (size_t i = 0; i < published->cells.size(); ++i) {
                const HID& hid = published->hids[i];
                if (published->cells[i]->hasSettings() || m_tried.contains(hid))
                    continue;
                (published->exposure.value(hid, false) ? visible : other)[hid.catalog()].append(hid);
            }
            // After the cells in sight, the cells made ahead of the view,
            // which come into sight next: taken under the look-ahead's lock,
            // looked at after it.
            if (ThumbLookAhead* lookAhead = published->lookAhead) {
                QVector<ThumbItem*> made;
                lookAhead->visitMadeCells([&](ThumbItem* cell) {
                    made.append(cell);
                    return true;
                });
                for (ThumbItem* cell : qAsConst(made))
                    if (!cell->hasSettings() && !m_tried.contains(cell->hid()))
                        ahead[cell->hid().catalog()].append(cell->hid());
            }
        }
        // While the view asks for the cells in sight alone, the others wait
        // for its next restart.
        const QMap<DbIndex, QList<HID>>& group =
            !visible.isEmpty() || sightOnly ? visible : !ahead.isEmpty() ? ahead : other;
        if (group.isEmpty()) {
            list->lock();
            if (m_restarts == restarts)
                break;
            list->unlock();
            continue;
        }
        for (auto it = group.cbegin(); it != group.cend(); ++it)
            if (!fetchCatalog(it.key(), it.value(), &group == &visible) && generation == m_generation.load())
                for (const HID& hid : it.value())
                    m_tried.insert(hid);
        // A cell that got no value from this pass would be chosen again by
        // every later one: it is given up until the next restart.
        std::vector<HID> hids;
        for (auto it = group.cbegin(); it != group.cend(); ++it)
            for (const HID& hid : it.value())
                hids.push_back(hid);
        ThumbCellUses::Scope use(&m_shared->uses);
        const ThumbPublishedCells* published = use.cells();
        if (!published || !published->view) {
            list->lock();
            break;
        }
        if (generation == m_generation.load()) {
            const std::vector<ThumbItem*> cells = cellsOf(*published, hids);
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i] && !cells[i]->hasSettings())
                    m_tried.insert(hids[i]);
        }
        // Values of cells out of sight change nothing on the screen: the
        // paint that brings a cell into sight shows its values, which it
        // has by now. Whether a cell is in sight is read from what the view
        // published last; a cell comes into sight there before it is
        // painted there.
        bool inSight = &group == &visible;
        for (size_t i = 0; !inSight && i < hids.size(); ++i)
            inSight = published->exposure.value(hids[i], false);
        if (inSight)
            published->view->noteValuesInSight();
        emit published->view->doSceneUpdate();
    }
    m_upToDate.store(true);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

namespace {

// The names the settings statement and the dirty statement give, shared:
// a row's name becomes a copy of one of these rather than a string of its
// own.
const QString* thumbDataKeys()
{
    static const QString keys[] = {QStringLiteral("autorotate"), QStringLiteral("rating"),
                                   QStringLiteral("tag"),        QStringLiteral("label"),
                                   QStringLiteral("hasSettings"), QStringLiteral("cropon"),
                                   QStringLiteral("metaDirty")};
    return keys;
}
constexpr int kThumbDataKeyCount = 7;

QString thumbDataKey(const SqlDirectRow& row, int column)
{
    int size = 0;
    if (const char* bytes = row.asciiText(column, size)) {
        const QString* keys = thumbDataKeys();
        for (int k = 0; k < kThumbDataKeyCount; ++k)
            if (keys[k].size() == size && keys[k] == QLatin1String(bytes, size))
                return keys[k];
    }
    return row.text(column);
}

// The column read as an int, as the driver's variant gives it: a short
// text of decimal digits is read straight from its bytes, anything else
// goes through the variant.
int thumbDataInt(const SqlDirectRow& row, int column)
{
    int size = 0;
    const char* bytes = row.asciiText(column, size);
    if (bytes && size > 0 && size <= 9) {
        const bool negative = bytes[0] == '-';
        int value = 0;
        int i = negative ? 1 : 0;
        if (i < size) {
            for (; i < size && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
                value = value * 10 + (bytes[i] - '0');
            if (i == size)
                return negative ? -value : value;
        }
    }
    return row.value(column).toInt();
}

// What the two statements gave one cell, in the order of their rows.
struct ThumbDataRead
{
    QVarLengthArray<QPair<QString, int>, 8> values;
    bool turned = false;
    bool named = false;
    QString name;
    bool mastered = false;
    quint64 masterVersion = 0;
    bool reference = false;
};

// The turn the cell will have once `read` is handed to it (the last
// "autorotate" row, else upright for a named version); -1 when it keeps
// the one it has.
int thumbDataTurn(const ThumbDataRead& read)
{
    int turn = read.named ? 0 : -1;
    for (const QPair<QString, int>& value : read.values)
        if (value.first == QLatin1String("autorotate"))
            turn = value.second;
    return turn;
}

// The statements of a pass. Their texts are the same for every pass, the
// cells' handles travelling as one bound value read back by json_each:
// each thread's connection prepares them once and keeps them, where a text
// with the handles written into it was prepared anew by every pass.
const QString& thumbDataSettingsStatement()
{
    static const QString text = QStringLiteral(
        "select C.hid, S.name, S.value from Container C INNER JOIN version V ON C.childID=V.id INNER JOIN "
        "NewSettings S ON V.settingID=S.settingsID where C.hid in (select value from json_each(?)) and S.name in "
        "('autorotate','rating','tag','label','hasSettings','cropon') and S.layer='0'");
    return text;
}

// The entry's version (its name), the version's master (its dirty flag)
// and the entry's master (its master version and reference flag), in one
// row: a statement for each would look the same entries up three times.
const QString& thumbDataRowStatement()
{
    static const QString text = QStringLiteral(
        "select C.hid, V.id is not null, V.name, M.id is not null, M.dirty, N.id is not null, N.masterVersionHID, "
        "N.reference from Container C LEFT JOIN version V ON C.childID=V.id LEFT JOIN Master M ON V.masterID=M.id "
        "LEFT JOIN master N ON C.master=N.id where C.hid in (select value from json_each(?))");
    return text;
}

} // namespace

bool ThumbDataAsset::fetchCatalog(DbIndex catalog, const QList<HID>& cells, bool visible)
{
    // A catalog that is no longer mounted has no connection; a query on it
    // would report a disk error and stop the program.
    if (!DbManager::instance()->connection(catalog))
        return false;
    std::vector<quint64> handles;
    handles.reserve(size_t(cells.size()));
    for (const HID& hid : cells)
        handles.push_back(hid.handle());
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    // The handles go to both statements as one JSON array.
    QString handleList;
    handleList.reserve(int(handles.size()) * 8 + 2);
    handleList += QLatin1Char('[');
    for (size_t i = 0; i < handles.size(); ++i) {
        if (i != 0)
            handleList += QLatin1Char(',');
        handleList += QString::number(handles[i]);
    }
    handleList += QLatin1Char(']');

    // Rows are read as SQLite steps them, into one record per cell: the
    // driver's row of variants and a map node per row cost more than the
    // statements.
    std::vector<ThumbDataRead> read(handles.size());
    auto cellOf = [&](const SqlDirectRow& row) -> ThumbDataRead* {
        const quint64 handle = quint64(row.integer(0));
        const auto at = std::lower_bound(handles.begin(), handles.end(), handle);
        return at != handles.end() && *at == handle ? &read[size_t(at - handles.begin())] : nullptr;
    };
    auto addValue = [&](const SqlDirectRow& row) {
        if (ThumbDataRead* cell = cellOf(row)) {
            const QString key = thumbDataKey(row, 1);
            cell->turned = cell->turned || key == QLatin1String("autorotate");
            cell->values.append(qMakePair(key, thumbDataInt(row, 2)));
        }
    };
    {
        BSqlQuery query(catalog, false);
        // A statement that fails yields no rows: its cells get nothing from
        // it. The settings rows come first: a cell's dirty flag follows its
        // settings values, in the order the cell is given them.
        const auto select = [&](const QString& statement, const std::function<void(const SqlDirectRow&)>& each) {
            if (query.prepare(statement))
                query.selectEachDirect({SqlDirectValue(handleList)}, each);
        };
        select(thumbDataSettingsStatement(), addValue);
        // One row per entry: each join is on a primary key, and a column
        // of the joined row's key tells whether there is one.
        select(thumbDataRowStatement(), [&](const SqlDirectRow& row) {
            ThumbDataRead* cell = cellOf(row);
            if (!cell)
                return;
            if (row.integer(1) != 0) {
                cell->named = true;
                cell->name = row.text(2);
            }
            if (row.integer(3) != 0)
                cell->values.append(qMakePair(thumbDataKeys()[6], thumbDataInt(row, 4)));
            if (row.integer(5) != 0) {
                cell->mastered = true;
                cell->masterVersion = quint64(row.integer(6));
                cell->reference = row.value(7).toBool();
            }
        });
    }
    // A visible cell's name is drawn here, off the GUI thread, with the
    // look the cell reports: its first paint then only blits it. Outside
    // the item lock, which the GUI thread takes to place and paint.
    std::vector<ThumbController::NameLook> nameLooks;
    std::vector<QImage> drawnNames;
    if (visible) {
        nameLooks.resize(handles.size());
        drawnNames.resize(handles.size());
        std::vector<bool> wanted(handles.size(), false);
        {
            ThumbCellUses::Scope use(&m_shared->uses);
            const ThumbPublishedCells* published = use.cells();
            if (!published || !published->view)
                return true;
            for (size_t i = 0; i < handles.size(); ++i)
                if (read[i].named && !read[i].name.isEmpty())
                    if (ThumbItem* item = published->find(HID(catalog, handles[i])))
                        wanted[i] = item->nameLook(nameLooks[i]);
        }
        for (size_t i = 0; i < handles.size(); ++i)
            if (wanted[i])
                drawnNames[i] = ThumbController::nameImage(read[i].name, nameLooks[i]);
    }
    const auto handOver = [&](ThumbItem* item, size_t i) {
        const ThumbDataRead& cell = read[i];
        for (const QPair<QString, int>& value : cell.values)
            item->setSettings(value.first, value.second);
        if (cell.named) {
            if (visible && !drawnNames[i].isNull())
                item->setFilename(cell.name, std::move(drawnNames[i]), nameLooks[i]);
            else
                item->setFilename(cell.name);
            // A version whose settings hold no turn shows upright (the
            // option's default); left unset, its cell would never draw its
            // picture.
            if (!cell.turned)
                item->setSettings(thumbDataKeys()[0], 0);
        }
        if (cell.mastered)
            item->setMasterVersionHid(HID(catalog, cell.masterVersion), cell.reference);
    };
    // A picture that came before its cell's turn would be scaled on the GUI
    // thread at the next paint: its shown copy is made here, outside the
    // lock, and those cells get their values only with it, so no paint
    // finds the turn without the copy. The image jobs hear the turns at
    // once and make their own copies from then on.
    struct ShownCopy
    {
        ThumbItem* item;
        size_t cell;
        int rotation;
        QImage picture;
        QSize size;
        QImage shown;
    };
    std::vector<ShownCopy> copies;
    {
        std::vector<HID> hids;
        hids.reserve(handles.size());
        for (quint64 handle : handles)
            hids.push_back(HID(catalog, handle));
        ThumbCellUses::Scope use(&m_shared->uses);
        const ThumbPublishedCells* published = use.cells();
        if (!published || !published->view)
            return true;
        // Cells that left the view while the statements ran are not found.
        const std::vector<ThumbItem*> found = cellsOf(*published, hids);
        for (size_t i = 0; i < handles.size(); ++i) {
            const ThumbDataRead& cell = read[i];
            ThumbItem* item = found[i];
            if (!item || (cell.values.isEmpty() && !cell.named && !cell.mastered))
                continue;
            const int rotation = thumbDataTurn(cell);
            ShownCopy copy{item, i, rotation, QImage(), QSize(), QImage()};
            if (rotation != -1 && item->expectTurn(rotation, copy.picture, copy.size))
                copies.push_back(std::move(copy));
            else
                handOver(item, i);
        }
    }
    if (copies.empty())
        return true;
    for (ShownCopy& copy : copies)
        copy.shown =
            ThumbQImageAsset::shownPicture(copy.picture, copy.rotation, copy.size.width(), copy.size.height());
    std::vector<HID> hids;
    hids.reserve(copies.size());
    for (const ShownCopy& copy : copies)
        hids.push_back(HID(catalog, handles[copy.cell]));
    ThumbCellUses::Scope use(&m_shared->uses);
    const ThumbPublishedCells* published = use.cells();
    if (!published || !published->view)
        return true;
    const std::vector<ThumbItem*> found = cellsOf(*published, hids);
    for (size_t k = 0; k < copies.size(); ++k) {
        // A cell made anew at the same address checks the picture itself.
        const ShownCopy& copy = copies[k];
        if (found[k] != copy.item)
            continue;
        copy.item->setShownCopy(copy.picture, copy.shown, copy.rotation);
        handOver(copy.item, copy.cell);
    }
    return true;
}

std::vector<ThumbItem*> ThumbDataAsset::cellsOf(const ThumbPublishedCells& published, const std::vector<HID>& hids)
{
    std::vector<ThumbItem*> cells(hids.size(), nullptr);
    for (size_t i = 0; i < hids.size(); ++i) {
        cells[i] = published.find(hids[i]);
        if (!cells[i] && published.lookAhead)
            published.lookAhead->withMadeCell(hids[i], [&](ThumbItem* cell) { cells[i] = cell; });
    }
    return cells;
}
