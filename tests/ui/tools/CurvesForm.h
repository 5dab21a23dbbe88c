// The curves tool form as the form file lays it out: the curves widget at
// 300x300 with the channel and histogram combos, the point editors and the
// delete button, connected to the widget's slots; and the settings changes
// the tests start from.
#pragma once

#include "ToolsFixture.h"

#include "ui/tools/CurvesWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVector>
#include <QWidget>

#include <utility>

namespace toolstest {

struct CurvesForm
{
    explicit CurvesForm(bool edit);

    QWidget form;
    CurvesWidget* curves = nullptr;
    QComboBox* mode = nullptr;
    QComboBox* type = nullptr;
    QSpinBox* in = nullptr;
    QSpinBox* out = nullptr;
    QPushButton* remove = nullptr;
    QHBoxLayout* buttons = nullptr;
};

// Mouse events as the widget gets them, in its own coordinates.
void curvesPress(CurvesWidget* widget, QPoint at);
void curvesMove(CurvesWidget* widget, QPoint to);
void curvesRelease(CurvesWidget* widget, QPoint at);

// One channel's curve as the options hold it.
struct CurveChannel
{
    QVector<std::pair<int, int>> points{{0, 0}, {65535, 65535}};
    int ilo = 0;
    int ihi = 65535;
    int olo = 0;
    int ohi = 65535;
    double gamma = 1.0;
};

// Replaces the curves of the version's current layer (channels not given
// keep theirs) with one settings change, then forgets the undo entry.
void setCurves(const Version& version, const QMap<int, CurveChannel>& channels);
// The current layer's curves.
CurvesWidget::Curves curvesOf(const Version& version);

} // namespace toolstest
