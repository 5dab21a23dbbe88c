#include "ui/mainwindow/AlphaMessageOverlay.h"

#include "ui/widgets/CAlphaMessage.h"

AlphaMessageOverlay::AlphaMessageOverlay(const QFont& font, int position)
    : m_message(new CAlphaMessage(nullptr, font, CAlphaMessage::msgPosition(position)))
{
}

AlphaMessageOverlay::~AlphaMessageOverlay()
{
    // A parent window may have taken (and deleted) it already.
    delete m_message.data();
}

void AlphaMessageOverlay::showMessage(const QString& text, double seconds)
{
    if (m_message)
        m_message->showMessage(text, seconds);
}

void AlphaMessageOverlay::placeOver(QWidget* parent, Qt::WindowFlags flags)
{
    if (m_message)
        m_message->setParent(parent, flags);
}
