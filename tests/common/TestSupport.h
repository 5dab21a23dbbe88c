// Small helpers shared by the test folders.
#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// The source tree's root, for fixtures kept under tests/fixtures.
QString sourceDir();

// Path of a file under tests/fixtures.
QString fixture(const QString& relative);

// Writes a whole file, failing the calling test when it cannot.
void writeFile(const QString& path, const QByteArray& content = "data");

// A whole file's bytes, or "<missing>" when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace testsupport
