// The "Hardware Acceleration" page of the preferences: OpenCL on or off, the
// platform and graphics card to use, and the utilisation level. It lists the
// platforms and devices itself each time it loads, through a query layer
// (the OpenCL library unless a test replaces it), and only stores the
// choices: the OpenCL manager reads them at the next start.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;
class QVBoxLayout;

// The page's form: its widgets, their names and texts.
class Ui_CLSettingsWidget
{
public:
    QCheckBox* m_enableCheck = nullptr;
    QLabel* m_platformLabel = nullptr;
    QComboBox* m_platformCombo = nullptr;
    QGroupBox* m_deviceGroupBox = nullptr;
    QLabel* CLUlabel = nullptr;
    QSlider* m_CLUtilizationSlider = nullptr;
    QLabel* m_utilLabel = nullptr;
    QVBoxLayout* m_deviceLayout = nullptr;
    QButtonGroup* m_deviceButtons = nullptr;

    void setupUi(QWidget* form);
};

class CLSettingsWidget : public QWidget, public Ui_CLSettingsWidget
{
    Q_OBJECT

public:
    // What the page asks of OpenCL.
    class Query
    {
    public:
        struct Platform
        {
            QString vendor;
            QString version;
            void* handle = nullptr;
        };
        virtual ~Query();
        // Empty when OpenCL has no platform or cannot be asked.
        virtual QList<Platform> platforms() = 0;
        // The names of the platform's devices of the types the OpenCL manager
        // accepts (graphics cards, and processors when ZANDREL_OPENCL_CPU=1).
        virtual QStringList deviceNames(void* platform) = 0;
    };
    // The query through the OpenCL library.
    static std::unique_ptr<Query> openClQuery();

    // `query` defaults to the OpenCL library's.
    explicit CLSettingsWidget(QWidget* parent, std::unique_ptr<Query> query = nullptr);
    ~CLSettingsWidget() override;

    void loadSettings();
    void saveSettings();

    // The text of a utilisation level (anything above 2 is the highest).
    static QString levelText(int level);
    // The labels of the device buttons, in order.
    QStringList deviceButtons() const;
    QString checkedDevice() const;

public slots:
    void setPlatform(const QString& name);
    void updateUtilizationLabel(int value);

private:
    void populateDeviceList(const QStringList& names);
    void setLevelControlsEnabled(bool on);

    std::unique_ptr<Query> m_query;
    QMap<QString, void*> m_platforms;
    bool m_connected = false;
};
