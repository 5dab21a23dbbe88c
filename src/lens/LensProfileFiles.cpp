// Reading the lens profile folder: the index "profile.txt", the profile
// files it names (camera and lens blocks of "key: value" lines) and the
// makers' lens-id tables ("id|name" lines).
#include "lens/LensDB.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Lines are read as the files were always read: at most 254 bytes at a
// time, a longer line coming back in pieces that are each taken as a line.
const qint64 kReadSize = 255;

const char* const kKeyDelimiters = "\t\n:";
const char* const kBlanks = " \t\r\n";

// Splits a line the way strtok does: every call skips the delimiters in
// front of the next piece and consumes the one delimiter that ends it, so
// each call may name different delimiters.
class Pieces
{
public:
    explicit Pieces(const QByteArray& line) : m_line(line) {}

    // The next piece; false when only delimiters are left.
    bool next(const char* delimiters, QByteArray& piece)
    {
        const auto isDelimiter = [&](char ch) { return std::strchr(delimiters, ch) != nullptr; };
        while (m_pos < m_line.size() && isDelimiter(m_line[m_pos]))
            ++m_pos;
        if (m_pos >= m_line.size())
            return false;
        const int start = m_pos;
        while (m_pos < m_line.size() && !isDelimiter(m_line[m_pos]))
            ++m_pos;
        piece = m_line.mid(start, m_pos - start);
        if (m_pos < m_line.size())
            ++m_pos;
        return true;
    }

    // Everything after the last piece and its delimiter.
    QByteArray rest() const { return m_line.mid(m_pos); }

private:
    QByteArray m_line;
    int m_pos = 0;
};

bool readPiece(QFile& file, QByteArray& line)
{
    if (file.atEnd())
        return false;
    line = file.readLine(kReadSize);
    return true;
}

// A whole value read as a C-locale number; `fallback` when it is not one.
// A number beyond the float range reads as an infinity of its sign (the
// conversion itself would be undefined), so that the checks on insertion
// refuse it with the non-finite values.
float profileNumber(const QByteArray& text, float fallback)
{
    bool ok = false;
    const QByteArray trimmed = text.trimmed();
    const double value = trimmed.toDouble(&ok);
    if (!ok)
        return fallback;
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(value);
}

// A crop factor or converter factor scales focal lengths and divides
// coefficients: only a positive finite one means anything.
bool isUsableFactor(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

qint32 integer(const QByteArray& text, qint32 fallback)
{
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// A lens value ends at the first blank ("1.6 # APS-C" reads 1.6).
QByteArray firstWord(Pieces& pieces)
{
    QByteArray word;
    return pieces.next(kBlanks, word) ? word : QByteArray();
}

bool onlyBlanks(const QByteArray& line)
{
    return line.trimmed().isEmpty();
}

} // namespace

int LensDB::LoadLensProfiles(BString& folder)
{
    const QString base = folder.toQString();
    const QString indexPath = base + QStringLiteral("profile.txt");
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadOnly)) {
        qDebug("LensDB - Problems opening %s", qPrintable(indexPath));
        return -1;
    }
    LoadLensIDMap(folder);
    QByteArray line;
    while (readPiece(index, line)) {
        if (line.size() < 2)
            continue;
        Pieces pieces(line);
        QByteArray first;
        QByteArray name;
        if (!pieces.next(kKeyDelimiters, first) || !strMatches(first.constData(), "file"))
            continue;
        if (!pieces.next(kBlanks, name))
            continue;
        const QString path = base + QString::fromLocal8Bit(name);
        QFile profile(path);
        if (!profile.open(QIODevice::ReadOnly)) {
            qDebug("LensDB : Problems opening file %s", qPrintable(path));
            continue;
        }
        readProfileFile(profile);
    }
    indexCameraLenses();
    return 0;
}

void LensDB::readProfileFile(QFile& file)
{
    QByteArray line;
    while (readPiece(file, line)) {
        if (line.size() < 2 || line.contains('#') || onlyBlanks(line))
            continue;
        int start = 0;
        while (start < line.size() && std::strchr(kBlanks, line[start]) && line[start] != '\0')
            ++start;
        Pieces pieces(line.mid(start));
        QByteArray first;
        if (!pieces.next(kKeyDelimiters, first))
            continue;
        if (strMatches(first.constData(), "begin lens"))
            readLensBlock(file);
        else if (strMatches(first.constData(), "begin camera"))
            readCameraBlock(file);
    }
}

void LensDB::readLensBlock(QFile& file)
{
    LensNode_tag lens;
    lens.flMin = 1000000.0f;
    QByteArray line;
    while (readPiece(file, line)) {
        if (line.size() < 2)
            continue;
        Pieces pieces(line);
        QByteArray key;
        if (!pieces.next(kKeyDelimiters, key) || key == "\r")
            continue;
        const char* k = key.constData();
        QByteArray value;
        if (strMatches(k, "end")) {
            if (!insertLens(lens))
                qDebug("LensDB - inserting lens failed");
            return;
        } else if (strMatches(k, "group")) {
            if (pieces.next(kKeyDelimiters, value))
                lens.group = value.trimmed();
        } else if (strMatches(k, "menu_lens")) {
            value = pieces.rest().trimmed();
            if (!value.isEmpty())
                lens.menu_lens = value;
        } else if (strMatches(k, "multiplier")) {
            lens.multiplier = profileNumber(firstWord(pieces), 1.0f);
        } else if (strMatches(k, "converter_factor")) {
            lens.converter_factor = profileNumber(firstWord(pieces), 1.0f);
        } else if (strMatches(k, "converter_detected")) {
            lens.converter_detected = integer(firstWord(pieces), 0);
        } else if (strMatches(k, "aperture")) {
            lens.aperture = profileNumber(firstWord(pieces), 0.0f);
        } else if (strMatches(k, "cal_abc")) {
            pieces.next(":\n", value);
            Pieces numbers(value);
            float fields[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (float& field : fields) {
                QByteArray word;
                if (numbers.next(kBlanks, word))
                    field = profileNumber(word, 0.0f);
            }
            lens.coefficients.append({fields[0], fields[1], fields[2], fields[3]});
            lens.flMin = std::min(lens.flMin, fields[0]);
            lens.flMax = std::max(lens.flMax, fields[0]);
        } else if (strMatches(k, "calibrated")) {
            if (pieces.next(kKeyDelimiters, value))
                lens.calibrated = strMatches(value.constData(), "true");
        } else if (strMatches(k, "skip")) {
            if (pieces.next(kKeyDelimiters, value))
                lens.skip = strMatches(value.constData(), "true");
        }
    }
    // A block still open at the end of the file is dropped.
}

void LensDB::readCameraBlock(QFile& file)
{
    CameraNode_tag camera;
    camera.multiplier = 0.0f;
    // Without a "multiplier" line the crop factor stays 0 (unknown, so no
    // lens fits); a line must give a usable one.
    bool multiplierGiven = false;
    QByteArray line;
    while (readPiece(file, line)) {
        Pieces pieces(line);
        QByteArray key;
        if (!pieces.next(kKeyDelimiters, key))
            continue;
        const char* k = key.constData();
        QByteArray value;
        if (strMatches(k, "end")) {
            if (multiplierGiven && !isUsableFactor(camera.multiplier)) {
                qDebug("LensDB - camera %s %s skipped: its multiplier %g is not a positive finite number",
                       camera.menu_make.constData(), camera.menu_model.constData(), double(camera.multiplier));
                return;
            }
            if (!insertCamera(camera))
                qDebug("LensDB  inserting camera %s %s failed", camera.menu_make.constData(),
                       camera.menu_model.constData());
            return;
        } else if (strMatches(k, "group")) {
            if (pieces.next(":", value) && !value.trimmed().isEmpty())
                camera.groups << value.trimmed();
        } else if (strMatches(k, "menu_make")) {
            if (pieces.next(":", value) && !value.trimmed().isEmpty())
                camera.menu_make = value.trimmed();
        } else if (strMatches(k, "menu_model")) {
            value = pieces.rest().trimmed();
            if (!value.isEmpty())
                camera.menu_model = value;
        } else if (strMatches(k, "multiplier")) {
            pieces.next(":", value);
            camera.multiplier = profileNumber(value, 1.0f);
            multiplierGiven = true;
        } else if (strMatches(k, "skip")) {
            if (pieces.next(kKeyDelimiters, value))
                camera.skip = strMatches(value.constData(), "true");
        }
    }
}

bool LensDB::insertLens(LensNode_tag& lens)
{
    if (lens.skip)
        return false;
    // Numbers from a profile are stored only when their uses can hold them:
    // factors positive and finite, every other number finite.
    const char* refusal = nullptr;
    if (!isUsableFactor(lens.multiplier))
        refusal = "multiplier";
    else if (!isUsableFactor(lens.converter_factor))
        refusal = "converter_factor";
    else if (!std::isfinite(lens.aperture))
        refusal = "aperture";
    for (const Coefficients_tag& set : lens.coefficients) {
        if (!refusal && !(std::isfinite(set.focal) && std::isfinite(set.a) && std::isfinite(set.b) && std::isfinite(set.c)))
            refusal = "cal_abc";
    }
    if (refusal) {
        qDebug("LensDB - lens %s skipped: its %s is not a usable number", lens.menu_lens.constData(), refusal);
        return false;
    }
    if (lens.converter_factor != 1.0f && lens.converter_detected == 0) {
        for (Coefficients_tag& set : lens.coefficients) {
            set.focal *= lens.converter_factor;
            lens.flMin = std::min(lens.flMin, set.focal);
            lens.flMax = std::max(lens.flMax, set.focal);
        }
        lens.converter_detected = 1;
        if (!std::isfinite(lens.flMax)) {
            qDebug("LensDB - lens %s skipped: its converter takes a focal length past the float range",
                   lens.menu_lens.constData());
            return false;
        }
    }
    if (lens.group.isEmpty())
        return false;
    // A multimap inserts equal keys after those already stored.
    m_lenses.insert({lens.group, lens});
    m_cameraLenses.clear();
    return true;
}

bool LensDB::insertCamera(CameraNode_tag& camera)
{
    if (camera.menu_model.isEmpty() || camera.menu_make.isEmpty() || camera.skip || camera.groups.isEmpty())
        return false;
    // 0 stands for an unknown crop factor; anything else must be usable.
    if (camera.multiplier != 0.0f && !isUsableFactor(camera.multiplier)) {
        qDebug("LensDB - camera %s %s skipped: its multiplier is not a positive finite number",
               camera.menu_make.constData(), camera.menu_model.constData());
        return false;
    }
    m_cameraLenses.clear();
    return m_cameras.insert({camera.menu_make + camera.menu_model, camera}).second;
}

void LensDB::LoadLensIDMap(const BString& folder)
{
    static const struct {
        const char* file;
        const char* maker;
    } kFiles[kIdTableCount] = {
        {"profile_canonlenstable.txt", "canon"},
        {"profile_nikonlenstable.txt", "nikon"},
        {"profile_pentaxlenstable.txt", "pentax"},
        {"profile_minoltalenstable.txt", "minolta"},
        {"profile_olympuslenstable.txt", "olympus"},
        {"profile_panasoniclenstable.txt", "panasonic"},
        {"profile_sonyemountlenstable.txt", "SonyEMountMap"},
    };
    for (int t = 0; t < kIdTableCount; ++t) {
        IdMap& table = m_idTables[t];
        table.clear();
        QFile file(folder.toQString() + QLatin1String(kFiles[t].file));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            if (line.endsWith('\n'))
                line.chop(1);
            // A carriage return before the newline is part of the line end:
            // left in, it would end every name and no lens would ever equal it.
            if (line.endsWith('\r'))
                line.chop(1);
            const int bar = line.indexOf('|');
            if (bar < 0)
                continue;
            const QByteArray id = line.left(bar);
            if (table.count(id)) {
                qDebug("duplicate %s lens table id %s", kFiles[t].maker, id.constData());
                continue;
            }
            table.emplace(id, line.mid(bar + 1));
        }
    }
}
