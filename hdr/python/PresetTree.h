// What the tool preset classes share: the nodes of one parameter tree, owned
// together and deleted together, and the texts of their values.
#pragma once

#include "python/PythonParameterValue.h"

#include <QPointF>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class PresetTree
{
public:
    PythonParameterRepository* root(const QString& name);
    PythonParameterRepository* dictionary(PythonParameterRepository* parent, int id, const QString& name);
    PythonParameterValue* leaf(PythonParameterRepository* parent, int id, PythonParameterValue::ValueType type,
                               const QString& name, const QString& text);
    // Deletes every node.
    void clear() { m_nodes.clear(); }
    bool isEmpty() const { return m_nodes.empty(); }

private:
    std::vector<std::unique_ptr<PythonParameterValue>> m_nodes;
};

namespace PresetText {
QString text(const PythonParameterValue* node);
QString boolText(bool value);
// True exactly for "1", the form a script's True takes.
bool toBool(const PythonParameterValue* node);
// A base-10 integer, 0 for any other text.
int toInt(const PythonParameterValue* node);
double toDouble(const PythonParameterValue* node);
// "(x,y)" with each number in 6 significant digits.
QString pointText(const QPointF& point);
// Reads "(x,y)" in any locale; false, `point` unchanged, off the pattern.
bool readPoint(const QString& text, QPointF& point);
// Reads "((left,top), width, height)"; false, `rect` unchanged, off the pattern.
bool readRect(const QString& text, QRect& rect);
} // namespace PresetText
