#include "core/base/BUuid.h"

#include <uuid/uuid.h>

QUuid BUuid::createUuid()
{
    uuid_t bytes;
    uuid_generate(bytes);
    return fromBytes(bytes);
}

QUuid BUuid::fromBytes(const unsigned char bytes[16])
{
    const uint data1 = uint(bytes[0]) | uint(bytes[1]) << 8 | uint(bytes[2]) << 16 | uint(bytes[3]) << 24;
    const ushort data2 = ushort(bytes[4] | bytes[5] << 8);
    const ushort data3 = ushort(bytes[6] | bytes[7] << 8);
    return QUuid(data1, data2, data3, bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                 bytes[15]);
}
