// The "Sequences" page of the preferences: the renamer's counters, whose
// next values the user may change or which the user may remove. The page
// edits a copy; on apply, inside a rename session, only the counters the
// user changed or removed replace the live ones, so a counter a batch
// advanced while the dialog stood open keeps its advance.
#pragma once

#include <QMap>
#include <QWidget>

class QGroupBox;
class QPushButton;
class QTableView;
class SequencesModel;
class SpinBoxDelegate;

namespace Ui {
// The page's form: its widgets, their names and texts.
class SequencesPreferencesWidget
{
public:
    QGroupBox* SeqFormatGroup = nullptr;
    QTableView* sequencesTableView = nullptr;
    QPushButton* removeSeqButton = nullptr;

    void setupUi(QWidget* form);
};
} // namespace Ui

class SequencesPreferencesWidget : public QWidget, public Ui::SequencesPreferencesWidget
{
    Q_OBJECT

public:
    explicit SequencesPreferencesWidget(QWidget* parent, const char* name = nullptr,
                                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~SequencesPreferencesWidget() override;

    SequencesModel* model() const { return m_model; }
    void saveSettings();

public slots:
    virtual void removeSequence();

private:
    SequencesModel* m_model = nullptr;
    SpinBoxDelegate* m_delegate = nullptr;
    // The counters as the copy was taken: what the user's edits are told
    // apart from.
    QMap<QString, qint32> m_taken;
};
