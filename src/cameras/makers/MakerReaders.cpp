// Registration of the maker RAW readers, each at its place in the registry.
// The factories live for the whole run; the pointers name them.
#include "cameras/readers/CameraReaderFactory.h"

#include "cameras/makers/CanonReader.h"
#include "cameras/makers/FujiReader.h"
#include "cameras/makers/GenericDngReader.h"
#include "cameras/makers/KodakReader.h"
#include "cameras/makers/MinoltaReader.h"
#include "cameras/makers/NikonReader.h"
#include "cameras/makers/OlympusReader.h"
#include "cameras/makers/PanasonicReader.h"
#include "cameras/makers/PentaxReader.h"
#include "cameras/makers/SamsungReader.h"
#include "cameras/makers/SonyReader.h"

CameraReaderFactory* FujiReader_factory = nullptr;
CameraReaderFactory* KodakReader_factory = nullptr;
CameraReaderFactory* MinoltaReader_factory = nullptr;
CameraReaderFactory* PanasonicReader_factory = nullptr;
CameraReaderFactory* RW2Reader_factory = nullptr;
CameraReaderFactory* SamsungReader_factory = nullptr;
CameraReaderFactory* ARWReader_factory = nullptr;
CameraReaderFactory* PefReader_factory = nullptr;
CameraReaderFactory* PentaxReader_factory = nullptr;
CameraReaderFactory* SonyReader_factory = nullptr;
CameraReaderFactory* OrfReader_factory = nullptr;
CameraReaderFactory* OlympusReader_factory = nullptr;
CameraReaderFactory* CanonReader_factory = nullptr;
CameraReaderFactory* CR2Reader_factory = nullptr;
CameraReaderFactory* CRWReader_factory = nullptr;
CameraReaderFactory* NikonReader_factory = nullptr;
CameraReaderFactory* NefReader_factory = nullptr;

void registerMakerReaders()
{
    using F = CameraReaderFactory;
    GenericDngReader_factory = new CameraReaderFactoryInstance<GenericDngReader>(F::GenericDngReaderPosition);
    FujiReader_factory = new CameraReaderFactoryInstance<FujiReader>(F::FujiReaderPosition);
    KodakReader_factory = new CameraReaderFactoryInstance<KodakReader>(F::KodakReaderPosition);
    MinoltaReader_factory = new CameraReaderFactoryInstance<MinoltaReader>(F::MinoltaReaderPosition);
    PanasonicReader_factory = new CameraReaderFactoryInstance<PanasonicReader>(F::PanasonicReaderPosition);
    RW2Reader_factory = new CameraReaderFactoryInstance<RW2Reader>(F::RW2ReaderPosition);
    SamsungReader_factory = new CameraReaderFactoryInstance<SamsungReader>(F::SamsungReaderPosition);
    ARWReader_factory = new CameraReaderFactoryInstance<ARWReader>(F::ARWReaderPosition);
    PefReader_factory = new CameraReaderFactoryInstance<PefReader>(F::PefReaderPosition);
    PentaxReader_factory = new CameraReaderFactoryInstance<PentaxReader>(F::PentaxReaderPosition);
    SonyReader_factory = new CameraReaderFactoryInstance<SonyReader>(F::SonyReaderPosition);
    OrfReader_factory = new CameraReaderFactoryInstance<OrfReader>(F::OrfReaderPosition);
    OlympusReader_factory = new CameraReaderFactoryInstance<OlympusReader>(F::OlympusReaderPosition);
    CanonReader_factory = new CameraReaderFactoryInstance<CanonReader>(F::CanonReaderPosition);
    CR2Reader_factory = new CameraReaderFactoryInstance<CR2Reader>(F::CR2ReaderPosition);
    CRWReader_factory = new CameraReaderFactoryInstance<CRWReader>(F::CRWReaderPosition);
    NikonReader_factory = new CameraReaderFactoryInstance<NikonReader>(F::NikonReaderPosition);
    NefReader_factory = new CameraReaderFactoryInstance<NefReader>(F::NefReaderPosition);
}
