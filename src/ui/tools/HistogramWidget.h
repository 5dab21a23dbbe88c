// The container of a histogram tool form. It draws nothing itself (the
// form's children show the histogram); it moves the form's frame "line" to
// the brightness of the pixel under the pointer and hides it whenever the
// hot version changes.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QWidget>

class QFrame;
class VersionAsset;

class HistogramWidget : public QWidget, public AssetRequestor
{
    Q_OBJECT

public:
    HistogramWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool hoverConnected() const { return m_hoverConnected; }

public slots:
    void hotnessChanged(const AssetPtr<VersionAsset>& version);
    void hotnessChangedAWhileAgo(const AssetPtr<VersionAsset>& version);
    // l: the 16-bit luminance of the pixel; r, g and b are not used.
    void rgbHover(int r, int g, int b, int l);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFrame* line() const;

    bool m_hoverConnected = false;
};
