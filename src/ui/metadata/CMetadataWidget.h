// The metadata tool of the tools panel's Metadata tab: the fields of one
// chosen metadata set for the current version, in a metadata panel, with
// the set chosen in a selector in the tool-box panel's title bar and
// "Manage..." opening the metadata set manager. The choice of each
// placement is remembered across runs.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class CExifWidget;
class CIptcDataSet;
class DWidget;
class QComboBox;
class QGridLayout;
class QPushButton;
class QScrollArea;

// The form "SimpleMetaDataSetsWidget".
class Ui_SimpleMetaDataSetsWidget
{
public:
    QGridLayout* gridLayout = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QPushButton* btnManage = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class CMetadataWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CMetadataWidget(QWidget* parent = nullptr);
    ~CMetadataWidget() override;

    QSize sizeHint() const override;
    // "LastRun/<panel name>/<panel content's object name>", or empty
    // outside a tool-box panel.
    QString registryKey() const;

    Ui_SimpleMetaDataSetsWidget& form() const { return *m_form; }
    CExifWidget* panel() const { return m_panel; }
    QComboBox* setSelector() const { return m_selector; }

public slots:
    void showManager();
    void updateMenu();
    void comboSelectionChanged(int index);
    void updateWidget();
    void dataChanged(CIptcDataSet* set);
    void preferenceChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CExifWidget* m_panel = nullptr;
    // Lives in the title bar of the tool-box panel, which owns it then, or
    // alone before that.
    QPointer<QComboBox> m_selector;
    std::unique_ptr<Ui_SimpleMetaDataSetsWidget> m_form;
    bool m_firstShow = true;
    QPointer<DWidget> m_panelHost;
};
