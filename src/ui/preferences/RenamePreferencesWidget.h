// The "Renaming" page of the preferences: the named rename formats, added
// and removed on a private copy that reaches "rename.txt" (and the
// program's table) only when the dialog applies.
#pragma once

#include <QWidget>

class QGroupBox;
class QPushButton;
class QTableView;
class RenameFormatModel;

namespace Ui {
// The page's form: its widgets, their names and texts.
class RenamePreferencesWidget
{
public:
    QGroupBox* m_renameFormatGroup = nullptr;
    QTableView* formatTableView = nullptr;
    QPushButton* addFormatButton = nullptr;
    QPushButton* removeFormatButton = nullptr;

    void setupUi(QWidget* form);
};
} // namespace Ui

class RenamePreferencesWidget : public QWidget, public Ui::RenamePreferencesWidget
{
    Q_OBJECT

public:
    explicit RenamePreferencesWidget(QWidget* parent, const char* name = nullptr,
                                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~RenamePreferencesWidget() override;

    RenameFormatModel* model() const { return m_model; }
    void saveSettings();

public slots:
    virtual void removeRenameFormat();
    virtual void addRenameFormat();

private:
    RenameFormatModel* m_model = nullptr;
};

namespace PreferencesTables {
// The two tables' common look: single selection, dotted grid, no wrap, no
// corner button, stretched unclickable columns, no row header.
void setUpTable(QTableView* table);
// Removes the current row and makes the row that moved up current.
void removeCurrentRow(QTableView* table);
} // namespace PreferencesTables
