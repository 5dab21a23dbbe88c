#include "lens/LensDB.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool isBlank(char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

char lowerAscii(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
}

bool onlyAsciiBlanks(const char* text)
{
    for (; *text; ++text)
        if (!isBlank(*text))
            return false;
    return true;
}

// The comparison of strMatches for texts that are plain ASCII as far as
// they need reading: 1 or 0 for the answer, -1 when a byte outside ASCII
// asks for the comparison of Qt strings.
int asciiMatch(const char* a, const char* b)
{
    while (isBlank(*a))
        ++a;
    while (isBlank(*b))
        ++b;
    for (;; ++a, ++b) {
        if (uchar(*a) >= 0x80 || uchar(*b) >= 0x80)
            return -1;
        if (!*a || !*b || lowerAscii(*a) != lowerAscii(*b))
            break;
    }
    // Two different letters: trimming cannot take either away.
    if (*a && *b && !isBlank(*a) && !isBlank(*b))
        return 0;
    // Equal so far; what is left of both must be trailing blanks.
    for (const char* rest : {a, b})
        for (const char* p = rest; *p; ++p)
            if (uchar(*p) >= 0x80)
                return -1;
    return onlyAsciiBlanks(a) && onlyAsciiBlanks(b) ? 1 : 0;
}

} // namespace

bool strMatches(const char* a, const char* b)
{
    // Every query goes through here, so plain ASCII texts are compared
    // without building Qt strings; they compare the same either way.
    const int ascii = asciiMatch(a ? a : "", b ? b : "");
    if (ascii >= 0)
        return ascii == 1;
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

bool isAscii(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char ch) { return uchar(ch) < 0x80; });
}

// Qt string order (UTF-16 code units) of two 8-bit texts; for ASCII that is
// their byte order.
bool qtStringLess(const QByteArray& x, const QByteArray& y)
{
    if (isAscii(x) && isAscii(y))
        return x < y;
    return QString::fromLocal8Bit(x) < QString::fromLocal8Bit(y);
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

QVector<const LensNode_tag*> LensDB::lensesFor(const CameraNode_tag& camera, bool fitOnly) const
{
    const auto indexed = m_cameraLenses.find(camera.menu_make + camera.menu_model);
    if (indexed != m_cameraLenses.end() && indexed->second.groups == camera.groups
        && indexed->second.multiplier == camera.multiplier)
        return fitOnly ? indexed->second.fitting : indexed->second.all;
    return collectLenses(camera, fitOnly);
}

void LensDB::indexCameraLenses()
{
    m_cameraLenses.clear();
    // Cameras of one system share groups and crop factor, and their lists.
    QHash<QByteArray, const CameraLenses*> shared;
    for (const auto& entry : m_cameras) {
        const CameraNode_tag& camera = entry.second;
        CameraLenses& lenses = m_cameraLenses[entry.first];
        lenses.groups = camera.groups;
        lenses.multiplier = camera.multiplier;
        const QByteArray signature = camera.groups.join('\n') + '\n' + QByteArray::number(double(camera.multiplier), 'g', 9);
        if (const CameraLenses* same = shared.value(signature)) {
            lenses.fitting = same->fitting;
            lenses.all = same->all;
            continue;
        }
        lenses.fitting = collectLenses(camera, true);
        lenses.all = collectLenses(camera, false);
        shared.insert(signature, &lenses);
    }
}

QVector<const LensNode_tag*> LensDB::collectLenses(const CameraNode_tag& camera, bool fitOnly) const
{
    // One lens per menu name; which one wins depends on fitOnly. Names are
    // told apart by their bytes (the same test as by their text).
    QVector<const LensNode_tag*> lenses;
    QHash<QByteArray, int> byName;
    for (const QByteArray& group : camera.groups) {
        auto it = m_lenses.lower_bound(group);
        if (it == m_lenses.end() || it->first != group)
            continue;
        for (; it != m_lenses.end() && (it->first == group || strMatches(it->first.constData(), group.constData()));
             ++it) {
            const LensNode_tag& lens = it->second;
            if (fitOnly && !(camera.multiplier >= lens.multiplier))
                continue;
            const auto stored = byName.constFind(lens.menu_lens);
            if (stored == byName.constEnd()) {
                byName.insert(lens.menu_lens, lenses.size());
                lenses << &lens;
            } else if (!fitOnly || lens.multiplier > lenses[*stored]->multiplier) {
                lenses[*stored] = &lens;
            }
        }
    }
    // Ordered as the lens multimap holds them: by group (bytes), then by
    // name in Qt string order.
    std::sort(lenses.begin(), lenses.end(), [](const LensNode_tag* x, const LensNode_tag* y) {
        if (x->group != y->group)
            return x->group < y->group;
        return qtStringLess(x->menu_lens, y->menu_lens);
    });
    return lenses;
}

void LensDB::getLensesForCamera(LensMap& out, const CameraNode_tag& camera, const bool& fitOnly) const
{
    out.clear();
    for (const LensNode_tag* lens : lensesFor(camera, fitOnly))
        out.insert(out.end(), {lens->group, *lens});
}

void LensDB::getLensesForCamera(QStringList& out, const BString& make, const BString& model) const
{
    out.clear();
    if (make.isEmpty() || model.isEmpty())
        return;
    const std::unique_ptr<CameraNode_tag> camera(getCamera(make, model));
    if (!camera)
        return;
    QStringList own;
    QStringList generic;
    for (const LensNode_tag* lens : lensesFor(*camera, true)) {
        const QString name = QString::fromLocal8Bit(lens->menu_lens);
        if (strMatches(lens->group.constData(), "genericSLR"))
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
    const LensNode_tag* best = nullptr;
    for (const LensNode_tag* candidate : lensesFor(*camera, true)) {
        const LensNode_tag& lens = *candidate;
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
    if (!std::isfinite(f) || f > 1.1f * lens->flMax || f < 0.9f * lens->flMin)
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
    // Computed aside: `out` stays untouched unless every value is usable.
    const Coefficients_tag& upper = sets[chosen];
    Coefficients_tag result = out;
    if (upper.focal == x || sets.size() == 1 || chosen == 0) {
        result = upper;
    } else {
        const Coefficients_tag& lower = sets[chosen - 1];
        const float t = (x - lower.focal) / (upper.focal - lower.focal);
        result.a = lower.a + t * (upper.a - lower.a);
        result.b = lower.b + t * (upper.b - lower.b);
        result.c = lower.c + t * (upper.c - lower.c);
    }
    if (cameraMultiplier != lens->multiplier) {
        // An unknown (0) or unusable crop factor cannot scale anything.
        if (!(std::isfinite(cameraMultiplier) && cameraMultiplier > 0.0f))
            return -1;
        const float k = lens->multiplier / cameraMultiplier;
        result.a *= k * k * k;
        result.b *= k * k;
        result.c *= k;
    }
    if (!(std::isfinite(result.a) && std::isfinite(result.b) && std::isfinite(result.c))) {
        qDebug("LensDB::getCoefficients() - lens %s gives no finite coefficients at %g mm", lens->menu_lens.constData(),
               double(f));
        return -1;
    }
    out = result;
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
