// Seeds of the XML targets: keyword trees (with hotkeys and string lists)
// as the property scribe writes them.
#pragma once

#include "core/scribe/CKeyword.h"
#include "core/scribe/CXMLVurivodiDiziru.h"

#include <QByteArray>
#include <QKeySequence>

#include <vector>

namespace fuzzseeds {

inline std::vector<QByteArray> scribeSeeds()
{
    CKeyword root(QString(), nullptr, true);
    auto* animals = new CKeyword(QStringLiteral("Animals"), &root, false);
    root.addChild(animals, -1);
    auto* dogs = new CKeyword(QStringLiteral("Dogs"), animals, false);
    dogs->setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    animals->addChild(dogs, -1);
    auto* sky = new CKeyword(QStringLiteral("Sky <&> \"blue\""), &root, true);
    root.addChild(sky, -1);
    CXMLVurivodiDiziru tree;
    tree.exportXML(&root);
    CXMLVurivodiDiziru list;
    list.exportXML(QList<QObject*>{animals, sky});
    return {tree.toByteArray(4), list.toByteArray(1)};
}

} // namespace fuzzseeds
