// Filling a version's lens options from its EXIF data: EXIF names to menu
// names, the lens from the maker-note lens id or from focal range and
// aperture, and the coefficients at the shot's focal length.
#include "lens/LensDB.h"

#include "exif/ExifList.h"
#include "options/OptionList.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <memory>

namespace {

const QString kManufacturer = QStringLiteral("Manufacturer");
const QString kModel = QStringLiteral("Model");
const QString kLens = QStringLiteral("Lens");

// A value that is not finite or that a float cannot hold counts as absent.
float exifNumber(const ExifList& exif, int id)
{
    bool ok = false;
    const double value = exif.contains(id, 0) ? exif.getDouble(id, 0, ok) : 0.0;
    return std::isfinite(value) && std::fabs(value) <= double(std::numeric_limits<float>::max()) ? float(value) : 0.0f;
}

QString exifText(const ExifList& exif, int id)
{
    bool ok = false;
    return exif.contains(id, 0) ? exif.getString(id, 0, ok).toQString() : QString();
}

} // namespace

bool LensDB::getSettingsFromEXIF(ExifList* exif, OptionList* options, const bool& overwrite) const
{
    QString menuMakeText = kManufacturer;
    QString menuModelText = kModel;
    const QString exifMake = exifText(*exif, ExifList::kTIFFTAG_MAKE).trimmed();
    const QString exifModel = exifText(*exif, ExifList::kTIFFTAG_MODEL).trimmed();
    const float focal = exifNumber(*exif, ExifList::kTIFFTAG_FOCALLENGTH);
    const float focalMin = exifNumber(*exif, ExifList::kTIFFTAG_FOCALMIN);
    const float focalMax = exifNumber(*exif, ExifList::kTIFFTAG_FOCALMAX);
    const float aperture = exifNumber(*exif, ExifList::kTIFFTAG_APERTURE);
    float maxAperture = exifNumber(*exif, ExifList::kTIFFTAG_MAXAPERTURE);
    if (!(maxAperture > 0.0f))
        maxAperture = aperture;
    BString lens = exifText(*exif, ExifList::kEL_TIFFTAG_LENSID);

    const auto mayWrite = [&](const QString& name) { return overwrite || !options->contains(name, 0); };
    if (mayWrite(QStringLiteral("warpfocal")))
        options->setDouble(QStringLiteral("warpfocal"), 0, focal);

    if (!exifMake.isEmpty() && !exifModel.isEmpty()) {
        BString menuMake = menuMakeText;
        BString menuModel = menuModelText;
        getMenuMakeModel(exifMake, exifModel, menuMake, menuModel);
        menuMakeText = menuMake.toQString();
        menuModelText = menuModel.toQString();
    }
    if (menuMakeText.isEmpty())
        menuMakeText = kManufacturer;
    if (menuModelText.isEmpty())
        menuModelText = kModel;
    if (mayWrite(QStringLiteral("profilemake")))
        options->setString(QStringLiteral("profilemake"), 0, menuMakeText);
    if (mayWrite(QStringLiteral("profilemodel")))
        options->setString(QStringLiteral("profilemodel"), 0, menuModelText);

    if (menuMakeText != kManufacturer && menuModelText != kModel)
        guessBestLens(menuMakeText, menuModelText, focal, focalMin, focalMax, aperture, maxAperture, lens);
    else
        lens = kLens;

    const bool hadLens = options->contains(QStringLiteral("lens"), 0);
    if (options->getString(QStringLiteral("lens")).toQString() == kLens) {
        options->setString(QStringLiteral("lens"), 0, lens.toQString());
        exif->setString(ExifList::kTIFFTAG_LENS, 0, lens.toQString(), false);
    }

    if (mayWrite(QStringLiteral("profilelens"))) {
        if (!lens.isEmpty())
            exif->setString(ExifList::kTIFFTAG_LENS, 0, lens.toQString(), false);
        else
            lens = kLens;
        options->setString(QStringLiteral("profilelens"), 0, lens.toQString());
        options->setString(QStringLiteral("lens"), 0, lens.toQString());
        if (lens.toQString() != kLens) {
            Coefficients_tag coefficients;
            bool calibrated = false;
            getCoefficients(menuMakeText, menuModelText, lens, focal, coefficients, calibrated);
            options->setDouble(QStringLiteral("warpa"), 0, coefficients.a);
            options->setDouble(QStringLiteral("warpb"), 0, coefficients.b);
            options->setDouble(QStringLiteral("warpc"), 0, coefficients.c);
        }
    }
    return hadLens;
}

bool LensDB::getMenuMakeModel(const BString& exifMake, const BString& exifModel, BString& menuMake,
                              BString& menuModel) const
{
    const QString make = exifMake.toQString();
    const auto exact = m_exifMap.constFind(make + exifModel.toQString());
    if (exact != m_exifMap.constEnd()) {
        menuMake = exact->first;
        menuModel = exact->second;
        return true;
    }
    // Keys beginning with the make follow one another from the first key
    // not below it.
    const auto prefixed = m_exifMap.lowerBound(make);
    if (prefixed != m_exifMap.constEnd() && prefixed.key().startsWith(make)) {
        menuMake = prefixed->first;
        return true;
    }
    return false;
}

void LensDB::guessBestLens(const BString& make, const BString& model, const float& focal, const float& focalMin,
                           const float& focalMax, const float& aperture, const float& maxAperture,
                           BString& lens) const
{
    const float shotNumber = float(std::pow(2.0, double(aperture) / 2.0));
    const float widest = maxAperture == 0.0f ? 0.0f : float(std::pow(2.0, double(maxAperture) / 2.0));
    const auto inRange = [&](const LensNode_tag& l) { return l.flMin <= focal && focal <= l.flMax; };
    const auto apMatch = [&](const LensNode_tag& l) { return std::fabs(double(widest) - double(l.aperture)) <= 0.1; };

    const std::unique_ptr<CameraNode_tag> camera(getCamera(make, model));
    if (!camera)
        return;

    QVector<const LensNode_tag*> candidates;
    const LensNode_tag* fallback = nullptr;
    bool byId = false;
    const QVector<const LensNode_tag*> all = lensesFor(*camera, false);
    QStringList names;
    if (!lens.isEmpty() && LensLookUp(lens, camera.get(), names)) {
        if (names.size() == 1) {
            lens = names.first();
            return;
        }
        lens = QString();
        byId = true;
        for (const QString& name : names) {
            const QByteArray wanted = name.toLocal8Bit();
            const auto found = std::find_if(all.begin(), all.end(),
                                            [&](const LensNode_tag* l) { return l->menu_lens == wanted; });
            if (found == all.end()) {
                qDebug("LensDB:: Could not find lens in database: %s", wanted.constData());
                continue;
            }
            candidates << *found;
        }
        if (!candidates.isEmpty())
            fallback = candidates.first();
    } else {
        candidates = all;
    }
    if (candidates.isEmpty())
        return;

    lens = QString();
    const LensNode_tag* rank0 = nullptr;
    const LensNode_tag* rank1 = nullptr;
    if (candidates.size() == 1)
        rank0 = candidates.first();
    for (int g = 0; !rank0 && g < camera->groups.size(); ++g) {
        const QByteArray& group = camera->groups[g];
        for (const LensNode_tag* c : candidates) {
            const LensNode_tag& candidate = *c;
            if (!strMatches(candidate.group.constData(), group.constData()))
                continue;
            if (strMatches(candidate.menu_lens.constData(), "standard")) {
                qDebug("LensDB: guessBestLens choosing the standard lens");
                rank0 = &candidate;
                break;
            }
            if (byId) {
                if (focalMin != 0.0f && focalMax != 0.0f
                    && !(candidate.flMin == focalMin && candidate.flMax == focalMax))
                    continue;
                if (inRange(candidate) && (apMatch(candidate) || widest == 0.0f)) {
                    rank0 = &candidate;
                    break;
                }
                if (inRange(candidate) && candidate.aperture < widest)
                    rank1 = &candidate;
            } else {
                if (!(candidate.flMin == focalMin && candidate.flMax == focalMax && inRange(candidate)))
                    continue;
                if (apMatch(candidate)) {
                    rank0 = &candidate;
                    break;
                }
                if (candidate.aperture <= shotNumber && !rank1)
                    rank1 = &candidate;
            }
        }
    }
    if (const LensNode_tag* chosen = rank0 ? rank0 : rank1)
        lens = QString::fromLocal8Bit(chosen->menu_lens);
    if (lens.isEmpty() && fallback)
        lens = QString::fromLocal8Bit(fallback->menu_lens);
}

bool LensDB::lookUpWithAlternatives(const IdMap& table, const QByteArray& id, QStringList& names) const
{
    const auto found = table.find(id);
    if (found == table.end())
        return false;
    const QByteArray& name = found->second;
    const int cut = name.indexOf(" or ");
    names << QString::fromLocal8Bit(cut < 0 ? name : name.left(cut));
    for (int k = 1;; ++k) {
        const auto alternative = table.find(QStringLiteral("%1.%2").arg(QString::fromLocal8Bit(id)).arg(k).toLocal8Bit());
        if (alternative == table.end())
            break;
        names << QString::fromLocal8Bit(alternative->second);
    }
    return true;
}

bool LensDB::LensMinoltaMapLookUp(const BString& lensId, QStringList& names) const
{
    names.clear();
    return lookUpWithAlternatives(m_idTables[kMinolta], lensId.toQString().trimmed().toLocal8Bit(), names);
}

bool LensDB::LensLookUp(const BString& lensId, const CameraNode_tag* camera, QStringList& names) const
{
    names.clear();
    if (!camera || camera->groups.isEmpty())
        return false;
    const QByteArray id = lensId.toQString().trimmed().toLocal8Bit();
    const QByteArray& g = camera->groups.first();
    const QByteArray& make = camera->menu_make;
    const auto plain = [&](IdTable t) {
        const auto found = m_idTables[t].find(id);
        if (found == m_idTables[t].end())
            return false;
        names << QString::fromLocal8Bit(found->second);
        return true;
    };
    if (g.contains("canon"))
        return lookUpWithAlternatives(m_idTables[kCanon], id, names);
    if (g.contains("nikon"))
        return plain(kNikon);
    if (g.contains("pentax"))
        return plain(kPentax);
    if (g.contains("minolta"))
        return LensMinoltaMapLookUp(lensId, names);
    if (g.contains("olympus") || (g.contains("micro43") && make.contains("Olympus")))
        return plain(kOlympus);
    if (make.contains("Panasonic"))
        return plain(kPanasonic);
    if (g.contains("sonyemount"))
        return plain(kSonyEMount);
    return false;
}
