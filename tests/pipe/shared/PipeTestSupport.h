// The OpenCL manager the pipe tests share: made once per test process on
// PoCL's CPU device (ZANDREL_OPENCL_CPU=1), enabled through a settings file
// of its own, with the format-conversion program built once (PoCL's first
// build takes seconds).
#pragma once

#include "pipe/engine/CLManager.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace pipetest {

// A settings file in a temporary folder, with the given OpenCL entries.
std::unique_ptr<QSettings> openCLSettings(bool enabled, int utilization = 0);

// Preferences read from such a file.
CLManager::Preferences preferences(QSettings* store);

// The shared enabled manager and its settings file.
CLManager* sharedManager();
QSettings* sharedSettings();
// ":/FormatConversionKernels.cl" built for the shared manager.
cl_program conversionProgram();

// Collects debug messages while it lives.
class MessageCatcher
{
public:
    MessageCatcher();
    ~MessageCatcher();
    QStringList messages() const;
    int count(const QString& part) const;
};

} // namespace pipetest
