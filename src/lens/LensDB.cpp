#include "lens/LensDB.h"

#include <QCoreApplication>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <memory>

bool strMatches(const char* a, const char* b)
{
    const QString left = QString::fromLocal8Bit(a ? a : "").trimmed();
    const QString right = QString::fromLocal8Bit(b ? b : "").trimmed();
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

namespace {

// Byte order, each text once.
QStringList sortedUnique(QList<QByteArray> texts)
{
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    QStringList out;
    for (const QByteArray& text : texts)
        out << QString::fromLocal8Bit(text);
    return out;
}

QString placeholderMake()
{
    return QCoreApplication::translate("LensDB", "Manufacturer");
}

QString placeholderModel()
{
    return QCoreApplication::translate("LensDB", "Model");
}

} // namespace

LensDB::LensDB()
{
    populateExifMap();
}

LensDB::~LensDB() = default;

void LensDB::getMakers(QStringList& out) const
{
    QList<QByteArray> makes;
    for (const auto& entry : m_cameras)
        makes << entry.second.menu_make;
    out = sortedUnique(makes);
}

void LensDB::getModels(QStringList& out, const BString& make) const
{
    const QByteArray wanted = make.toQString().toLocal8Bit();
    QList<QByteArray> models;
    bool inRun = false;
    for (const auto& entry : m_cameras) {
        if (strMatches(entry.second.menu_make.constData(), wanted.constData())) {
            inRun = true;
            models << entry.second.menu_model;
        } else if (inRun) {
            break;
        }
    }
    out = sortedUnique(models);
}

CameraNode_tag* LensDB::getCamera(const BString& make, const BString& model) const
{
    const QByteArray key = make.toQString().toLocal8Bit() + model.toQString().toLocal8Bit();
    const auto found = m_cameras.find(key);
    return found == m_cameras.end() ? nullptr : new CameraNode_tag(found->second);
}

void LensDB::getLensesForCamera(LensMap& out, const CameraNode_tag& camera, const bool& fitOnly) const
{
    out.clear();
    // One lens per menu name; which one wins depends on fitOnly.
    QMap<QString, const LensNode_tag*> byName;
    for (const QByteArray& group : camera.groups) {
        auto it = m_lenses.lower_bound(group);
        if (it == m_lenses.end() || it->first != group)
            continue;
        for (; it != m_lenses.end() && strMatches(it->first.constData(), group.constData()); ++it) {
            const LensNode_tag& lens = it->second;
            if (fitOnly && !(camera.multiplier >= lens.multiplier))
                continue;
            const QString name = QString::fromLocal8Bit(lens.menu_lens);
            auto stored = byName.find(name);
            if (stored == byName.end())
                byName.insert(name, &lens);
            else if (!fitOnly || lens.multiplier > stored.value()->multiplier)
                stored.value() = &lens;
        }
    }
    for (const LensNode_tag* lens : byName)
        out.insert({lens->group, *lens});
}

void LensDB::getLensesForCamera(QStringList& out, const BString& make, const BString& model) const
{
    out.clear();
    if (make.isEmpty() || model.isEmpty())
        return;
    const std::unique_ptr<CameraNode_tag> camera(getCamera(make, model));
    if (!camera)
        return;
    LensMap lenses;
    getLensesForCamera(lenses, *camera, true);
    QStringList own;
    QStringList generic;
    for (const auto& entry : lenses) {
        const QString name = QString::fromLocal8Bit(entry.second.menu_lens);
        if (strMatches(entry.second.group.constData(), "genericSLR"))
            generic << name;
        else
            own << name;
    }
    own.sort();
    generic.sort();
    out = own + generic;
}

LensNode_tag* LensDB::getLens(const CameraNode_tag* camera, const BString& name) const
{
    if (!camera)
        return nullptr;
    const QByteArray wanted = name.toQString().toLocal8Bit();
    LensMap lenses;
    getLensesForCamera(lenses, *camera, true);
    const LensNode_tag* best = nullptr;
    for (const auto& entry : lenses) {
        const LensNode_tag& lens = entry.second;
        if (!strMatches(lens.menu_lens.constData(), wanted.constData()))
            continue;
        const bool groupFits = std::any_of(camera->groups.begin(), camera->groups.end(), [&](const QByteArray& g) {
            return strMatches(lens.group.constData(), g.constData());
        });
        if (!groupFits || !(lens.multiplier <= camera->multiplier))
            continue;
        if (!best || lens.multiplier > best->multiplier)
            best = &lens;
    }
    return best ? new LensNode_tag(*best) : nullptr;
}

int LensDB::getCoefficients(const BString& make, const BString& model, const BString& lens, const float& focal,
                            Coefficients_tag& out, bool& calibrated) const
{
    calibrated = false;
    if (make.toQString() == placeholderMake() || model.toQString() == placeholderModel())
        return -1;
    const std::unique_ptr<CameraNode_tag> camera(getCamera(make, model));
    if (!camera)
        return -1;
    const std::unique_ptr<LensNode_tag> node(getLens(camera.get(), lens));
    if (!node) {
        qDebug("LensDB::getCoefficients() - Couldn't find lens %s", qPrintable(lens.toQString()));
        return -1;
    }
    calibrated = node->calibrated;
    return getCoefficients(node.get(), camera->multiplier, focal, out);
}

int LensDB::getCoefficients(const LensNode_tag* lens, const float& cameraMultiplier, const float& focal,
                            Coefficients_tag& out) const
{
    if (!lens)
        return -1;
    const float f = focal;
    if (f > 1.1f * lens->flMax || f < 0.9f * lens->flMin)
        return -1;
    const float x = f > lens->flMax ? lens->flMax : std::max(lens->flMin, f);
    const QList<Coefficients_tag>& sets = lens->coefficients;
    int chosen = -1;
    for (int i = 0; i < sets.size(); ++i) {
        if (sets[i].focal >= x) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
        return -1;
    const Coefficients_tag& upper = sets[chosen];
    if (upper.focal == x || sets.size() == 1 || chosen == 0) {
        out = upper;
    } else {
        const Coefficients_tag& lower = sets[chosen - 1];
        const float t = (x - lower.focal) / (upper.focal - lower.focal);
        out.a = lower.a + t * (upper.a - lower.a);
        out.b = lower.b + t * (upper.b - lower.b);
        out.c = lower.c + t * (upper.c - lower.c);
    }
    if (cameraMultiplier != lens->multiplier) {
        const float k = lens->multiplier / cameraMultiplier;
        out.a *= k * k * k;
        out.b *= k * k;
        out.c *= k;
    }
    return 0;
}

void LensDB::calcResizeRadius(warpCoeff_tag& coeff, const int& width, const int& height)
{
    // The radii are in units of half the shorter side, so a size without
    // area has no meaningful constant term; the caller's values stay.
    if (width <= 0 || height <= 0)
        return;
    const float ratio = float(std::max(width, height)) / float(std::min(width, height));
    const float rmax = std::sqrt(ratio * ratio + 1.0f);
    const float a = float(coeff.a);
    const float b = float(coeff.b);
    const float c = float(coeff.c);
    const auto g = [&](float r) { return a * r * r * r + b * r * r + c * r; };

    float m = a + b + c;
    const auto consider = [&](float r) {
        if (r >= 1.0f && r <= rmax)
            m = std::max(m, g(r));
    };
    consider(rmax);
    if (a != 0.0f) {
        const float discriminant = b * b - 3.0f * a * c;
        if (discriminant >= 0.0f) {
            const float root = std::sqrt(discriminant);
            consider((-b + root) / (3.0f * a));
            consider((-b - root) / (3.0f * a));
        }
    } else if (b != 0.0f) {
        consider(-c / (2.0f * b));
    }
    const double d = double(1.0f - m);
    coeff.dr = d;
    coeff.dg = d;
    coeff.db = d;
}
