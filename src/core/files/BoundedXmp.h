// XMP that arrives with an image (its own sidecar, the standard sidecar, the
// packet embedded in the file) is checked against ceilings before the
// toolkit parses it: the toolkit builds a tree of every node, and a sidecar
// of 600,000 keywords costs a minute and hundreds of megabytes of settings
// rows. The ceilings lie far above what real files carry; a source past
// them is skipped as a whole, with one log line, and the image keeps the
// metadata of its other sources.
//
// A refusal is also handed to the refusal scope open on the calling thread,
// if any: the folder import opens one per file, so that its summary names
// every image whose metadata was left out.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace boundedxmp {

struct Limits
{
    qint64 maxBytes = 16 * 1024 * 1024;
    // Items of one array (keywords, categories, ancestors).
    int maxArrayItems = 10000;
    int maxDepth = 64;
    // Elements of the whole document.
    qint64 maxElements = 200000;
    // Bytes of one text value or attribute value.
    qint64 maxValueBytes = 1024 * 1024;
};

const Limits& defaultLimits();

// True when the packet lies within the limits and declares no document type
// with content (no entity ever expands); otherwise false with the reason.
// A packet that is not well-formed XML passes: the toolkit refuses it with
// its own message, and nothing past the point it stops at is ever built.
bool check(const QByteArray& packet, const Limits& limits, QString* reason);

// Reads the sidecar file within the byte ceiling and checks it. False with
// the reason when it cannot be read or is refused; `refused` tells the two
// apart (a refusal is logged and reported by the caller's `note`).
bool readSidecar(const QString& path, const Limits& limits, QByteArray* bytes, QString* reason, bool* refused);

// Logs one refused source ("<operation> - the metadata of <source> is
// skipped: <reason>") and hands it to the open refusal scope.
void noteRefused(const char* operation, const QString& source, const QString& reason);

// Collects the refusals noted on this thread while it lives (scopes nest;
// the innermost collects). A source of the same file name is recorded, and
// logged, once.
class RefusalScope
{
public:
    struct Refusal
    {
        QString source;
        QString reason;
    };
    RefusalScope();
    ~RefusalScope();
    RefusalScope(const RefusalScope&) = delete;
    RefusalScope& operator=(const RefusalScope&) = delete;

    const QList<Refusal>& refusals() const { return m_refusals; }

private:
    friend void noteRefused(const char*, const QString&, const QString&);
    QList<Refusal> m_refusals;
    RefusalScope* m_outer = nullptr;
};

} // namespace boundedxmp
