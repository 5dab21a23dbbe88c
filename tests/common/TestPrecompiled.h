// Headers every test includes, precompiled once per test executable, and
// readable failure output for Qt strings.
#pragma once
#ifdef __cplusplus
#include "../../cmake/QtPrecompiled.h"
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toUtf8().constData() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << "QByteArray(" << b.toHex().constData() << ')';
}
#endif
