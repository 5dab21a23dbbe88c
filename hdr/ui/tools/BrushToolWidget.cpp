#include "ui/tools/BrushToolWidget.h"

#include "app/HDRApplication.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "python/CloneBrushOptionsParam.h"
#include "python/PythonBaseParams.h"
#include "ui/tools/BrushTipCreateDialog.h"
#include "ui/tools/BrushToolWidgetForm.h"
#include "ui/widgets/controls/StyledItemDelegate.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The names of the tips installed with the program, for translation.
[[maybe_unused]] const char* const kInstalledTipNames[] = {
    QT_TRANSLATE_NOOP("BrushToolWidget", "+Default"),   QT_TRANSLATE_NOOP("BrushToolWidget", "+Round 05"),
    QT_TRANSLATE_NOOP("BrushToolWidget", "+Round 10"),  QT_TRANSLATE_NOOP("BrushToolWidget", "+Round 25"),
    QT_TRANSLATE_NOOP("BrushToolWidget", "+Round 50"),  QT_TRANSLATE_NOOP("BrushToolWidget", "+Square 01"),
    QT_TRANSLATE_NOOP("BrushToolWidget", "+Square 05"), QT_TRANSLATE_NOOP("BrushToolWidget", "+Square 10"),
    QT_TRANSLATE_NOOP("BrushToolWidget", "+Square 25"), QT_TRANSLATE_NOOP("BrushToolWidget", "+Square 50"),
};

QString shownTipName(QString const& name)
{
    const QByteArray latin = name.toLatin1();
    return QCoreApplication::translate("BrushToolWidget", latin.constData());
}

BrushToolWidget::BrushTip tipFromParam(CloneBrushOptionsParam const& p, QString const& name, QString const& path)
{
    BrushToolWidget::BrushTip tip;
    tip.name = name;
    tip.round = p.shape == 0;
    tip.size = p.size;
    tip.hardness = p.hardness;
    tip.step = p.step;
    tip.density = p.density;
    tip.thickness = p.thickness;
    tip.rotation = p.rotation;
    tip.path = path;
    return tip;
}

const char* const kTipIndexProperty = "tipIndex";

} // namespace

QPixmap Private::DrawPicture(BrushToolWidget::BrushTip& tip, int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    QImage mask(34, 34, QImage::Format_ARGB32);
    mask.fill(3);
    ImageCloneBrushEngine::createMask(tip.round ? 0 : 1, std::min(tip.size, 34), tip.thickness, tip.hardness,
                                      tip.rotation, mask);
    QPainter painter(&pixmap);
    painter.translate(width / 2, height / 2);
    painter.drawImage(QPoint(-mask.width() / 2, -mask.height() / 2), mask);
    return pixmap;
}

BrushToolWidget::BrushToolWidget(CloneBrushOptionsParam* param, QWidget* parent)
    : QWidget(parent), m_param(param), m_current(QStringLiteral("+Default")),
      m_ui(std::make_unique<Ui_BrushToolWidget>())
{
    m_ui->setupUi(this);
    m_ui->tableWidget->setItemDelegate(new StyledItemDelegate(m_ui->tableWidget));
    // Creating a tip from a selection has nothing to act on.
    m_ui->selectCreatePushButton->hide();
    initStorePath();
    initPopMenu();
    connect(m_ui->cancelPushButton, &QPushButton::clicked, this, &BrushToolWidget::cancelClicked);
    connect(m_ui->okPushButton, &QPushButton::clicked, this, &BrushToolWidget::onOkClicked);
    connect(m_ui->tableWidget, &QTableWidget::cellClicked, this, &BrushToolWidget::onCellClicked);
    connect(m_ui->tableWidget, &QTableWidget::cellDoubleClicked, this, &BrushToolWidget::onCellDoubleClicked);
    connect(m_ui->normalCreatePushButton, &QPushButton::clicked, this,
            &BrushToolWidget::onNoramlCreatedButtonClicked);
}

BrushToolWidget::~BrushToolWidget() = default;

void BrushToolWidget::initStorePath()
{
    m_userFolder =
        PythonBaseParams::userBrushFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    m_defaultFolder = HDRApplication::supportPath(QStringLiteral("./Brushes"));
}

void BrushToolWidget::initPopMenu()
{
    m_menu = new QMenu(m_ui->viewTypePushButton);
    m_textAction = m_menu->addAction(tr("Text"), this, &BrushToolWidget::onTextViewClicked);
    m_largeAction = m_menu->addAction(tr("Large Thumbnails"), this, &BrushToolWidget::onLargeViewClicked);
    m_smallAction = m_menu->addAction(tr("Small Thumbnails"), this, &BrushToolWidget::onSmallViewClicked);
    for (QAction* action : {m_textAction, m_largeAction, m_smallAction})
        action->setCheckable(true);
    m_largeAction->setChecked(true);
    m_ui->viewTypePushButton->setMenu(m_menu);
}

QString BrushToolWidget::tipName(QString const& path)
{
    const QString base = QFileInfo(path).completeBaseName();
    const QString prefix = QStringLiteral("BrushTip_");
    return base.startsWith(prefix) ? base.mid(prefix.size()) : base;
}

void BrushToolWidget::loadAndUpdate()
{
    if (!m_tips.isEmpty())
        return;
    loadBrushTipFormPath(m_defaultFolder);
    loadBrushTipFormPath(m_userFolder);
    updateTableView();
}

void BrushToolWidget::loadBrushTipFormPath(QString const& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QStringList{QStringLiteral("*.KdmScript")},
                                                           QDir::Files, QDir::Name | QDir::IgnoreCase);
    CloneBrushOptionsParam reader;
    for (QFileInfo const& file : files) {
        if (!reader.loadParamsFromFile(file.absoluteFilePath()))
            continue;
        m_tips.append(tipFromParam(reader, tipName(file.fileName()), file.absoluteFilePath()));
    }
}

void BrushToolWidget::aboutLoadParam(int index)
{
    if (index < 0 || index >= m_tips.size() || m_tips[index].name.isEmpty())
        return;
    BrushTip const& tip = m_tips[index];
    if (!m_param->loadParamsFromFile(tip.path))
        return;
    m_current = tip.name;
    emit brushTipPythonParamChanged();
}

QString BrushToolWidget::makeToolTip(BrushTip const& tip) const
{
    return tr("%1\nSize:%2,Hardness:%3,Step:%4\nDensity:%5,Thickness:%6,Rotation:%7\nShape:%8")
        .arg(shownTipName(tip.name))
        .arg(tip.size)
        .arg(tip.hardness)
        .arg(tip.step)
        .arg(tip.density)
        .arg(tip.thickness)
        .arg(tip.rotation)
        .arg(tip.round ? tr("Round") : tr("Rectangle"));
}

void BrushToolWidget::setViewMode(int mode)
{
    m_viewMode = mode;
    m_textAction->setChecked(mode == 0);
    m_largeAction->setChecked(mode == 1);
    m_smallAction->setChecked(mode == 2);
    updateTableView();
}

void BrushToolWidget::onTextViewClicked()
{
    setViewMode(0);
}

void BrushToolWidget::onLargeViewClicked()
{
    setViewMode(1);
}

void BrushToolWidget::onSmallViewClicked()
{
    setViewMode(2);
}

void BrushToolWidget::updateTableView()
{
    if (m_viewMode == 0)
        onTextTypeShow();
    else if (m_viewMode == 1)
        onLargeTypeShow();
    else
        onSamllTypeShow();
}

void BrushToolWidget::onTextTypeShow()
{
    QTableWidget* table = m_ui->tableWidget;
    table->clear();
    table->setColumnCount(1);
    table->setRowCount(m_tips.size());
    table->horizontalHeader()->setDefaultSectionSize(table->width());
    table->verticalHeader()->setDefaultSectionSize(20);
    for (int i = 0; i < m_tips.size(); ++i) {
        auto* label = new QLabel(shownTipName(m_tips[i].name));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setObjectName(m_tips[i].name);
        label->setToolTip(makeToolTip(m_tips[i]));
        label->setProperty(kTipIndexProperty, i);
        table->setCellWidget(i, 0, label);
        if (m_tips[i].name == m_current)
            table->setCurrentCell(i, 0);
    }
}

void BrushToolWidget::onLargeTypeShow()
{
    thumbnailsShow(80, 100, QSize(73, 81), true);
}

void BrushToolWidget::onSamllTypeShow()
{
    thumbnailsShow(38, 43, QSize(32, 37), false);
}

void BrushToolWidget::thumbnailsShow(int columnWidth, int rowHeight, QSize thumbnail, bool withName)
{
    QTableWidget* table = m_ui->tableWidget;
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(0);
    table->horizontalHeader()->setDefaultSectionSize(columnWidth);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    if (m_tips.isEmpty())
        return;
    const int columns = std::min(int(m_tips.size()), table->viewport()->width() / columnWidth);
    if (columns < 1)
        return;
    const int rows = (int(m_tips.size()) + columns - 1) / columns;
    table->setColumnCount(columns);
    table->setRowCount(rows);
    // One repaint for the whole table, and the names measured in the font
    // every cell takes from the table.
    table->setUpdatesEnabled(false);
    const QFontMetrics metrics(table->font());
    for (int i = 0; i < m_tips.size(); ++i) {
        BrushTip& tip = m_tips[i];
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        layout->setContentsMargins(3, 3, 3, 3);
        auto* picture = new QLabel(cell);
        picture->setPixmap(Private::DrawPicture(tip, thumbnail.width(), thumbnail.height()));
        layout->addWidget(picture);
        if (withName) {
            auto* name = new QLabel(cell);
            name->setText(metrics.elidedText(shownTipName(tip.name), Qt::ElideRight, 68));
            name->setAlignment(Qt::AlignCenter);
            layout->addWidget(name);
        }
        cell->setObjectName(tip.name);
        cell->setToolTip(makeToolTip(tip));
        cell->setProperty(kTipIndexProperty, i);
        table->setCellWidget(i / columns, i % columns, cell);
        const bool current = withName ? tip.name.compare(m_current, Qt::CaseInsensitive) == 0 : tip.name == m_current;
        if (current)
            table->setCurrentCell(i / columns, i % columns);
    }
    table->setUpdatesEnabled(true);
}

int BrushToolWidget::tipAt(int row, int column) const
{
    QWidget* cell = m_ui->tableWidget->cellWidget(row, column);
    if (!cell)
        return -1;
    bool ok = false;
    const int index = cell->property(kTipIndexProperty).toInt(&ok);
    return ok ? index : -1;
}

void BrushToolWidget::onCellClicked(int row, int column)
{
    const bool tip = tipAt(row, column) >= 0;
    m_ui->checkBox->setEnabled(tip);
    m_ui->okPushButton->setEnabled(tip);
}

void BrushToolWidget::onCellDoubleClicked(int row, int column)
{
    aboutLoadParam(tipAt(row, column));
}

void BrushToolWidget::onOkClicked()
{
    aboutLoadParam(tipAt(m_ui->tableWidget->currentRow(), m_ui->tableWidget->currentColumn()));
}

void BrushToolWidget::onNoramlCreatedButtonClicked()
{
    BrushTipCreateDialog dialog(m_param, nullptr);
    connect(&dialog, &BrushTipCreateDialog::brushFileSaved, this, &BrushToolWidget::onFileSaved);
    dialog.exec();
}

void BrushToolWidget::onFileSaved(QString const& path)
{
    if (m_param->loadParamsFromFile(path))
        m_tips.append(tipFromParam(*m_param, tipName(path), path));
    updateTableView();
}
