#include "ui/widgets/controls/ComboSpinBox.h"

#include "app/base/Style.h"
#include "ui/widgets/controls/SignalBlocker.h"
#include "ui/widgets/controls/SlimSlider.h"
#include "ui/widgets/controls/UIResources.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The sliders' own range; nothing ever changes it.
constexpr int kComboSliderMin = 0;
constexpr int kComboSliderMax = 99;

// Spin value to slider position; an empty spin range maps to the slider's
// minimum instead of dividing by zero.
int comboSliderPosition(double v, double min, double max)
{
    if (!(max > min))
        return kComboSliderMin;
    return int(kComboSliderMin + (kComboSliderMax - kComboSliderMin) * ((v - min) / (max - min)));
}

double comboSpinValue(int p, double min, double max)
{
    return min + double(p - kComboSliderMin) / (kComboSliderMax - kComboSliderMin) * (max - min);
}

} // namespace

// The form both boxes share, but for the spin box class.
template <typename Spin>
struct ComboSpinBoxFormBase
{
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    Spin* spinBox = nullptr;
    SliderDropButton* toolButton = nullptr;
    SlimSlider* horizontalSlider = nullptr;

    void setupUi(QFrame* form, QString const& name)
    {
        form->setObjectName(name);
        form->setFixedSize(65, 26);
        form->setWindowTitle(QStringLiteral("Form"));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 1);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(1);
        spinBox = new Spin(form);
        spinBox->setObjectName(QStringLiteral("spinBox"));
        spinBox->setFixedHeight(18);
        horizontalLayout->addWidget(spinBox);
        toolButton = new SliderDropButton(form);
        toolButton->setObjectName(QStringLiteral("toolButton"));
        toolButton->setFixedSize(12, 18);
        toolButton->setIcon(QIcon(QStringLiteral(":/resources/images/Expander.png")));
        toolButton->setIconSize(QSize(12, 12));
        toolButton->setPopupMode(QToolButton::InstantPopup);
        toolButton->setArrowType(Qt::NoArrow);
        toolButton->setText(QString());
        horizontalLayout->addWidget(toolButton);
        verticalLayout->addLayout(horizontalLayout);
        horizontalSlider = new SlimSlider(form);
        horizontalSlider->setObjectName(QStringLiteral("horizontalSlider"));
        horizontalSlider->setFixedHeight(6);
        verticalLayout->addWidget(horizontalSlider);
    }
};

class Ui_ComboSpinBox : public ComboSpinBoxFormBase<QSpinBox>
{
public:
    void setupUi(QFrame* form)
    {
        ComboSpinBoxFormBase::setupUi(form, QStringLiteral("ComboSpinBox"));
        spinBox->setStyleSheet(QString());
    }
};

class Ui_ComboDoubleSpinBox : public ComboSpinBoxFormBase<QDoubleSpinBox>
{
public:
    void setupUi(QFrame* form)
    {
        ComboSpinBoxFormBase::setupUi(form, QStringLiteral("ComboDoubleSpinBox"));
        QFont font = spinBox->font();
        font.setWeight(QFont::Normal);
        font.setKerning(false);
        spinBox->setFont(font);
    }
};

// --- ComboSpinBox -----------------------------------------------------------

ComboSpinBox::ComboSpinBox(QWidget* parent) : QFrame(parent), m_ui(std::make_unique<Ui_ComboSpinBox>())
{
    initHDRUIResources();
    m_ui->setupUi(this);
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/combospinbox.css"));
    setProperty("customizedDrop", false);
    m_ui->horizontalSlider->setProperty("bottom", true);
    connect(m_ui->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &ComboSpinBox::notifySliders);
    connect(m_ui->horizontalSlider, &QSlider::valueChanged, this, &ComboSpinBox::notifySpinboxByBottomSlider);
    connect(dropSlider(), &QSlider::valueChanged, this, &ComboSpinBox::notifySpinboxByDropSlider);
}

ComboSpinBox::~ComboSpinBox() = default;

QSpinBox* ComboSpinBox::spinBox() const { return m_ui->spinBox; }
SlimSlider* ComboSpinBox::bottomSlider() const { return m_ui->horizontalSlider; }
DropSlimSlider* ComboSpinBox::dropSlider() const { return m_ui->toolButton->dropSlider(); }
SliderDropButton* ComboSpinBox::dropButton() const { return m_ui->toolButton; }

int ComboSpinBox::value() const
{
    return m_ui->spinBox->value();
}

void ComboSpinBox::setValue(qint32 v)
{
    if (v == m_ui->spinBox->value())
        return;
    SignalBlocker blocker({m_ui->spinBox, m_ui->horizontalSlider, dropSlider()});
    m_ui->spinBox->setValue(v);
    const int p = comboSliderPosition(v, m_ui->spinBox->minimum(), m_ui->spinBox->maximum());
    m_ui->horizontalSlider->setValue(p);
    dropSlider()->setValue(p);
    emit valueChanged(v);
}

void ComboSpinBox::setRange(const int& minimum, const int& maximum)
{
    m_ui->spinBox->setRange(minimum, maximum);
    m_ui->spinBox->setValue(minimum);
}

void ComboSpinBox::applyCustomizedDropSliderStyle()
{
    setProperty("customizedDrop", true);
}

void ComboSpinBox::notifySliders(int v)
{
    const int p = comboSliderPosition(v, m_ui->spinBox->minimum(), m_ui->spinBox->maximum());
    m_following = true;
    if (m_ui->horizontalSlider->value() != p)
        m_ui->horizontalSlider->setValue(p);
    if (dropSlider()->value() != p)
        dropSlider()->setValue(p);
    m_following = false;
    emit valueChanged(v);
}

void ComboSpinBox::followSlider(int p)
{
    if (!m_following)
        m_ui->spinBox->setValue(int(comboSpinValue(p, m_ui->spinBox->minimum(), m_ui->spinBox->maximum())));
    emit valueChanged(m_ui->spinBox->value());
}

void ComboSpinBox::notifySpinboxByBottomSlider(int p)
{
    if (dropSlider()->value() == p)
        return;
    dropSlider()->setValue(p);
    followSlider(p);
}

void ComboSpinBox::notifySpinboxByDropSlider(int p)
{
    if (m_ui->horizontalSlider->value() == p)
        return;
    m_ui->horizontalSlider->setValue(p);
    followSlider(p);
}

// --- ComboDoubleSpinBox -----------------------------------------------------

ComboDoubleSpinBox::ComboDoubleSpinBox(QWidget* parent) : QFrame(parent), m_ui(std::make_unique<Ui_ComboDoubleSpinBox>())
{
    initHDRUIResources();
    m_ui->setupUi(this);
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/combospinbox.css"));
    setProperty("customizedDrop", false);
    m_ui->horizontalSlider->setProperty("bottom", true);
    connect(m_ui->spinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ComboDoubleSpinBox::notifySliders);
    connect(m_ui->horizontalSlider, &QSlider::valueChanged, this, &ComboDoubleSpinBox::notifySpinboxByBottomSlider);
    connect(dropSlider(), &QSlider::valueChanged, this, &ComboDoubleSpinBox::notifySpinboxByDropSlider);
}

ComboDoubleSpinBox::~ComboDoubleSpinBox() = default;

QDoubleSpinBox* ComboDoubleSpinBox::spinBox() const { return m_ui->spinBox; }
SlimSlider* ComboDoubleSpinBox::bottomSlider() const { return m_ui->horizontalSlider; }
DropSlimSlider* ComboDoubleSpinBox::dropSlider() const { return m_ui->toolButton->dropSlider(); }
SliderDropButton* ComboDoubleSpinBox::dropButton() const { return m_ui->toolButton; }

double ComboDoubleSpinBox::value() const
{
    return m_ui->spinBox->value();
}

void ComboDoubleSpinBox::setValue(qreal v)
{
    const double current = m_ui->spinBox->value();
    if (std::fabs(v - current) <= 1e-12 * std::min(std::fabs(v), std::fabs(current)) || (v == 0 && current == 0))
        return;
    SignalBlocker blocker({m_ui->spinBox, m_ui->horizontalSlider, dropSlider()});
    m_ui->spinBox->setValue(v);
    const int p = comboSliderPosition(v, m_ui->spinBox->minimum(), m_ui->spinBox->maximum());
    m_ui->horizontalSlider->setValue(p);
    dropSlider()->setValue(p);
    emit valueChanged(v);
}

void ComboDoubleSpinBox::setRange(const double& minimum, const double& maximum)
{
    m_ui->spinBox->setRange(minimum, maximum);
    m_ui->spinBox->setValue(minimum);
}

void ComboDoubleSpinBox::notifySliders(double v)
{
    const int p = comboSliderPosition(v, m_ui->spinBox->minimum(), m_ui->spinBox->maximum());
    m_following = true;
    if (m_ui->horizontalSlider->value() != p)
        m_ui->horizontalSlider->setValue(p);
    if (dropSlider()->value() != p)
        dropSlider()->setValue(p);
    m_following = false;
    emit valueChanged(v);
}

void ComboDoubleSpinBox::followSlider(int p)
{
    if (!m_following)
        m_ui->spinBox->setValue(comboSpinValue(p, m_ui->spinBox->minimum(), m_ui->spinBox->maximum()));
    emit valueChanged(m_ui->spinBox->value());
}

void ComboDoubleSpinBox::notifySpinboxByBottomSlider(int p)
{
    if (dropSlider()->value() == p)
        return;
    dropSlider()->setValue(p);
    followSlider(p);
}

void ComboDoubleSpinBox::notifySpinboxByDropSlider(int p)
{
    if (m_ui->horizontalSlider->value() == p)
        return;
    m_ui->horizontalSlider->setValue(p);
    followSlider(p);
}
