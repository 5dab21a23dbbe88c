// The lens-correction profile database: which cameras and lenses have a
// radial distortion profile, the lens's coefficients at each calibrated focal
// length, the built-in table that turns EXIF camera names into the names of
// the lens menus, and the makers' lens-id tables.
//
// The program owns one instance (Globals::lensDB). It is filled once during
// late start-up by LoadLensProfiles and only read afterwards, from the GUI
// thread and from workers, without a lock; a failed load leaves no database,
// so every caller tests the global pointer first. calcResizeRadius is the one
// operation that needs no database.
#pragma once

#include "core/base/BString.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <map>

class ExifList;
class QFile;
class OptionList;

// One calibration point: the focal length in millimetres and the third-,
// second- and first-order radial correction coefficients there (what the
// options "warpa", "warpb" and "warpc" hold).
struct Coefficients_tag {
    float focal = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
};

// The distortion filter's working set: a, b, c and the constant term d of
// the radial polynomial for red, green and blue.
struct warpCoeff_tag {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double dr = 1.0;
    double dg = 1.0;
    double db = 1.0;
};

// One camera as the lens menus name it.
struct CameraNode_tag {
    QList<QByteArray> groups; // lens groups whose lenses fit, in file order
    QByteArray menu_make;
    QByteArray menu_model;
    float multiplier = 1.0f; // crop factor
    bool skip = false;
};

// One lens profile of one lens group.
struct LensNode_tag {
    QList<Coefficients_tag> coefficients; // ascending by focal length
    QByteArray group;
    QByteArray menu_lens;
    float converter_factor = 1.0f;
    qint32 converter_detected = 0; // focal lengths already include the converter
    float multiplier = 1.0f;       // crop factor of the calibration camera
    float flMin = 10000.0f;
    float flMax = 0.0f;
    float aperture = 0.0f; // widest aperture as an f-number
    bool skip = false;
    bool calibrated = true; // false: not a measured calibration
};

// Equality of two texts after trimming, ignoring case; null counts as "".
bool strMatches(const char* a, const char* b);

class LensDB
{
public:
    // Lenses by group, byte order; equal groups keep their insertion order.
    using LensMap = std::multimap<QByteArray, LensNode_tag>;
    using CameraMap = std::map<QByteArray, CameraNode_tag>;
    using IdMap = std::map<QByteArray, QByteArray>;
    // The makers' lens-id tables, in file order.
    enum IdTable { kCanon, kNikon, kPentax, kMinolta, kOlympus, kPanasonic, kSonyEMount, kIdTableCount };

    LensDB();
    ~LensDB();
    LensDB(const LensDB&) = delete;
    LensDB& operator=(const LensDB&) = delete;

    // ---- queries (menu names) ----
    void getMakers(QStringList& out) const;
    void getModels(QStringList& out, const BString& make) const;
    void getLensesForCamera(QStringList& out, const BString& make, const BString& model) const;
    // New copies the caller deletes, or null.
    CameraNode_tag* getCamera(const BString& make, const BString& model) const;
    LensNode_tag* getLens(const CameraNode_tag* camera, const BString& name) const;
    void getLensesForCamera(LensMap& out, const CameraNode_tag& camera, const bool& fitOnly) const;
    // 0 when `out` holds the coefficients at `focal`, -1 (out untouched) otherwise.
    int getCoefficients(const BString& make, const BString& model, const BString& lens, const float& focal,
                        Coefficients_tag& out, bool& calibrated) const;
    int getCoefficients(const LensNode_tag* lens, const float& cameraMultiplier, const float& focal,
                        Coefficients_tag& out) const;
    // Writes the constant terms that keep a corrected image of this size free
    // of blank edges; uses no database state.
    static void calcResizeRadius(warpCoeff_tag& coeff, const int& width, const int& height);

    // ---- profile files ----
    // 0 when folder + "profile.txt" was read, -1 when it could not be opened.
    int LoadLensProfiles(BString& folder);
    void LoadLensIDMap(const BString& folder);
    bool insertLens(LensNode_tag& lens);
    bool insertCamera(CameraNode_tag& camera);

    // ---- identification from EXIF ----
    bool getSettingsFromEXIF(ExifList* exif, OptionList* options, const bool& overwrite) const;
    bool getMenuMakeModel(const BString& exifMake, const BString& exifModel, BString& menuMake,
                          BString& menuModel) const;
    void guessBestLens(const BString& make, const BString& model, const float& focal, const float& focalMin,
                       const float& focalMax, const float& aperture, const float& maxAperture, BString& lens) const;
    bool LensLookUp(const BString& lensId, const CameraNode_tag* camera, QStringList& names) const;
    bool LensMinoltaMapLookUp(const BString& lensId, QStringList& names) const;

    // ---- read access for menus and checks ----
    const QMap<QString, QPair<QString, QString>>& exifMap() const { return m_exifMap; }
    const CameraMap& cameras() const { return m_cameras; }
    const LensMap& lenses() const { return m_lenses; }
    const IdMap& idTable(IdTable table) const { return m_idTables[table]; }

    // The rows of the built-in EXIF name table, in insertion order.
    struct ExifNameRow {
        const char* key; // EXIF make immediately followed by EXIF model
        const char* menuMake;
        const char* menuModel;
    };
    static const ExifNameRow* exifNameRows(int& count);

private:
    void populateExifMap();
    void readProfileFile(QFile& file);
    void readLensBlock(QFile& file);
    void readCameraBlock(QFile& file);
    // The lenses of a camera (one per menu name) in the lens multimap's
    // order, without copies; from the index for the stored cameras.
    QVector<const LensNode_tag*> lensesFor(const CameraNode_tag& camera, bool fitOnly) const;
    QVector<const LensNode_tag*> collectLenses(const CameraNode_tag& camera, bool fitOnly) const;
    void indexCameraLenses();
    bool lookUpWithAlternatives(const IdMap& table, const QByteArray& id, QStringList& names) const;

    QMap<QString, QPair<QString, QString>> m_exifMap;
    CameraMap m_cameras;
    LensMap m_lenses;
    IdMap m_idTables[kIdTableCount];
    // Built once loading is done; identification asks for a camera's lenses
    // for every image.
    struct CameraLenses {
        QList<QByteArray> groups;
        float multiplier = 0.0f;
        QVector<const LensNode_tag*> fitting;
        QVector<const LensNode_tag*> all;
    };
    std::map<QByteArray, CameraLenses> m_cameraLenses;
};
