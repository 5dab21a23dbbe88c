#include "ui/preferences/SequencesPreferencesWidget.h"

#include "core/state/Globals.h"
#include "library/output/Rename.h"
#include "ui/output/naming/SequencesModel.h"
#include "ui/preferences/RenamePreferencesWidget.h"
#include "ui/widgets/SpinBoxDelegate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

void Ui::SequencesPreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("SequencesPreferencesWidget", text); };
    form->setObjectName(QStringLiteral("SequencesPreferencesWidget"));
    form->resize(377, 315);
    form->setWindowTitle(tr("Sequence Settings"));
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    SeqFormatGroup = new QGroupBox(tr("Sequences"), form);
    SeqFormatGroup->setObjectName(QStringLiteral("SeqFormatGroup"));
    outer->addWidget(SeqFormatGroup);
    auto* column = new QVBoxLayout(SeqFormatGroup);
    column->setObjectName(QStringLiteral("verticalLayout"));
    sequencesTableView = new QTableView(SeqFormatGroup);
    sequencesTableView->setObjectName(QStringLiteral("sequencesTableView"));
    column->addWidget(sequencesTableView);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    removeSeqButton = new QPushButton(tr("Remove Current"), SeqFormatGroup);
    removeSeqButton->setObjectName(QStringLiteral("removeSeqButton"));
    buttons->addWidget(removeSeqButton);
    column->addLayout(buttons);
}

SequencesPreferencesWidget::SequencesPreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    PreferencesTables::setUpTable(sequencesTableView);
    Rename* renamer = globals ? globals->renamer : nullptr;
    if (renamer) {
        // The live counters reach the file under the renamer's lock before
        // the copy is taken.
        // A refused start means this thread holds the session already: the
        // holder ends it, not the page.
        const bool started = renamer->sessionStart(false, false);
        renamer->saveHash();
        if (started)
            renamer->sessionEnd();
    }
    m_model = new SequencesModel();
    m_taken = m_model->counters;
    m_delegate = new SpinBoxDelegate();
    sequencesTableView->setModel(m_model);
    sequencesTableView->setItemDelegateForColumn(1, m_delegate);
    sequencesTableView->resizeColumnsToContents();
    sequencesTableView->resizeRowsToContents();
    connect(removeSeqButton, &QPushButton::clicked, this, &SequencesPreferencesWidget::removeSequence);
}

SequencesPreferencesWidget::~SequencesPreferencesWidget()
{
    sequencesTableView->setModel(nullptr);
    delete m_model;
    delete m_delegate;
}

void SequencesPreferencesWidget::removeSequence()
{
    PreferencesTables::removeCurrentRow(sequencesTableView);
}

void SequencesPreferencesWidget::saveSettings()
{
    Rename* renamer = globals ? globals->renamer : nullptr;
    if (!renamer) {
        qDebug("SequencesPreferencesWidget::saveSettings: no renamer to hand the counters to");
        return;
    }
    const bool started = renamer->sessionStart(false, false);
    // Start from the live counters and lay over them only what the user
    // changed or removed since the copy was taken.
    QMap<QString, qint32> merged;
    for (auto it = renamer->counters.constBegin(); it != renamer->counters.constEnd(); ++it)
        if (it.value() > 0)
            merged.insert(it.key(), it.value());
    for (auto it = m_taken.constBegin(); it != m_taken.constEnd(); ++it) {
        if (!m_model->counters.contains(it.key()))
            merged.remove(it.key());
        else if (m_model->counters.value(it.key()) != it.value())
            merged.insert(it.key(), m_model->counters.value(it.key()));
    }
    m_model->counters = merged;
    m_model->saveChanges();
    if (started)
        renamer->sessionEnd();
    // The page shows, and later edits are told apart from, what now stands.
    m_model->loadHash();
    m_taken = m_model->counters;
}
