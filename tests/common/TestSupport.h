// Small helpers shared by the test folders.
#pragma once

#include <QString>

namespace testsupport {

// The source tree's root, for fixtures kept under tests/fixtures.
QString sourceDir();

// Path of a file under tests/fixtures.
QString fixture(const QString& relative);

} // namespace testsupport
