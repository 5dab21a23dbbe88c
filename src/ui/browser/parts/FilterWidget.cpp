#include "ui/browser/parts/FilterWidget.h"

#include "core/state/Globals.h"
#include "ui/base/SharedIcons.h"
#include "ui/base/UiResources.h"
#include "ui/base/ZandrelStyle.h"

#include <QAction>
#include <QIcon>
#include <QToolButton>

namespace {

const QString kSelectionOnKey = QStringLiteral("/Dialogs/Filter/selectionOn");

const char* const kFilterLabelIcons[6] = {"filter-nolabel", "filter-red", "filter-yellow",
                                          "filter-green", "filter-blue", "filter-purple"};
const char* const kFilterTagIcons[3] = {"action-pick-clear-off", "action-pick-off", "action-reject-off"};
const char* const kFilterTagOnIcons[3] = {"action-pick-clear", "action-pick-on", "action-reject-on"};

QIcon* filterIcon(const QString& name)
{
    return new QIcon(sharedIcon(QStringLiteral(":/images/") + name + QStringLiteral(".svg")));
}

// Sets flags first..last (inclusive) of a group of `count` flags.
quint32 filterRange(int first, int last)
{
    quint32 bits = 0;
    for (int k = first; k <= last; ++k)
        bits |= 1u << k;
    return bits;
}

// A group of chosen values: as chosen for "Equals", inverted for "Does not
// equal"; every flag when the condition is off.
quint32 filterChoice(bool on, int comboIndex, const bool* chosen, int count)
{
    const quint32 all = (1u << count) - 1;
    if (!on)
        return all;
    quint32 bits = 0;
    for (int k = 0; k < count; ++k)
        bits |= chosen[k] ? 1u << k : 0;
    return comboIndex == 0 ? bits : ~bits & all;
}

} // namespace

FilterWidget::FilterWidget(QWidget* parent) : QWidget(parent)
{
    if (globals && globals->style)
        globals->style->applyTo(this);
    setupUi(this);

    ensureUiResources();
    for (int k = 0; k < 6; ++k) {
        m_labelIcons[k] = filterIcon(QLatin1String(kFilterLabelIcons[k]));
        m_labelOnIcons[k] = filterIcon(QLatin1String(kFilterLabelIcons[k]) + QStringLiteral("-on"));
    }
    for (int k = 0; k < 3; ++k) {
        m_tagIcons[k] = filterIcon(QLatin1String(kFilterTagIcons[k]));
        m_tagOnIcons[k] = filterIcon(QLatin1String(kFilterTagOnIcons[k]));
    }
    m_starOnIcon = filterIcon(QStringLiteral("star_on"));
    m_starOffIcon = filterIcon(QStringLiteral("star_off"));
    m_star0OnIcon = filterIcon(QStringLiteral("action-star0-on"));
    m_star0OffIcon = filterIcon(QStringLiteral("action-star0-off"));

    for (int k = 0; k < 6; ++k) {
        const QString number = QString::number(k);
        if (auto* button = findChild<QToolButton*>(QStringLiteral("label") + number)) {
            auto* action = new QAction(this);
            action->setObjectName(number);
            button->setDefaultAction(action);
            connect(action, &QAction::triggered, this, [this, action] { layerTriggered(action); });
            action->setIcon(*m_labelIcons[k]);
            m_labelState[k] = false;
        }
        if (auto* button = findChild<QToolButton*>(QStringLiteral("stars") + number)) {
            auto* action = new QAction(this);
            action->setObjectName(number);
            action->setIcon(k == 0 ? *m_star0OnIcon : *m_starOffIcon);
            button->setDefaultAction(action);
            connect(action, &QAction::triggered, this, [this, action] { ratingTriggered(action); });
        }
        m_starCount = 0;
        if (k <= 2) {
            if (auto* button = findChild<QToolButton*>(QStringLiteral("tag") + number)) {
                auto* action = new QAction(this);
                action->setObjectName(number);
                button->setDefaultAction(action);
                connect(action, &QAction::triggered, this, [this, action] { taggedTriggered(action); });
                action->setIcon(*m_tagIcons[k]);
                m_tagState[k] = false;
            }
        }
    }

    selectionOn->setChecked(globals ? globals->settings.value(kSelectionOnKey, false).toBool() : false);

    connect(ratingOn, &QCheckBox::toggled, this, &FilterWidget::controlToggled);
    connect(labelOn, &QCheckBox::toggled, this, &FilterWidget::controlToggled);
    connect(pick, &QCheckBox::toggled, this, &FilterWidget::controlToggled);
    connect(selectionOn, &QCheckBox::toggled, this, &FilterWidget::selectionOnlToggled);
    connect(allOn, &QCheckBox::toggled, this, &FilterWidget::allOnToggled);
    for (QComboBox* combo : {ratingCombo, labelCombo, pickCombo})
        connect(combo, QOverload<int>::of(&QComboBox::activated), this, &FilterWidget::controlActivated);
}

FilterWidget::~FilterWidget()
{
    for (QIcon* icon : m_labelIcons)
        delete icon;
    for (QIcon* icon : m_labelOnIcons)
        delete icon;
    for (QIcon* icon : m_tagIcons)
        delete icon;
    for (QIcon* icon : m_tagOnIcons)
        delete icon;
    delete m_starOnIcon;
    delete m_starOffIcon;
    delete m_star0OnIcon;
    delete m_star0OffIcon;
}

FilterSpec FilterWidget::currentSpec() const
{
    FilterSpec spec;
    if (ratingOn->isChecked()) {
        const int s = m_starCount;
        switch (ratingCombo->currentIndex()) {
        case 0:
            spec.rating = filterRange(s, s);
            break;
        case 1:
            spec.rating = filterRange(0, s);
            break;
        default:
            spec.rating = filterRange(s, 5);
            break;
        }
        spec.anyRating = 0;
    } else {
        spec.anyRating = 1;
        spec.rating = 0x3f;
    }
    spec.label = filterChoice(labelOn->isChecked(), labelCombo->currentIndex(), m_labelState, 6);
    spec.tag = filterChoice(pick->isChecked(), pickCombo->currentIndex(), m_tagState, 3);
    spec.spare = 0;
    spec.matchAny = !allOn->isChecked();
    spec.showSelected = selectionOn->isChecked();
    return spec;
}

FilterSpec FilterWidget::startSpec()
{
    FilterSpec spec;
    spec.anyRating = 1;
    spec.rating = 0x3f;
    spec.label = 0x3f;
    spec.tag = 0x7;
    spec.spare = 0;
    spec.matchAny = false;
    spec.showSelected = globals ? globals->settings.value(kSelectionOnKey, false).toBool() : false;
    return spec;
}

void FilterWidget::generateFilter()
{
    emit customFilterChanged(currentSpec());
}

void FilterWidget::updateIcons()
{
    for (int k = 0; k < 6; ++k) {
        const QString number = QString::number(k);
        if (auto* button = findChild<QToolButton*>(QStringLiteral("label") + number)) {
            if (QAction* action = button->defaultAction())
                action->setIcon(m_labelState[k] ? *m_labelOnIcons[k] : *m_labelIcons[k]);
        }
        if (auto* button = findChild<QToolButton*>(QStringLiteral("stars") + number)) {
            if (QAction* action = button->defaultAction()) {
                if (k <= m_starCount)
                    action->setIcon(k == 0 ? *m_star0OnIcon : *m_starOnIcon);
                else
                    action->setIcon(k == 0 ? *m_star0OffIcon : *m_starOffIcon);
            }
        }
        if (k <= 2) {
            if (auto* button = findChild<QToolButton*>(QStringLiteral("tag") + number)) {
                if (QAction* action = button->defaultAction())
                    action->setIcon(m_tagState[k] ? *m_tagOnIcons[k] : *m_tagIcons[k]);
            }
        }
    }
}

void FilterWidget::ratingTriggered(QAction* action)
{
    m_starCount = qBound(0, action->objectName().toInt(), 5);
    updateIcons();
    ratingOn->setChecked(true);
    generateFilter();
}

void FilterWidget::layerTriggered(QAction* action)
{
    const int k = action->objectName().toInt();
    if (k < 0 || k > 5)
        return;
    m_labelState[k] = !m_labelState[k];
    updateIcons();
    labelOn->setChecked(true);
    generateFilter();
}

void FilterWidget::taggedTriggered(QAction* action)
{
    const int k = action->objectName().toInt();
    if (k < 0 || k > 2)
        return;
    m_tagState[k] = !m_tagState[k];
    updateIcons();
    pick->setChecked(true);
    generateFilter();
}

void FilterWidget::controlToggled(bool)
{
    generateFilter();
}

void FilterWidget::controlActivated(int)
{
    generateFilter();
}

void FilterWidget::selectionOnlToggled(bool on)
{
    if (globals)
        globals->settings.setValue(kSelectionOnKey, on);
    generateFilter();
}

void FilterWidget::allOnToggled(bool)
{
    generateFilter();
}
