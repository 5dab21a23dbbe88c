#include "color/CameraMatrixProfile.h"

#include "cameras/base/CameraReader.h"
#include "core/state/Globals.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <lcms2.h>

#include <cmath>

namespace {

// D65, the illuminant of the readers' camera matrices.
const cmsCIEXYZ kD65WhiteXYZ{0.95047, 1.0, 1.08883};

bool invert(const double m[3][3], double out[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            out[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    return true;
}

} // namespace

QString CameraMatrixProfile::fileNameFor(const QString& model)
{
    QString name = model.simplified();
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_') ||
              c == QLatin1Char('.')))
            c = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    if (name.isEmpty())
        return QString();
    return name.left(120) + QStringLiteral(".icc");
}

bool CameraMatrixProfile::write(const QString& path, const float xyzToCamera[9])
{
    // Rows scaled so that D65 white is camera (1, 1, 1): the white balance
    // before this stage makes neutral camera RGB equal.
    double m[3][3];
    for (int r = 0; r < 3; ++r) {
        const double white = xyzToCamera[r * 3] * kD65WhiteXYZ.X + xyzToCamera[r * 3 + 1] * kD65WhiteXYZ.Y + xyzToCamera[r * 3 + 2] * kD65WhiteXYZ.Z;
        if (!std::isfinite(white) || std::fabs(white) < 1e-9)
            return false;
        for (int c = 0; c < 3; ++c)
            m[r][c] = xyzToCamera[r * 3 + c] / white;
    }
    double toXyz[3][3];
    if (!invert(m, toXyz))
        return false;
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    if (!profile)
        return false;
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", QFileInfo(path).completeBaseName().toLatin1().constData());
    bool ok = cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    ok = ok && cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // The columns are the camera primaries under D65, adapted to the D50 of
    // the connection space.
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const cmsCIEXYZ primary{toXyz[0][c], toXyz[1][c], toXyz[2][c]};
        cmsCIEXYZ adapted;
        ok = ok && cmsAdaptToIlluminant(&adapted, &kD65WhiteXYZ, cmsD50_XYZ(), &primary);
        ok = ok && cmsWriteTag(profile, colorants[c], &adapted);
    }
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    ok = ok && linear && cmsWriteTag(profile, cmsSigRedTRCTag, linear) &&
         cmsLinkTag(profile, cmsSigGreenTRCTag, cmsSigRedTRCTag) && cmsLinkTag(profile, cmsSigBlueTRCTag, cmsSigRedTRCTag);
    if (linear)
        cmsFreeToneCurve(linear);
    cmsUInt32Number size = 0;
    ok = ok && cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    ok = ok && cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    if (!ok)
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString CameraMatrixProfile::pathFor(CameraReader* reader)
{
    if (!reader || !globals || reader->colorMatrix1Rows != 3 || reader->colorMatrix1Cols != 3 ||
        reader->colorMatrix1.size() != 9)
        return QString();
    QString model = QStringLiteral("%1 %2").arg(reader->make().toQString(), reader->model().toQString()).simplified();
    if (model.isEmpty())
        model = reader->uniqueCameraModel.toQString();
    const QString name = fileNameFor(model);
    if (name.isEmpty())
        return QString();
    const QString folder = globals->generatedProfilesFolder();
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo(path).isFile())
        return path;
    if (!QDir().mkpath(folder) || !write(path, reader->colorMatrix1.constData())) {
        qDebug() << "Could not write the camera profile" << path;
        return QString();
    }
    return path;
}
