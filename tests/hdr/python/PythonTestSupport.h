// Shared helpers of the script and preset tests.
#pragma once

#include "python/PythonHeaders.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace PythonTest {
// Writes `bytes` to `path`; false when it could not.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A value made by the interpreter from an expression of the test's own
// (never a preset file), owned by the caller; needs the interpreter lock.
PyObject* evaluate(const char* expression);

// A temporary folder with the resources folder set as the support folder,
// so the provided presets are the source tree's.
struct Folder
{
    Folder();
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

// The text the writer gives for the default crop settings with empty
// author, copyright and description.
extern const char* const kDefaultCropPreset;
} // namespace PythonTest
