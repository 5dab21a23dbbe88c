// Headers most tests include (Qt Core and the standard library only, as
// not every test links more), precompiled once per test executable, and
// readable failure output for Qt strings.
#pragma once
#ifdef __cplusplus
#include "../../cmake/QtPrecompiled.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toUtf8().constData() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << "QByteArray(" << b.toHex().constData() << ')';
}
#endif
