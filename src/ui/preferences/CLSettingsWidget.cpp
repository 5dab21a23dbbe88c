#include "ui/preferences/CLSettingsWidget.h"

#include "core/state/Globals.h"

#include <CL/cl.h>

#include <QCoreApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <vector>

namespace {

QVariant clPaneValue(const char* key, const QVariant& fallback)
{
    return globals ? globals->settings.value(QLatin1String(key), fallback) : fallback;
}

// A text property asked for its size first, so a name of any length is read whole.
template <typename Object, typename Info, typename Getter>
QString clPaneText(Getter get, Object object, Info what)
{
    size_t size = 0;
    if (get(object, what, 0, nullptr, &size) != CL_SUCCESS || size == 0 || size > (1u << 20))
        return QString();
    std::vector<char> text(size + 1, '\0');
    if (get(object, what, size, text.data(), nullptr) != CL_SUCCESS)
        return QString();
    return QString::fromUtf8(text.data()).trimmed();
}

class OpenClPaneQuery : public CLSettingsWidget::Query
{
public:
    QList<Platform> platforms() override
    {
        QList<Platform> out;
        cl_uint count = 0;
        if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
            return out;
        std::vector<cl_platform_id> ids(count);
        if (clGetPlatformIDs(count, ids.data(), nullptr) != CL_SUCCESS)
            return out;
        for (cl_platform_id id : ids)
            out.append({clPaneText(clGetPlatformInfo, id, CL_PLATFORM_VENDOR),
                        clPaneText(clGetPlatformInfo, id, CL_PLATFORM_VERSION), id});
        return out;
    }
    QStringList deviceNames(void* platform) override
    {
        QStringList names;
        if (!platform)
            return names;
        const cl_device_type wanted =
            CL_DEVICE_TYPE_GPU | (qgetenv("ZANDREL_OPENCL_CPU") == "1" ? CL_DEVICE_TYPE_CPU : 0);
        const auto id = static_cast<cl_platform_id>(platform);
        cl_uint count = 0;
        if (clGetDeviceIDs(id, wanted, 0, nullptr, &count) != CL_SUCCESS || count == 0)
            return names;
        std::vector<cl_device_id> devices(count);
        if (clGetDeviceIDs(id, wanted, count, devices.data(), nullptr) != CL_SUCCESS)
            return names;
        for (cl_device_id device : devices) {
            const QString name = clPaneText(clGetDeviceInfo, device, CL_DEVICE_NAME);
            qDebug().noquote() << "CLSettingsWidget::setPlatform: device:" << device << name;
            if (!name.isEmpty())
                names << name;
        }
        return names;
    }
};

} // namespace

CLSettingsWidget::Query::~Query() = default;

std::unique_ptr<CLSettingsWidget::Query> CLSettingsWidget::openClQuery()
{
    return std::make_unique<OpenClPaneQuery>();
}

void Ui_CLSettingsWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("CLSettingsWidget", text); };
    form->setObjectName(QStringLiteral("CLSettingsWidget"));
    form->resize(609, 435);
    auto* grid = new QGridLayout(form);
    auto* group = new QGroupBox(tr("Hardware Acceleration"), form);
    group->setObjectName(QStringLiteral("groupBox"));
    grid->addWidget(group, 0, 0);
    auto* column = new QVBoxLayout(group);

    auto* intro = new QLabel(
        tr("Use OpenCL to access graphics card computing resources (GPU).  Often this boosts the application's "
           "processing speed.  If you have a compatible graphics card installed, it is displayed below.") +
            QStringLiteral("<br><br><b>") + tr("Important:") + QStringLiteral("</b> ") +
            tr("You must install the latest driver for your graphics card from the manufacturer's website to use "
               "OpenCL."),
        group);
    intro->setObjectName(QStringLiteral("label_2"));
    intro->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    intro->setWordWrap(true);
    column->addWidget(intro);

    m_enableCheck = new QCheckBox(tr("Use OpenCL"), group);
    m_enableCheck->setObjectName(QStringLiteral("m_enableCheck"));
    m_enableCheck->setEnabled(false);
    m_enableCheck->setToolTip(tr("OpenCL is disabled because no supported GPUs were detected.  Verify that the proper "
                                 "drivers are installed."));
    column->addWidget(m_enableCheck);

    auto* platformRow = new QHBoxLayout();
    m_platformLabel = new QLabel(tr("Platform"), group);
    m_platformLabel->setObjectName(QStringLiteral("m_platformLabel"));
    m_platformLabel->setEnabled(false);
    m_platformCombo = new QComboBox(group);
    m_platformCombo->setObjectName(QStringLiteral("m_platformCombo"));
    m_platformCombo->setEnabled(false);
    platformRow->addWidget(m_platformLabel);
    platformRow->addWidget(m_platformCombo);
    platformRow->addStretch(1);
    column->addLayout(platformRow);

    m_deviceGroupBox = new QGroupBox(tr("Graphics Cards"), group);
    m_deviceGroupBox->setObjectName(QStringLiteral("m_deviceGroupBox"));
    m_deviceGroupBox->setMinimumHeight(40);
    m_deviceGroupBox->setEnabled(false);
    m_deviceLayout = new QVBoxLayout(m_deviceGroupBox);
    m_deviceButtons = new QButtonGroup(form);
    m_deviceButtons->setExclusive(true);
    column->addWidget(m_deviceGroupBox);

    auto* levelRow = new QHBoxLayout();
    CLUlabel = new QLabel(tr("OpenCL Utilization:"), group);
    CLUlabel->setObjectName(QStringLiteral("CLUlabel"));
    m_CLUtilizationSlider = new QSlider(Qt::Horizontal, group);
    m_CLUtilizationSlider->setObjectName(QStringLiteral("m_CLUtilizationSlider"));
    m_CLUtilizationSlider->setMaximumWidth(75);
    m_CLUtilizationSlider->setRange(0, 3);
    m_CLUtilizationSlider->setPageStep(1);
    m_CLUtilizationSlider->setValue(2);
    m_CLUtilizationSlider->setTickPosition(QSlider::TicksBelow);
    m_CLUtilizationSlider->setTickInterval(1);
    m_utilLabel = new QLabel(CLSettingsWidget::levelText(2), group);
    m_utilLabel->setObjectName(QStringLiteral("m_utilLabel"));
    QFont bold = m_utilLabel->font();
    bold.setBold(true);
    m_utilLabel->setFont(bold);
    levelRow->addWidget(CLUlabel);
    levelRow->addWidget(m_CLUtilizationSlider);
    levelRow->addWidget(m_utilLabel, 1);
    column->addLayout(levelRow);

    auto* speed = new QLabel(
        QStringLiteral("<b>") + tr("Speed test") + QStringLiteral("</b><p>") +
            tr("You can find the best OpenCL Utilization setting for your system by running a speed test. To run the "
               "test, choose the setting you want, restart the application, and select a batch of 20-30 typical RAW "
               "images. In the Standard View, run one of the output options and make note of the processing time "
               "that displays above the Zandrel 2 toolbar when the processing is complete. Run the test with "
               "different OpenCL Utilization settings, including turning OpenCL off, and compare the results for "
               "the fastest time.") +
            QStringLiteral("</p>"),
        group);
    speed->setObjectName(QStringLiteral("label_3"));
    speed->setWordWrap(true);
    speed->setMinimumHeight(26);
    speed->setMaximumHeight(156);
    column->addWidget(speed);
    column->addSpacing(6);
    auto* note = new QLabel(QStringLiteral("<b>") + tr("Restart the application to apply the changes.") +
                                QStringLiteral("</b>"),
                            group);
    note->setObjectName(QStringLiteral("label"));
    column->addWidget(note);
    column->addStretch(1);
}

CLSettingsWidget::CLSettingsWidget(QWidget* parent, std::unique_ptr<Query> query)
    : QWidget(parent), m_query(query ? std::move(query) : openClQuery())
{
    setupUi(this);
    setLevelControlsEnabled(false);
}

CLSettingsWidget::~CLSettingsWidget() = default;

QString CLSettingsWidget::levelText(int level)
{
    switch (level) {
    case 0: return tr("Minimum - for fast CPUs with low-end GPUs");
    case 1: return tr("Low - for systems with lower processing capabilities");
    case 2: return tr("Standard - for average systems");
    default: return tr("High - for high-performance systems");
    }
}

void CLSettingsWidget::setLevelControlsEnabled(bool on)
{
    m_CLUtilizationSlider->setEnabled(on);
    m_utilLabel->setEnabled(on);
    CLUlabel->setEnabled(on);
}

void CLSettingsWidget::loadSettings()
{
    m_enableCheck->setChecked(clPaneValue("/Preferences/OpenCL/Enabled", false).toBool());
    m_CLUtilizationSlider->setValue(clPaneValue("/Preferences/OpenCL/CLUtilization", 2).toInt());
    updateUtilizationLabel(m_CLUtilizationSlider->value());

    m_platforms.clear();
    for (const Query::Platform& platform : m_query->platforms()) {
        if (platform.version.contains(QLatin1String("OpenCL 1.0"))) {
            qDebug().noquote() << "\tOpenCL 1.0 is not supported for" << ('"' + platform.vendor + '"');
            continue;
        }
        m_platforms.insert(platform.vendor, platform.handle);
    }
    {
        const QSignalBlocker hold(m_platformCombo);
        m_platformCombo->clear();
        for (auto it = m_platforms.cbegin(); it != m_platforms.cend(); ++it)
            m_platformCombo->addItem(it.key());
        const int preferred =
            m_platformCombo->findText(clPaneValue("/Preferences/OpenCL/PreferredPlatform", QString()).toString());
        if (preferred >= 0)
            m_platformCombo->setCurrentIndex(preferred);
    }
    if (!m_platforms.isEmpty()) {
        m_platformLabel->setEnabled(true);
        m_platformCombo->setEnabled(true);
        setLevelControlsEnabled(true);
        setPlatform(m_platformCombo->currentText());
    }
    if (!m_connected) {
        m_connected = true;
        connect(m_platformCombo, &QComboBox::currentTextChanged, this, &CLSettingsWidget::setPlatform);
        connect(m_CLUtilizationSlider, &QSlider::valueChanged, this, &CLSettingsWidget::updateUtilizationLabel);
    }
}

void CLSettingsWidget::setPlatform(const QString& name)
{
    QStringList names = m_query->deviceNames(m_platforms.value(name, nullptr));
    // Ordered by name; identical cards show once.
    names.sort();
    names.removeDuplicates();
    populateDeviceList(names);
}

void CLSettingsWidget::populateDeviceList(const QStringList& names)
{
    for (QAbstractButton* button : m_deviceButtons->buttons()) {
        m_deviceButtons->removeButton(button);
        delete button;
    }
    if (names.isEmpty()) {
        m_deviceGroupBox->setEnabled(false);
        m_enableCheck->setEnabled(false);
        m_enableCheck->setChecked(false);
        setLevelControlsEnabled(false);
        m_enableCheck->setToolTip(tr("OpenCL is unavailable because no compatible graphics cards were detected."));
        return;
    }
    m_enableCheck->setEnabled(true);
    m_deviceGroupBox->setEnabled(true);
    setLevelControlsEnabled(true);
    m_enableCheck->setChecked(clPaneValue("/Preferences/OpenCL/Enabled", false).toBool());
    m_enableCheck->setToolTip(QString());
    QString chosen = clPaneValue("/Preferences/OpenCL/DeviceEnabled", QString()).toString();
    if (!names.contains(chosen))
        chosen = names.first();
    for (const QString& name : names) {
        auto* button = new QRadioButton(name, m_deviceGroupBox);
        button->setChecked(name == chosen);
        m_deviceButtons->addButton(button);
        m_deviceLayout->addWidget(button);
    }
}

void CLSettingsWidget::updateUtilizationLabel(int value)
{
    m_utilLabel->setText(levelText(value));
}

QStringList CLSettingsWidget::deviceButtons() const
{
    QStringList out;
    for (QAbstractButton* button : m_deviceButtons->buttons())
        out << button->text();
    return out;
}

QString CLSettingsWidget::checkedDevice() const
{
    QAbstractButton* checked = m_deviceButtons->checkedButton();
    return checked ? checked->text() : QString();
}

void CLSettingsWidget::saveSettings()
{
    if (!globals)
        return;
    globals->settings.setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), m_enableCheck->isChecked());
    globals->settings.setValue(QStringLiteral("/Preferences/OpenCL/CLUtilization"), m_CLUtilizationSlider->value());
    globals->settings.setValue(QStringLiteral("/Preferences/OpenCL/PreferredPlatform"), m_platformCombo->currentText());
    globals->settings.setValue(QStringLiteral("/Preferences/OpenCL/DeviceEnabled"), checkedDevice());
}
