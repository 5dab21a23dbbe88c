// Helpers of the XMP tests: the toolkit set up once, hand-written packets,
// the factory tables swapped in, and an independent reader of packets.
#pragma once

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTranslator>
#include <QString>
#include <QStringList>

#include <memory>

class BaseOptionList;
class OptionTable;

namespace xmptest {

using Meta = TXMPMeta<XQString>;

// Initializes the toolkit and registers the program's namespaces.
void initXmp();

// A packet whose single rdf:Description holds body; the standard prefixes
// dc, xmp (XMP basic), photoshop, Iptc4xmpCore, xmpRights, exif and lr are
// declared.
Meta packet(const QString& body = QString());

// Text of a simple property, "<absent>" when it does not exist.
QString property(const Meta& meta, const char* ns, const char* path);
// Items of an array, in order; empty when absent.
QStringList arrayItems(const Meta& meta, const char* ns, const char* array);
// Serialized without packet wrapper.
QByteArray serialize(const Meta& meta);

// The factory tables in place of whatever tables the process holds (other
// tests build small tables of their own), restored afterwards.
class FactoryTables
{
public:
    FactoryTables();
    ~FactoryTables();
    FactoryTables(const FactoryTables&) = delete;
    FactoryTables& operator=(const FactoryTables&) = delete;

private:
    OptionTable* m_savedDefaults;
    OptionTable* m_savedZeros;
};

// A test with the toolkit set up and the factory tables in place.
class FactoryTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initXmp();
        m_tables = std::make_unique<FactoryTables>();
    }
    void TearDown() override { m_tables.reset(); }

    std::unique_ptr<FactoryTables> m_tables;
};

// The string value of option `id` (owner 0); empty when the list has none.
QString stringValue(const BaseOptionList& list, int id);

// While it lives, the user interface speaks German: the colour names of
// the labels are translated.
class GermanLabels : public QTranslator
{
public:
    GermanLabels();
    ~GermanLabels() override;
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }
};

// exiftool's reading of a packet (JSON, grouped as "XMP-dc:Title",
// structures expanded); the test fails when exiftool cannot run.
QJsonObject exiftoolRead(const QByteArray& packet, const QStringList& extraArguments = {});

} // namespace xmptest
