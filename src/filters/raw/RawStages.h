#pragma once

// Registers the raw stages (idempotent); also run once at static
// initialisation of this library's registration unit.
void registerRawStages();
