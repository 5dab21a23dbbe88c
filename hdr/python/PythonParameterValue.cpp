#include "python/PythonHeaders.h"

#include "python/PythonParameterValue.h"

#include "engine/base/StringUtils.h"
#include "python/ScriptStream.h"

#include <QtGlobal>

#include <climits>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {
// The text of a Python str, or false for another object.
bool unicodeText(PyObject* object, std::wstring& text)
{
    if (!PyUnicode_Check(object))
        return false;
    Py_ssize_t size = 0;
    wchar_t* characters = PyUnicode_AsWideCharString(object, &size);
    if (!characters) {
        PyErr_Clear();
        return false;
    }
    text.assign(characters, static_cast<size_t>(size));
    PyMem_Free(characters);
    return true;
}
} // namespace

PythonParameterValue::PythonParameterValue(ValueType type, std::wstring name, std::wstring value)
    : m_type(type)
    , m_name(std::move(name))
    , m_value(std::move(value))
{
}

void PythonParameterValue::setPythonObject(PyObject* object)
{
    Q_ASSERT(object);
    if (!object)
        return;
    if (m_type == TypeString) {
        std::wstring text;
        if (unicodeText(object, text))
            m_value = text;
        else if (PyBytes_Check(object))
            m_value = StringUtils::c2w(std::string(PyBytes_AS_STRING(object), static_cast<size_t>(PyBytes_GET_SIZE(object))));
    } else if (m_type == TypeLiteral) {
        if (PyLong_Check(object)) {
            // Values outside 32 bits do not fit the options they feed: the
            // parameter keeps its text, as it does for other unusable values.
            // Written in full (the 32-bit minimum takes 11 characters).
            int overflow = 0;
            const long number = PyLong_AsLongAndOverflow(object, &overflow);
            if (overflow == 0 && !(number == -1 && PyErr_Occurred()) && number >= INT32_MIN && number <= INT32_MAX)
                m_value = std::to_wstring(number);
            PyErr_Clear();
        } else if (PyFloat_Check(object) && std::isfinite(PyFloat_AS_DOUBLE(object))) {
            // An infinite or undefined number fits no option: kept as above.
            char* text = PyOS_double_to_string(PyFloat_AS_DOUBLE(object), 'g', 12, Py_DTSF_ADD_DOT_0, nullptr);
            if (text) {
                m_value = StringUtils::c2w(text);
                PyMem_Free(text);
            } else {
                PyErr_Clear();
            }
        }
    }
}

bool PythonParameterValue::scriptWithName(VScriptStream* stream, bool& first, std::wstring separator) const
{
    bool written = true;
    if (!first) {
        written = stream->writeString(L", ") && written;
        written = stream->startNewLine() && written;
        written = stream->writeIndention() && written;
    }
    written = generateNameValue(stream, true) && written;
    written = stream->writeString(separator) && written;
    written = generateScriptValue(stream) && written;
    first = false;
    return written;
}

bool PythonParameterValue::generateNameValue(VScriptStream* stream, bool quoted) const
{
    if (m_name.empty())
        return true;
    return stream->writeString(quoted ? L"'" + m_name + L"'" : m_name);
}

bool PythonParameterValue::generateScriptValue(VScriptStream* stream) const
{
    switch (m_type) {
    case TypeLiteral:
        return stream->writeString(m_value);
    case TypeString:
        return stream->writeString(L"u'" + m_value + L"'");
    case TypeConstant:
        return stream->writeString(L"App.Constants." + m_value);
    case TypeDictionary:
        break;
    }
    return true;
}

PythonParameterRepository::PythonParameterRepository()
    : PythonParameterValue(TypeDictionary, std::wstring(), std::wstring())
{
}

PythonParameterRepository::PythonParameterRepository(std::wstring name)
    : PythonParameterValue(TypeDictionary, std::move(name), std::wstring())
{
}

void PythonParameterRepository::addChild(int id, PythonParameterValue* child)
{
    if (!child || m_children.count(id) || m_ids.count(child->name()))
        throw std::logic_error("PythonParameterRepository::addChild: already exists!");
    m_ids[child->name()] = id;
    m_children[id] = child;
}

void PythonParameterRepository::setPythonValue(const std::wstring& name, PyObject* object)
{
    const auto id = m_ids.find(name);
    if (id != m_ids.end())
        m_children[id->second]->setPythonObject(object);
}

void PythonParameterRepository::setPythonObject(PyObject* object)
{
    Q_ASSERT(object);
    if (!object || !PyDict_Check(object))
        return;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    // Only text keys name parameters; bytes keys are passed over.
    while (PyDict_Next(object, &position, &key, &value)) {
        std::wstring name;
        if (unicodeText(key, name))
            setPythonValue(name, value);
    }
}

bool PythonParameterRepository::generateScriptValue(VScriptStream* stream) const
{
    bool written = stream->writeString(L"{");
    stream->indent();
    written = stream->startNewLine() && written;
    written = stream->writeIndention() && written;
    bool first = true;
    for (const auto& child : m_children)
        written = child.second->scriptWithName(stream, first, L": ") && written;
    written = stream->startNewLine() && written;
    written = stream->writeIndention() && written;
    written = stream->writeString(L"}") && written;
    stream->outdent();
    return written;
}

bool PythonParameterRepository::scriptWithValue(VScriptStream* stream)
{
    try {
        return generateScriptValue(stream);
    } catch (const std::exception&) {
        return false;
    }
}
