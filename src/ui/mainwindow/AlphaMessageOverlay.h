// The command hub's status overlays on screen: a translucent message
// (CAlphaMessage) placed over the window the hub names.
#pragma once

#include "commands/selection/Commander.h"
#include "ui/widgets/CAlphaMessage.h"

#include <QFont>
#include <QPointer>

class AlphaMessageOverlay : public StatusOverlay
{
public:
    AlphaMessageOverlay(const QFont& font, int position);
    ~AlphaMessageOverlay() override;

    void showMessage(const QString& text, double seconds) override;
    void placeOver(QWidget* parent, Qt::WindowFlags flags) override;

    CAlphaMessage* message() const { return m_message; }

private:
    QPointer<CAlphaMessage> m_message;
};
