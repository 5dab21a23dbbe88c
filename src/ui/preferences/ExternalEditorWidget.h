// The "External Editor" page of the preferences: which editor the round trip
// uses and the format, resolution and colour space of the files sent to it.
// It edits copies and hands them to the registry only when the dialog saves.
#pragma once

#include "ui/frame/ExternalEditor.h"

#include <QWidget>

class CIconButton;
class QComboBox;
class QPushButton;
class QSpinBox;

// The page's form: its widgets, their names and texts.
class Ui_ExternalEditorUi
{
public:
    QComboBox* cbbEditor = nullptr;
    QPushButton* btnChoose = nullptr;
    CIconButton* btnClear = nullptr;
    QComboBox* cbbFileFormat = nullptr;
    QSpinBox* spinDpi = nullptr;
    QComboBox* cbbColorSpace = nullptr;

    void setupUi(QWidget* form);
};

class ExternalEditorWidget : public QWidget, public Ui_ExternalEditorUi
{
    Q_OBJECT

public:
    // Over the program's registry and its installed well-known editors.
    explicit ExternalEditorWidget(QWidget* parent);
    // Over `registry` with `defaultEditors` as the list of well-known editors.
    ExternalEditorWidget(QWidget* parent, ExternalEditor& registry,
                         const QList<ExternalEditor::EditorData>& defaultEditors);
    ~ExternalEditorWidget() override;

    void loadSettings();
    void saveSettings();

    // The pane's working copies, for the dialog's tests.
    const ExternalEditor::EditorData& paneEditor() const { return m_editor; }

public slots:
    // With bResetCombo a cancelled choice shows the current editor again.
    void on_btnChoose_clicked(bool bResetCombo);
    void on_btnChoose_clicked();
    void on_cbbEditor_activated(int nIndex);
    void on_btnClear_clicked();
    void updateEditorCombo();

private:
    ExternalEditor& m_registry;
    ExternalEditor::EditorData m_editor;
    ExternalEditor::EditorSettings m_settings{2, 0, 150};
    QList<ExternalEditor::EditorData> m_defaultEditors;
    int m_defaultEditorsStart = -1;
    int m_chooseRow = -1;
};
