#include "ui/tools/OptionBot.h"

#include <utility>

OptionTransformer::OptionTransformer(QString name, QMap<int, int>& map) : m_name(std::move(name)), m_map(map) {}

int OptionTransformer::xformFromOption(int value) const
{
    return m_map.value(value, 0);
}

int OptionTransformer::xformFromDisplay(int value) const
{
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
        if (it.value() == value)
            return it.key();
    }
    return 0;
}

OptionBot& OptionBot::instance()
{
    static OptionBot bot;
    return bot;
}

OptionBot::OptionBot()
{
    // The tone choices, listed in the combo box by how strong they are
    // rather than in the order their values were introduced.
    QMap<int, int> tone;
    const int pairs[][2] = {{8, 6}, {4, 0}, {1, 1}, {5, 2}, {6, 3}, {0, 4}, {7, 5}, {2, 7}, {3, 8}};
    for (const auto& pair : pairs)
        tone.insert(pair[0], pair[1]);
    const QString name = QStringLiteral("newTone");
    m_transformers.insert(name, OptionTransformer(name, tone));
}

bool OptionBot::contains(QString name) const
{
    return m_transformers.contains(name);
}

OptionTransformer& OptionBot::transformer(QString name)
{
    auto it = m_transformers.find(name);
    if (it == m_transformers.end()) {
        QMap<int, int> none;
        it = m_transformers.insert(name, OptionTransformer(name, none));
    }
    return it.value();
}
