// The one list of keys the thumbnail browser sorts by: the version's name,
// date, rating, colour label and flag, the user's custom order, and seven
// EXIF fields. The top tool bar fills its sort box from it and the thumbnail
// filter turns entries into sort expressions; both refer to a key by its
// position, which is stored in preferences, so the order never changes.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

struct SortField
{
    enum Kind {
        ContainerExpression = 0, // value: SQL over the entry's Container row (alias C)
        VersionExpression = 1,   // value: SQL over the entry's Version row (alias V)
        ExifField = 2,           // value: a field name under "Root of All Meta;EXIF;"
    };

    QString name; // translated in the context "SortFields"
    int kind = VersionExpression;
    QVariant value;
};

class SortFields : public QObject
{
    Q_OBJECT
public:
    // Index of the user's custom order, the only key of kind 0.
    static constexpr int kCustomIndex = 5;

    static SortFields* instance();

    SortFields();
    void rebuildList();

    // A copy of the list (implicitly shared).
    QList<SortField> fields() const { return m_fields; }

public slots:
    void metadataUpdated();

signals:
    void listChanged();

private:
    QList<SortField> m_fields;
};
