#include "ui/preferences/PerformancePreferencesWidget.h"

#include "core/base/Processors.h"
#include "core/state/Globals.h"
#include "tasks/threads/ResourceManager.h"
#include "ui/widgets/CIconButton.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QLabel* performancePaneText(const char* name, const QString& text, QWidget* parent, Qt::Alignment align)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setAlignment(align);
    return label;
}

struct PerformancePaneGroup
{
    const char* box;
    QString title;
    const char* explanationName;
    QString explanation;
    const char* spinName;
    const char* resetName;
    const char* infoName;
    QString info;
};

} // namespace

void Ui_PerformancePreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("PerformancePreferencesWidget", text); };
    form->setObjectName(QStringLiteral("PerformancePreferencesWidget"));
    form->resize(561, 491);
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(outer->contentsMargins().left(), 0, outer->contentsMargins().right(),
                              outer->contentsMargins().bottom());

    auto* heading = new QLabel(tr("For Thrill-Seekers Only"), form);
    heading->setObjectName(QStringLiteral("label_5"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    QPalette palette = heading->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(203, 0, 0));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(203, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(69, 69, 69));
    heading->setPalette(palette);
    outer->addWidget(heading);
    auto* warningRow = new QHBoxLayout();
    warningRow->addSpacing(15);
    warningRow->addWidget(performancePaneText(
        "lblWarning",
        tr("WARNING: Changing the default performance settings can result in poor performance and program "
           "instability. Only the default settings are tested and supported. Use at your own risk."),
        form, Qt::AlignTop | Qt::AlignLeft));
    outer->addLayout(warningRow);

    const QString icon = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/floatClose.svg");
    const PerformancePaneGroup groups[] = {
        {"groupBox", tr("CPU Threads"), "label_9", tr("Threads to use for CPU-intensive processing."), "cpu_spinbox",
         "btnResetCPU", "lblCpuInfo",
         tr("Recommended Setting - the native number of threads supported by your CPU. Setting this too low will "
            "result in poor performance.")},
        {"groupBox_2", tr("I/O Threads"), "label_8", tr("Threads to use for disk-related processing."), "io_spinbox",
         "btnResetIO", "lblIoInfo",
         tr("For classic hard drives only one I/O Thread is recommended. SSDs or high-performance RAIDs may see "
            "improved performance by increasing the number of I/O Threads (2-4).")},
        {"groupBox_3", tr("Batch Items in Flight"), "label", tr("Images to process at once for batch operations."),
         "batch_spinbox", "btnResetBatch", "lblBatchInfo",
         tr("Increasing this will use more memory and may result in poor performance.")},
    };
    QSpinBox* spins[3] = {};
    CIconButton* resets[3] = {};
    for (int i = 0; i < 3; ++i) {
        const PerformancePaneGroup& g = groups[i];
        auto* box = new QGroupBox(g.title, form);
        box->setObjectName(QLatin1String(g.box));
        auto* grid = new QGridLayout(box);
        grid->setVerticalSpacing(6);
        grid->setContentsMargins(8, 6, 8, 8);
        grid->setColumnStretch(0, 1);
        grid->addWidget(performancePaneText(g.explanationName, g.explanation, box, Qt::AlignLeft | Qt::AlignVCenter),
                        0, 0);
        spins[i] = new QSpinBox(box);
        spins[i]->setObjectName(QLatin1String(g.spinName));
        spins[i]->setMinimum(1);
        grid->addWidget(spins[i], 0, 1);
        resets[i] = new CIconButton(box);
        resets[i]->setObjectName(QLatin1String(g.resetName));
        resets[i]->setToolTip(tr("Reset to Default"));
        resets[i]->setIcon(QIcon(icon));
        resets[i]->setIconSize(QSize(24, 24));
        grid->addWidget(resets[i], 0, 2);
        QLabel* info = performancePaneText(g.infoName, g.info, box, Qt::AlignTop | Qt::AlignLeft);
        QFont smaller = info->font();
        if (smaller.pointSizeF() > 2)
            smaller.setPointSizeF(smaller.pointSizeF() - 2);
        info->setFont(smaller);
        grid->addWidget(info, 1, 0, 1, 3);
        outer->addWidget(box);
    }
    cpu_spinbox = spins[0];
    io_spinbox = spins[1];
    batch_spinbox = spins[2];
    btnResetCPU = resets[0];
    btnResetIO = resets[1];
    btnResetBatch = resets[2];
    outer->addStretch(1);
    auto* bottom = new QHBoxLayout();
    auto* note = new QLabel(tr("Restart the application to apply the changes."), form);
    note->setObjectName(QStringLiteral("label_2"));
    bottom->addWidget(note);
    bottom->addStretch(1);
    btnResetAll = new QPushButton(tr("Reset All"), form);
    btnResetAll->setObjectName(QStringLiteral("btnResetAll"));
    bottom->addWidget(btnResetAll);
    outer->addLayout(bottom);
}

PerformancePreferencesWidget::PerformancePreferencesWidget(QWidget* parent, int idealThreads) : QWidget(parent)
{
    const int ideal = idealThreads > 0 ? idealThreads : processors::usable();
    m_defaultCpu = ResourceManager::defaultCpuThreadsFor(ideal);
    m_defaultIo = ResourceManager::defaultIoThreads();
    m_defaultBatch = ResourceManager::defaultBatchItemsFor(ideal);

    setupUi(this);

    cpu_spinbox->setMaximum(m_defaultCpu);
    io_spinbox->setMaximum(ResourceManager::maxIoThreadsFor(ideal));
    batch_spinbox->setMaximum(ResourceManager::maxBatchItemsFor(ideal));

    connect(btnResetCPU, &CIconButton::clicked, this, &PerformancePreferencesWidget::on_btnResetCPU_clicked);
    connect(btnResetIO, &CIconButton::clicked, this, &PerformancePreferencesWidget::on_btnResetIO_clicked);
    connect(btnResetBatch, &CIconButton::clicked, this, &PerformancePreferencesWidget::on_btnResetBatch_clicked);
    connect(btnResetAll, &QPushButton::clicked, this, &PerformancePreferencesWidget::on_btnResetAll_clicked);
}

PerformancePreferencesWidget::~PerformancePreferencesWidget() = default;

void PerformancePreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    batch_spinbox->setValue(globals->batchFlight);
    cpu_spinbox->setValue(globals->maxCPU == 0 ? m_defaultCpu : globals->maxCPU);
    io_spinbox->setValue(globals->maxIO == 0 ? m_defaultIo : globals->maxIO);
}

void PerformancePreferencesWidget::on_btnResetCPU_clicked()
{
    cpu_spinbox->setValue(m_defaultCpu);
}

void PerformancePreferencesWidget::on_btnResetIO_clicked()
{
    io_spinbox->setValue(m_defaultIo);
}

void PerformancePreferencesWidget::on_btnResetBatch_clicked()
{
    batch_spinbox->setValue(m_defaultBatch);
}

void PerformancePreferencesWidget::on_btnResetAll_clicked()
{
    on_btnResetCPU_clicked();
    on_btnResetIO_clicked();
    on_btnResetBatch_clicked();
}

void PerformancePreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    globals->setBatchFlight(batch_spinbox->value());
    globals->setMaxCPU(cpu_spinbox->value() == m_defaultCpu ? 0 : cpu_spinbox->value());
    globals->setMaxIO(io_spinbox->value() == m_defaultIo ? 0 : io_spinbox->value());
}
