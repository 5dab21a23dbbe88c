// The option list of the factory option table: a version's develop settings,
// bookkeeping values and metadata fields, and the options plug-ins add.
#pragma once

#include "options/BaseOptionList.h"

class OptionList : public BaseOptionList
{
public:
    // empty: no option present. Otherwise a copy of the default list: every
    // option present at its default. Needs the finalized factory tables.
    explicit OptionList(bool empty);
    OptionList(const OptionList& other);
    ~OptionList() override;

    // The source may also be a list of the zero table, which shares the
    // default table's layout: every option then reads its zero value.
    OptionList& operator=(const OptionList& other);
    OptionList& operator=(const BaseOptionList& other);

    OptionTable* table() const override;
    const OptionTable* constTable() const override;

    // Defines one option in both tables: defaultValue in the default table,
    // zeroValue in the zero table. True only if both tables took it.
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, int defaultValue,
                     int zeroValue, unsigned flags, const QString& step);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description,
                     const QString& defaultValue, const QString& zeroValue, unsigned flags,
                     const QString& step);
    // Text literals are strings; without this overload they would be taken
    // as bools.
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, const char* defaultValue,
                     const char* zeroValue, unsigned flags, const QString& step);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, double defaultValue,
                     double zeroValue, unsigned flags, const QString& step);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, bool defaultValue,
                     bool zeroValue, unsigned flags, const QString& step);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description,
                     const QVariant& defaultValue, const QVariant& zeroValue, unsigned flags,
                     const QString& step);

    // Whether both lists hold exactly the same options; values are not compared.
    bool similar(const OptionList* other) const;
    // A new list, owned by the caller: every option present, with this
    // list's value where it holds one and the default elsewhere.
    OptionList* mergedWithDefault() const;

    // ---- standard metadata ----
    // The 52 metadata options (null-terminated), whose descriptions hold
    // their standard XMP paths.
    static const char* const metadataNames[];

    // Fills the metadata options from standard XMP. overwrite replaces
    // values this list holds; mergeLists adds keywords and supplemental
    // categories to those held. False on an XMP toolkit error (what was set
    // before it stays set).
    bool importExternalMeta(TXMPMeta<XQString>& meta, bool overwrite, bool mergeLists);
    // The GPS fields; they replace held values. The bool is not used.
    bool readGPSFromXMP(TXMPMeta<XQString>& meta, bool unused);
    // An ISO date property as a stored date; true when the property exists.
    bool readXMPDateTag(TXMPMeta<XQString>& meta, const char* name, int owner);

    // Writes the metadata options this list holds as standard XMP; other
    // properties of meta stay. An XMP error in the GPS fields reaches the
    // caller; the other blocks log theirs and go on.
    bool encodeStandardXMP(TXMPMeta<XQString>& meta);
    bool writeXMPDateTag(TXMPMeta<XQString>& meta, const char* name, int owner);
    bool writeXmpCreatorInfo(TXMPMeta<XQString>& meta);
    void writeGPSToXMP(TXMPMeta<XQString>& meta);
    void writeXmpGPSAltitudeTag(TXMPMeta<XQString>& meta);

    void clearIPTC();
    void clearMetaData();
    void clearGPS();
    // Copies the metadata options other holds and this list does not.
    void mergeMetaData(OptionList* other);
    // The GPS, date, lens-profile and white-balance options source holds;
    // label, rating and tag only when source holds them at 0.
    void copyImageSpecificData(OptionList* source);
    // Fills the metadata options this list does not hold from the image's
    // EXIF field list (keywords and supplemental categories are merged).
    void copyMetaData(const BaseOptionList* exif);

    // Builds both tables once at start-up, after the translators are
    // installed: the built-in options, then the plug-ins' options, then
    // finalizes them. A second build ends the program. The camera-profiling
    // options ("enableRawExposure", "rawExposure") are entered only with
    // `profilerMode`, like the stage that reads them. (Defined with the
    // built-in options in FactoryOptionTable.cpp.)
    static void buildFactoryDefaults(bool profilerMode);

    // The default table (defaults) and the zero table (neutral values of
    // adjustment layers); built once at start-up, never freed.
    static OptionTable* s_table;
    static OptionTable* s_ZeroTable;
};
