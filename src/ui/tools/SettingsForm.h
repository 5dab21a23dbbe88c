// The tool form of the tools panel, as far as the tool controls need it
// today: it owns the receiver that turns its controls' edits into settings
// changes. Loading the form file, showing option values in the controls and
// the form's other duties come with the tools panel.
#pragma once

#include <QWidget>

#include <memory>

class SettingsReceiver;

class SettingsForm : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);
    ~SettingsForm() override;

    SettingsReceiver* receiver() const { return m_receiver.get(); }

private:
    std::unique_ptr<SettingsReceiver> m_receiver;
};
