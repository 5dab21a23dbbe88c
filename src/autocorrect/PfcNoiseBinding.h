// The entry points through which noise removal calls the noise library, and
// the library's handle. They start at the built-in functions; an external
// library that loads and exports all three replaces them. A null handle
// means that noise removal is not available.
#pragma once

#include "autocorrect/PfcNoise.h"

#include <QString>

class QLibrary;

struct PfcNoiseBinding
{
    void (*prefillParams)(PFCNParams*, int) = nullptr;
    int (*noiseDetect)(PFCNParams*, unsigned char*, int, int, int, int, PFCNProgress, void*, PFCNProfile*) = nullptr;
    int (*noiseFilter)(PFCNParams*, int, unsigned char*, int, int, int, double, int, PFCNProgress, void*,
                       PFCNProfile*) = nullptr;
    QLibrary* library = nullptr;
};

// The program's one binding.
PfcNoiseBinding& pfcNoiseBinding();

// Binds the built-ins, then tries the library `fileName` (the program's own
// name never loads). A library that loads without all three exports leaves
// the handle null; one that does not load keeps the built-ins and a handle.
void bindNoiseLibrary(PfcNoiseBinding& binding, const QString& fileName = QStringLiteral(":/profiles/noiseNinja/"));
