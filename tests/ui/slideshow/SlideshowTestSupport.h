// What the slideshow tests share: the program's state a controller needs
// (frame allocators, the metadata field tables, the XMP toolkit).
#pragma once

#include "SettingsTestSupport.h"

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "exif/ExifList.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

namespace slideshowtest {

inline void prepareProgramState()
{
    MemoryManager::instance();
    settingstest::ensureEnvironment();
    ExifList::buildFactoryDefaults();
    ASSERT_TRUE(TXMPMeta<XQString>::Initialize());
}

} // namespace slideshowtest
