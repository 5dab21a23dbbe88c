// The options of one import job: where the images come from, which catalog
// and container receive them, whether they are moved, copied or added in
// place, how destination folders and file names are formed, which keywords
// and presets new images get and which output queue receives them. A value
// record that travels as text (an XMP packet in the program's private
// namespace): the import job stores it with its row, batch outputs that
// import after copying keep it under "importSettings".
#pragma once

#include <QString>
#include <QStringList>

class XMPHelper;

class ImportSettings
{
public:
    ImportSettings() = default;
    ImportSettings(const ImportSettings& other) = default;
    // Copies every field; the keyword list is stored normalised.
    ImportSettings& operator=(const ImportSettings& other);

    // The text form: an x:xmpmeta packet without wrapper, compact.
    QString toString() const;
    // Fills the record from a text form; properties the text lacks keep
    // their values. Text the XMP toolkit cannot parse is logged and changes
    // nothing.
    void fromString(const QString& text);
    // The properties into (out of) a helper whose namespace is set. Reading
    // stops at the first missing or invalid property: true only when every
    // one was there.
    void exportXMP(XMPHelper& helper) const;
    bool importXMP(XMPHelper& helper);

    bool operator==(const ImportSettings& other) const;
    bool operator!=(const ImportSettings& other) const { return !(*this == other); }

    // 0 move into the library folder, 1 copy there, 2 add in place.
    qint32 MoveCopy = 1;
    // The folder to import; may begin with the catalog-root token.
    QString ImportPath;
    // Display text of the target catalog's location.
    QString LibraryLoc;
    // Row id of the container receiving the import (1: a catalog's root).
    quint64 LibraryID = 0;
    // The target catalog's identifier, as UUID text.
    QString LibraryUuid;
    // 0 keep the imported folders, 1 flat, 2 one folder named by the
    // template. Treated as 0 when adding in place.
    qint32 Organize = 0;
    QString FolderTemplate;
    bool Recurse = false;
    bool RenameOn = false;
    QString FileTemplate;
    // "," between keywords, ";" between the levels of one keyword.
    QString KeywordList;
    // Wildcards or exact names; empty: every file.
    QStringList FolderFilter;
    // The job name the rename tokens may use.
    QString JobName;
    // 0 no queue, 1 the batch queue QueueName, 2 the print queue QueueName,
    // 3 accepted and nothing sent.
    qint32 QueueType = 0;
    QString QueueName;
    // Preset names applied in order to every new image.
    QStringList PresetList;
    // Only images new to the catalog go to the queue.
    bool QueueOnlyNewFiles = false;
};
