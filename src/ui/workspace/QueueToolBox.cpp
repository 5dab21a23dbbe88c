#include "ui/workspace/QueueToolBox.h"

#include "commands/selection/SelectionList.h"
#include "core/base/BString.h"
#include "core/state/Globals.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/CSimpleSearchWidget.h"
#include "ui/mainwindow/CEHandler.h"
#include "ui/workspace/CatalogsDWidget.h"
#include "ui/workspace/DBModel.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/workspace/QueueWidget.h"

#include <QCursor>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QHeaderView>

namespace {

void reportFileSystemStep(const QString& text)
{
    CEHandler::message(BString(text), 4000);
    qDebug().noquote() << text;
}

} // namespace

QueueToolBox::QueueToolBox(QWidget* parent, const char* name, Qt::WindowFlags)
    : BToolBox(true, parent, name, Qt::WindowFlags(), false)
{
    setObjectName(QStringLiteral("QueueToolBox"));
    if (globals && globals->style)
        globals->style->applyTo(this);

    const QString library = tr("Library");
    const QString fileSystem = tr("File System");
    const QString output = tr("Output");
    addTab(library, 0);
    addTab(fileSystem, 1);
    addTab(output, 2);
    setAcceptDrops(true);

    m_batchPanel = new BatchQueueDWidget(this);
    addDWidget(m_batchPanel, output, 0, false);
    m_printPanel = new PrintQueueDWidget(this);
    addDWidget(m_printPanel, output, 1, true);

    m_directoryView = new MacDirectoryView(nullptr, "Directory View", true);
    m_directoryView->setObjectName(tr("Directory View"));
    addWidget(m_directoryView, fileSystem, 0, false, true);
    m_directoryView->addColumn(tr("Directory"), -1);
    m_directoryView->setTreeStepSize(20);
    m_directoryView->header()->hide();
    reportFileSystemStep(tr("Initializing file system view..."));
    m_directoryView->setup();
    reportFileSystemStep(tr("File system view initialized."));
    if (globals)
        globals->directoryViews.append(m_directoryView);

    m_dbModel = new DBModel(nullptr);
    m_dbModel->setNormalFont(font());
    QFont bold = font();
    bold.setWeight(75);
    m_dbModel->setBoldFont(bold);
    m_catalogs = new CatalogsDWidget(m_dbModel, this);
    addDWidget(m_catalogs, library, 0, false);

    restorePinned();
    tabBar()->setDiscloseOnClick(true);
}

QueueToolBox::~QueueToolBox()
{
    if (globals)
        globals->directoryViews.removeAll(m_directoryView);
}

CSimpleSearchWidget* QueueToolBox::searchWidget() const
{
    return m_catalogs ? m_catalogs->searchWidget() : nullptr;
}

DBView* QueueToolBox::dbView() const
{
    return m_catalogs ? m_catalogs->dbView() : nullptr;
}

void QueueToolBox::setCurrentTab(int tab)
{
    setCurrentTabIndex(tab);
}

void QueueToolBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (qobject_cast<const SelectionMime*>(event->mimeData())) {
        if (!isDisclosed())
            discloseAction(nullptr);
        event->accept();
        return;
    }
    BToolBox::dragEnterEvent(event);
}

void QueueToolBox::dragMoveEvent(QDragMoveEvent* event)
{
    tabBar()->showTabAt(QCursor::pos());
    BToolBox::dragMoveEvent(event);
}

SearchCondition QueueToolBox::createSearchQuery(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    SearchCondition condition;
    if (words.isEmpty())
        return condition;
    QStringList likes;
    for (int i = 0; i < words.size(); ++i)
        likes.append(QStringLiteral("%1 LIKE ?"));
    const QString browseLikes = likes.join(QStringLiteral(" OR ")).arg(QStringLiteral("b.value"));
    const QString versionLikes = likes.join(QStringLiteral(" OR ")).arg(QStringLiteral("v.name"));
    condition.text = QStringLiteral("C.childid IN (SELECT b.childid FROM browse b JOIN metadata m ON m.id = b.id "
                                    "WHERE m.type IN ('KW', 'IPTC') AND (%1) "
                                    "UNION SELECT v.id FROM Version v WHERE %2)")
                         .arg(browseLikes, versionLikes);
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& word : words)
            condition.values.append(QLatin1Char('%') + word + QLatin1Char('%'));
    }
    qDebug().noquote() << "SEARCHING FOR " << ('"' + condition.text + '"');
    return condition;
}
