// XML documents that a reader of outside files must refuse within bounded
// time and memory, and a way to run a reader on one in a child process,
// measuring what it took. Every XML reader of the program runs this table.
#pragma once

#include "common/ChildProcess.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <ctime>
#include <functional>
#include <vector>

#include <sys/stat.h>

namespace hostilexml {

enum class Kind { Deep, Siblings, Entities, Huge, Fifo };

struct Document
{
    Kind kind;
    const char* name;
    bool inMemory; // whether the document can also be handed over as bytes
};

inline std::vector<Document> documents()
{
    return {{Kind::Deep, "nested 100,000 deep", true},
            {Kind::Siblings, "a million siblings", true},
            {Kind::Entities, "entity expansion", true},
            {Kind::Huge, "300 MB (sparse)", false},
            {Kind::Fifo, "a FIFO", false}};
}

// The document's bytes, for the kinds held in memory. `root` names the root
// element, so that the document passes for the reader's own kind of file.
inline QByteArray bytes(Kind kind, const QByteArray& root = "VurivodiDiziru")
{
    QByteArray text = "<!DOCTYPE " + root + ">\n<" + root + " version=\"1\">";
    switch (kind) {
    case Kind::Deep: {
        const int depth = 100000;
        text.reserve(text.size() + depth * 7 + 64);
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        break;
    }
    case Kind::Siblings:
        text.reserve(text.size() + 4 * 1000000 + 64);
        for (int i = 0; i < 1000000; ++i)
            text += "<b/>";
        break;
    case Kind::Entities:
        text = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root
               + " [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                 "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                 "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                 "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>\n<"
               + root + " version=\"1\" name=\"&g;\">&g;&g;&g;&g;";
        break;
    case Kind::Huge:
    case Kind::Fifo:
        break;
    }
    return text + "</" + root + ">\n";
}

// Puts the document at `path` (which must not exist yet); false when it
// cannot.
inline bool make(Kind kind, const QString& path, const QByteArray& root = "VurivodiDiziru")
{
    if (kind == Kind::Fifo)
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (kind != Kind::Huge)
        return file.write(bytes(kind, root)) >= 0;
    // A well-formed start, then holes up to 300 MB: nothing for the disk to
    // hold, everything for a reader that takes the whole file.
    file.write("<!DOCTYPE " + root + ">\n<" + root + " version=\"1\"><a>");
    return file.resize(300ll * 1024 * 1024);
}

struct Outcome
{
    bool finished = false; // the child ended normally
    bool accepted = true;  // what the reader answered
    qint64 milliseconds = -1;
    qint64 peakGrowthKb = -1;
};

// Runs `read` (true: the document was taken) in a child process and
// measures its processor time and how far its peak resident size grew.
inline Outcome run(const std::function<bool()>& read)
{
    const childprocess::Result result = childprocess::run([&read] {
        const qint64 before = childprocess::peakResidentKb();
        // Processor time, not wall time: a refusal's bound is the work it
        // does, which a busy machine does not change.
        const auto cpuMs = [] {
            timespec now{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        };
        const qint64 start = cpuMs();
        const bool accepted = read();
        const qint64 elapsed = cpuMs() - start;
        return QByteArray::number(accepted ? 1 : 0) + ' ' + QByteArray::number(elapsed) + ' '
               + QByteArray::number(childprocess::peakResidentKb() - before);
    });
    Outcome outcome;
    const QList<QByteArray> fields = result.output.split(' ');
    if (!result.exited || fields.size() != 3)
        return outcome;
    outcome.finished = true;
    outcome.accepted = fields[0] == "1";
    outcome.milliseconds = fields[1].toLongLong();
    outcome.peakGrowthKb = fields[2].toLongLong();
    return outcome;
}

// The bounds every refusal keeps to.
constexpr qint64 kMaxMilliseconds = 1000;
constexpr qint64 kMaxPeakGrowthKb = 64 * 1024;

} // namespace hostilexml
