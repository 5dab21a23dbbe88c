// The preset list in a tool panel's pop-up: the tool's presets from the
// program's folder, then the user's, each loading the very file it was
// listed from; the current parameters saved as a new preset through the
// save dialog; and a reset request passed on to the panel. The parameter
// set belongs to the panel.
#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

class PythonBaseParams;
class QListWidget;
class QListWidgetItem;
class Ui_PresetsToolWidget;

class PresetsToolWidget : public QWidget
{
    Q_OBJECT
public:
    PresetsToolWidget(PythonBaseParams* param, QWidget* parent = nullptr);
    ~PresetsToolWidget() override;
    PresetsToolWidget(PresetsToolWidget const&) = delete;
    PresetsToolWidget& operator=(PresetsToolWidget const&) = delete;

    QListWidget* getListWidget() const;
    // The shown text of the preset loaded last; empty before.
    QString currentPresetName() const { return m_current; }

    // The role of a list item's file path.
    static constexpr int PathRole = Qt::UserRole + 1;

signals:
    void pythonParamChanged();
    void itemSelectedChanged(QString const& text);
    void fileSaved(QString const& name);
    void resetDefault();

public slots:
    void onAddAllPresetItems();

private slots:
    void onSaveButtonClicked();
    void onAddSingleFile(QString const& name);
    void onItemClicked(QListWidgetItem* item);

private:
    struct Entry
    {
        QString name;
        QString shown;
        QString path;
    };
    void loadPresetItems(QString const& folder, QVector<Entry>& entries);
    void updateListWidgetItems();

    PythonBaseParams* m_param;
    QVector<Entry> m_defaultPresets;
    QVector<Entry> m_userPresets;
    QString m_current;
    std::unique_ptr<Ui_PresetsToolWidget> m_ui;
};
