// The metadata browse rows of a bulk change replayed backwards or forwards:
// when a stored revision's one side is written back into the settings
// tables, the Browse rows of the metadata options it touched follow. Three
// steps of a catalog pass, on its write query and inside its transaction,
// over the working table btemp1 (the revision's rows as the value to write
// now and the value being replaced) and its twin btemp2:
//   - the mapping step gives btemp1's rows the id of their option's
//     metadata node and names the options filed in the browse tree;
//   - the entries step files keywords, IPTC texts, dates and every other
//     mapped option under their nodes (keywords only insert or remove rows,
//     other values replace their old rows);
//   - the single-valued step updates ratings, labels and tags in place.
// The entries follow the bulk apply's own rules (BulkMetaRows), so a change,
// its undo and its redo keep the same rows. Every value is bound; a failing
// statement raises BError, which fails the pass.
#pragma once

#include <QString>
#include <QStringList>

class BSqlQuery;

class BulkBrowseReplay
{
public:
    // The working tables of the entries step, dropped with the pass's.
    static const char* const kTables[];
    static const int kTableCount;

    // The option's metadata path: its plug-in group (the part before "."),
    // then the option. Empty for a layer pseudo-option, an unknown group or
    // option, or an option the browser does not file.
    static QString metaPathOf(const QString& name);

    void mappingStep(BSqlQuery& query);
    // False when no mapped option was in the revision (nothing was filed;
    // btemp1 keeps its rows). `addedPaths` gets the nodes made for parent
    // paths that had none, to announce once the pass is committed.
    bool entriesStep(BSqlQuery& query, QStringList& addedPaths);
    void singleValuedStep(BSqlQuery& query);

    // The names mapped to a node, and among them those the entries step
    // files (not the version columns' or the category lists').
    QStringList pathNames;
    QStringList mappedNames;
};
