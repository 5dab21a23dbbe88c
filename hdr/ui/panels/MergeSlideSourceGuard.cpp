#include "ui/panels/MergeSlideSourceGuard.h"

#include "app/base/HDRException.h"
#include "ui/panels/MergeControlPanel.h"

SlideSourceGuard::SlideSourceGuard(QObject* parent) : QObject(parent) {}

SlideSourceGuard::~SlideSourceGuard() = default;

MergeSlideSourceGuard::MergeSlideSourceGuard(MergeControlPanel* panel) : m_panel(panel)
{
    if (panel) {
        connect(panel, &MergeControlPanel::previewDisabled, this, &SlideSourceGuard::importEnableChanged);
        connect(panel, &MergeControlPanel::previewDisabled, this, &SlideSourceGuard::removeEnableChanged);
    }
}

MergeSlideSourceGuard::~MergeSlideSourceGuard() = default;

void MergeSlideSourceGuard::check()
{
    if (!m_panel)
        return;
    if (!m_panel->clearBrushAndAlignmentIfPossible(
            tr("\nThis action will reset the aligment and clear brushstrokes.Do you want to continue?\n")))
        throw CancellationException();
}

void MergeSlideSourceGuard::tryImport()
{
    check();
}

void MergeSlideSourceGuard::tryRemove()
{
    check();
}
