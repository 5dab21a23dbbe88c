#include "TestSupport.h"

#include <QByteArray>
#include <QDir>

namespace testsupport {

QString sourceDir()
{
    const QByteArray env = qgetenv("ZANDREL_SOURCE_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::currentPath();
}

QString fixture(const QString& relative)
{
    return sourceDir() + QStringLiteral("/tests/fixtures/") + relative;
}

} // namespace testsupport
