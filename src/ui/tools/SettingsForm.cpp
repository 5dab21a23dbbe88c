#include "ui/tools/SettingsForm.h"

#include "ui/tools/SettingsReceiver.h"

SettingsForm::SettingsForm(QWidget* parent) : QWidget(parent), m_receiver(std::make_unique<SettingsReceiver>()) {}

SettingsForm::~SettingsForm() = default;
