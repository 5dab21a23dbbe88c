#include "tasks/MemoryManager.h"

double MemoryManager::s_size = 1.0;
double MemoryManager::s_sizePreference = 1.0;
double MemoryManager::s_cachePreference = 0.5;
