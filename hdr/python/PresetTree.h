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
// The largest coordinate, size or print size in pixels a preset may set:
// beyond any image the program opens, and far from the integer limits, so a
// rectangle's right and bottom edges never overflow.
constexpr int kMaxCoordinate = 1 << 20;

QString text(const PythonParameterValue* node);
QString boolText(bool value);
// True exactly for "1", the form a script's True takes.
bool toBool(const PythonParameterValue* node);
// A base-10 integer, 0 for any other text.
int toInt(const PythonParameterValue* node);
double toDouble(const PythonParameterValue* node);
// An integer option: a whole number in [low, high] is taken; a number that
// is not finite or lies outside the range keeps `value` (as an unusable
// script value does); any other text gives 0, as toInt.
void readInt(const PythonParameterValue* node, int& value, int low, int high);
// A decimal option: a finite number in [low, high] is taken; anything else
// keeps `value`.
void readDouble(const PythonParameterValue* node, double& value, double low, double high);
// "(x,y)" with each number in 6 significant digits.
QString pointText(const QPointF& point);
// Reads "(x,y)" in any locale; false, `point` unchanged, off the pattern or
// when a coordinate is not finite or beyond kMaxCoordinate.
bool readPoint(const QString& text, QPointF& point);
// Reads "((left,top), width, height)"; false, `rect` unchanged, off the
// pattern, with a negative size, or with a number beyond kMaxCoordinate.
bool readRect(const QString& text, QRect& rect);
} // namespace PresetText
