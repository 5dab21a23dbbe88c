// Stored shortcut texts: a text that is taken writes back as itself, and
// reads again as the same key.
#include "FuzzSupport.h"

#include "core/scribe/KeySequenceText.h"

#include <QKeySequence>

std::vector<QByteArray> fuzzSeeds()
{
    std::vector<QByteArray> seeds;
    for (const QKeySequence& key : {QKeySequence(QStringLiteral("Ctrl+Shift+K")), QKeySequence(QStringLiteral("F5")),
                                    QKeySequence(QStringLiteral("Ctrl+K, Ctrl+L")), QKeySequence(QStringLiteral("Alt+,"))})
        seeds.push_back(key.toString(QKeySequence::PortableText).toUtf8());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    for (const QKeySequence::SequenceFormat format : {QKeySequence::PortableText, QKeySequence::NativeText}) {
        QKeySequence key;
        if (!keytext::read(text, format, &key)) {
            fuzz::check(key.isEmpty(), "a dropped text left a key");
            continue;
        }
        const QString written = key.toString(format);
        fuzz::check(written == text.trimmed(), "a taken text does not write back as itself");
        QKeySequence again;
        fuzz::check(keytext::read(written, format, &again) && again == key, "a written key reads as another");
    }
    return 0;
}
