// Lens profile files and lens-id tables, as a user or an update may drop
// them into the profile folder: a database is loaded whatever they hold; a
// lens it stores gives finite coefficients at every focal length it admits,
// for every camera it fits, and so do the constant terms made from them.
#include "FuzzSupport.h"

#include "lens/LensDB.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace {

// The input's first byte: 0 the rest is a profile file the index names,
// anything else the Canon lens-id table.
QString lensFuzzFolder()
{
    const QString index = fuzz::writeTemp(QStringLiteral("profile.txt"), QByteArray("file: lenses.txt\n"));
    return QFileInfo(index).absolutePath() + QLatin1Char('/');
}

QByteArray lensFixture(const char* name)
{
    QFile file(QStringLiteral(ZANDREL_SOURCE_DIR "/tests/fixtures/lens/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool finiteTerms(const warpCoeff_tag& terms)
{
    return std::isfinite(terms.a) && std::isfinite(terms.b) && std::isfinite(terms.c) && std::isfinite(terms.dr) &&
           std::isfinite(terms.dg) && std::isfinite(terms.db);
}

void checkLensAt(const LensDB& db, const LensNode_tag& lens, float multiplier, float focal)
{
    Coefficients_tag out;
    if (db.getCoefficients(&lens, multiplier, focal, out) != 0)
        return;
    fuzz::check(std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.c),
                "a lens gave coefficients that are not finite");
    warpCoeff_tag terms;
    terms.a = out.a;
    terms.b = out.b;
    terms.c = out.c;
    for (const auto& size : {std::make_pair(6000, 4000), std::make_pair(1, 10000)}) {
        LensDB::calcResizeRadius(terms, size.first, size.second);
        fuzz::check(finiteTerms(terms), "a lens's coefficients gave constant terms that are not finite");
    }
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    return {QByteArray(1, '\0') + lensFixture("alpha.txt"), QByteArray(1, '\0') + lensFixture("beta.txt"),
            QByteArray(1, '\1') + lensFixture("profile_canonlenstable.txt")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString folder = lensFuzzFolder();
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    fuzz::writeTemp(QStringLiteral("lenses.txt"), data[0] == 0 ? bytes : QByteArray());
    fuzz::writeTemp(QStringLiteral("profile_canonlenstable.txt"), data[0] == 0 ? QByteArray() : bytes);
    LensDB db;
    BString path(folder);
    fuzz::check(db.LoadLensProfiles(path) == 0, "the profile index could not be read");

    for (const auto& entry : db.lenses()) {
        const LensNode_tag& lens = entry.second;
        for (const Coefficients_tag& set : lens.coefficients) {
            checkLensAt(db, lens, lens.multiplier, set.focal);
            checkLensAt(db, lens, lens.multiplier, set.focal * 1.05f);
        }
        checkLensAt(db, lens, lens.multiplier, 0.5f * (lens.flMin + lens.flMax));
    }
    for (const auto& entry : db.cameras()) {
        const CameraNode_tag& camera = entry.second;
        LensDB::LensMap fitting;
        db.getLensesForCamera(fitting, camera, true);
        for (const auto& fit : fitting) {
            for (const Coefficients_tag& set : fit.second.coefficients)
                checkLensAt(db, fit.second, camera.multiplier, set.focal);
        }
        QStringList names;
        db.LensLookUp(BString(QStringLiteral("137")), &camera, names);
    }
    return 0;
}
