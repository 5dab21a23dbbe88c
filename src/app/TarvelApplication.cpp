#include "app/TarvelApplication.h"

TarvelApplication::TarvelApplication(const QString& key, int& argc, char** argv)
    : QtSingleApplication(key, argc, argv)
{
}
