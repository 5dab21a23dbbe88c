#include "python/PythonHeaders.h"

#include "python/PresetSourceCheck.h"

#include "python/PythonScriptMethod.h"
#include "python/ScriptSource.h"

#include <QDebug>

#include <cstring>

#include <utility>

namespace {
// An owned reference, released at the end of its scope.
class PresetCheckRef
{
public:
    explicit PresetCheckRef(PyObject* object = nullptr) : m_object(object) {}
    ~PresetCheckRef() { Py_XDECREF(m_object); }
    PresetCheckRef(const PresetCheckRef&) = delete;
    PresetCheckRef& operator=(const PresetCheckRef&) = delete;
    PyObject* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    PyObject* m_object;
};

QString nodeType(PyObject* node)
{
    return QString::fromUtf8(Py_TYPE(node)->tp_name);
}

long nodeLine(PyObject* node)
{
    PresetCheckRef line(PyObject_GetAttrString(node, "lineno"));
    PyErr_Clear();
    return line && PyLong_Check(line.get()) ? PyLong_AsLong(line.get()) : 0;
}

QString textAttribute(PyObject* node, const char* name)
{
    PresetCheckRef value(PyObject_GetAttrString(node, name));
    PyErr_Clear();
    if (!value || !PyUnicode_Check(value.get()))
        return QString();
    const char* text = PyUnicode_AsUTF8(value.get());
    PyErr_Clear();
    return text ? QString::fromUtf8(text) : QString();
}

// The attribute as a list's length: -1 when it is not a list.
Py_ssize_t listLength(PyObject* node, const char* name)
{
    PresetCheckRef value(PyObject_GetAttrString(node, name));
    PyErr_Clear();
    if (!value)
        return -1;
    if (value.get() == Py_None)
        return 0;
    return PyList_Check(value.get()) ? PyList_GET_SIZE(value.get()) : -1;
}

bool isNone(PyObject* node, const char* name)
{
    PresetCheckRef value(PyObject_GetAttrString(node, name));
    PyErr_Clear();
    return value && value.get() == Py_None;
}

bool presetNodeIs(PyObject* node, const char* type)
{
    return node && std::strcmp(Py_TYPE(node)->tp_name, type) == 0;
}

// The value a syntax-tree literal stands for (a new reference), read the
// way the interpreter's literal reader reads it: constants, tuples, lists,
// sets and dicts of literals, a sign before a number, and a real number
// plus or minus an imaginary one. Anything else is null; a call anywhere
// also sets `call` (the reader's one call, "set()", is refused too: a value
// calls nothing).
PyObject* presetLiteralOf(PyObject* node, bool* call);

PyObject* presetLiteralNumber(PyObject* node)
{
    if (!presetNodeIs(node, "Constant"))
        return nullptr;
    PyObject* value = PyObject_GetAttrString(node, "value");
    if (value && !PyBool_Check(value) && (PyLong_Check(value) || PyFloat_Check(value) || PyComplex_Check(value)))
        return value;
    Py_XDECREF(value);
    return nullptr;
}

PyObject* presetLiteralSignedNumber(PyObject* node)
{
    if (!presetNodeIs(node, "UnaryOp"))
        return presetLiteralNumber(node);
    PresetCheckRef op(PyObject_GetAttrString(node, "op"));
    PresetCheckRef operand(PyObject_GetAttrString(node, "operand"));
    PresetCheckRef number(operand ? presetLiteralNumber(operand.get()) : nullptr);
    if (!number)
        return nullptr;
    if (presetNodeIs(op.get(), "UAdd"))
        return PyNumber_Positive(number.get());
    if (presetNodeIs(op.get(), "USub"))
        return PyNumber_Negative(number.get());
    return nullptr;
}

// The literals of the list field `name` of `node`, in order; null when one
// is not a literal.
PyObject* presetLiteralItems(PyObject* node, const char* name, bool* call)
{
    PresetCheckRef items(PyObject_GetAttrString(node, name));
    if (!items || !PyList_Check(items.get()))
        return nullptr;
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    PyObject* values = PyList_New(count);
    for (Py_ssize_t i = 0; values && i < count; ++i) {
        PyObject* value = presetLiteralOf(PyList_GET_ITEM(items.get(), i), call);
        if (!value) {
            Py_CLEAR(values);
            break;
        }
        PyList_SET_ITEM(values, i, value);
    }
    return values;
}

PyObject* presetLiteralOf(PyObject* node, bool* call)
{
    if (!node)
        return nullptr;
    if (presetNodeIs(node, "Constant"))
        return PyObject_GetAttrString(node, "value");
    if (presetNodeIs(node, "List"))
        return presetLiteralItems(node, "elts", call);
    if (presetNodeIs(node, "Tuple")) {
        PresetCheckRef items(presetLiteralItems(node, "elts", call));
        return items ? PyList_AsTuple(items.get()) : nullptr;
    }
    if (presetNodeIs(node, "Set")) {
        PresetCheckRef items(presetLiteralItems(node, "elts", call));
        return items ? PySet_New(items.get()) : nullptr;
    }
    if (presetNodeIs(node, "Dict")) {
        PresetCheckRef keys(presetLiteralItems(node, "keys", call));
        PresetCheckRef values(keys ? presetLiteralItems(node, "values", call) : nullptr);
        if (!values || PyList_GET_SIZE(keys.get()) != PyList_GET_SIZE(values.get()))
            return nullptr;
        PyObject* dict = PyDict_New();
        for (Py_ssize_t i = 0; dict && i < PyList_GET_SIZE(keys.get()); ++i) {
            if (PyDict_SetItem(dict, PyList_GET_ITEM(keys.get(), i), PyList_GET_ITEM(values.get(), i)) < 0)
                Py_CLEAR(dict);
        }
        return dict;
    }
    if (presetNodeIs(node, "BinOp")) {
        PresetCheckRef op(PyObject_GetAttrString(node, "op"));
        const bool add = presetNodeIs(op.get(), "Add");
        if (!add && !presetNodeIs(op.get(), "Sub"))
            return nullptr;
        PresetCheckRef leftNode(PyObject_GetAttrString(node, "left"));
        PresetCheckRef rightNode(PyObject_GetAttrString(node, "right"));
        PresetCheckRef left(leftNode ? presetLiteralSignedNumber(leftNode.get()) : nullptr);
        PresetCheckRef right(rightNode ? presetLiteralNumber(rightNode.get()) : nullptr);
        if (!left || !right || PyComplex_Check(left.get()) || !PyComplex_Check(right.get()))
            return nullptr;
        return add ? PyNumber_Add(left.get(), right.get()) : PyNumber_Subtract(left.get(), right.get());
    }
    if (presetNodeIs(node, "Call"))
        *call = true;
    return presetLiteralSignedNumber(node);
}

class Checker
{
public:
    Checker(const QString& fileName, const QString& presetFunction)
        : m_fileName(fileName)
        , m_presetFunction(presetFunction)
    {
    }

    // Checks the syntax tree of a parsed text (ScriptSource::parse).
    bool run(PyObject* module)
    {
        PresetCheckRef body(PyObject_GetAttrString(module, "body"));
        if (!body || !PyList_Check(body.get()))
            return failWithPythonError(QStringLiteral("the text has no statements"));
        bool imported = false;
        bool properties = false;
        bool preset = false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(body.get()); ++i) {
            PyObject* statement = PyList_GET_ITEM(body.get(), i);
            const QString type = nodeType(statement);
            const long line = nodeLine(statement);
            if (type == QLatin1String("ImportFrom")) {
                if (imported || !isModuleImport(statement))
                    return fail(line, QStringLiteral("only one \"from ZDPApp import *\" is allowed"));
                imported = true;
            } else if (type == QLatin1String("FunctionDef")) {
                const QString function = textAttribute(statement, "name");
                const bool isProperties = function == QLatin1String("ScriptProperties");
                bool* seen = isProperties ? &properties : function == m_presetFunction ? &preset : nullptr;
                if (!seen || *seen)
                    return fail(line, QStringLiteral("the function \"%1\" is not expected here").arg(function));
                *seen = true;
                if (!checkFunction(statement, line, isProperties ? &m_propertiesValue : &m_presetValue))
                    return false;
            } else {
                return fail(line, QStringLiteral("a statement of the kind %1 is not allowed").arg(type));
            }
        }
        if (!preset)
            return fail(0, QStringLiteral("the function \"%1\" is missing").arg(m_presetFunction));
        return true;
    }

    ~Checker()
    {
        Py_XDECREF(m_propertiesValue);
        Py_XDECREF(m_presetValue);
    }

    // Hands the literal values the two functions return to `values`.
    void giveValues(PresetSourceCheck::Values* values)
    {
        values->properties = std::exchange(m_propertiesValue, nullptr);
        values->preset = std::exchange(m_presetValue, nullptr);
    }

    QString error;

private:
    bool isModuleImport(PyObject* statement)
    {
        if (textAttribute(statement, "module") != QLatin1String("ZDPApp"))
            return false;
        PresetCheckRef level(PyObject_GetAttrString(statement, "level"));
        PyErr_Clear();
        if (!level || !PyLong_Check(level.get()) || PyLong_AsLong(level.get()) != 0)
            return false;
        PresetCheckRef names(PyObject_GetAttrString(statement, "names"));
        PyErr_Clear();
        if (!names || !PyList_Check(names.get()) || PyList_GET_SIZE(names.get()) != 1)
            return false;
        PyObject* alias = PyList_GET_ITEM(names.get(), 0);
        return textAttribute(alias, "name") == QLatin1String("*") && isNone(alias, "asname");
    }

    bool checkFunction(PyObject* function, long line, PyObject** literalValue)
    {
        PresetCheckRef arguments(PyObject_GetAttrString(function, "args"));
        PyErr_Clear();
        if (!arguments)
            return fail(line, QStringLiteral("the function has no argument list"));
        for (const char* list : {"posonlyargs", "args", "kwonlyargs", "kw_defaults", "defaults"}) {
            if (listLength(arguments.get(), list) != 0)
                return fail(line, QStringLiteral("the function takes parameters"));
        }
        if (!isNone(arguments.get(), "vararg") || !isNone(arguments.get(), "kwarg"))
            return fail(line, QStringLiteral("the function takes parameters"));
        if (listLength(function, "decorator_list") != 0 || !isNone(function, "returns"))
            return fail(line, QStringLiteral("the function is decorated or annotated"));
        PresetCheckRef body(PyObject_GetAttrString(function, "body"));
        PyErr_Clear();
        if (!body || !PyList_Check(body.get()) || PyList_GET_SIZE(body.get()) != 1)
            return fail(line, QStringLiteral("the function must consist of one return statement"));
        PyObject* statement = PyList_GET_ITEM(body.get(), 0);
        const long returnLine = nodeLine(statement);
        if (nodeType(statement) != QLatin1String("Return"))
            return fail(returnLine, QStringLiteral("the function must consist of one return statement"));
        PresetCheckRef value(PyObject_GetAttrString(statement, "value"));
        PyErr_Clear();
        if (!value || value.get() == Py_None)
            return fail(returnLine, QStringLiteral("the function returns nothing"));
        bool call = false;
        PyObject* literal = presetLiteralOf(value.get(), &call);
        if (!literal || call) {
            Py_XDECREF(literal);
            // A refusal names a call wherever the value holds one; only a
            // refused value is searched for one.
            PyErr_Clear();
            call = call || !ScriptSource::walkTree(value.get(), [](PyObject* node) {
                return !presetNodeIs(node, "Call");
            });
            return fail(returnLine, call ? QStringLiteral("the function returns a call")
                                         : QStringLiteral("the function returns something other than values"));
        }
        Py_XDECREF(*literalValue);
        *literalValue = literal;
        return true;
    }

    bool failWithPythonError(const QString& reason, long line = 0)
    {
        long errorLine = 0;
        const QString detail = ScriptSource::takePythonError(&errorLine);
        if (line == 0)
            line = errorLine;
        return fail(line, detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + QLatin1Char(')'));
    }

    bool fail(long line, const QString& reason)
    {
        PyErr_Clear();
        error = QStringLiteral("%1:%2: %3").arg(m_fileName).arg(line).arg(reason);
        return false;
    }

    QString m_fileName;
    QString m_presetFunction;
    PyObject* m_propertiesValue = nullptr;
    PyObject* m_presetValue = nullptr;
};
} // namespace

bool PresetSourceCheck::checkTree(PyObject* module, const QString& fileName, const QString& presetFunction,
                                  QString* error, Values* values)
{
    Checker checker(fileName, presetFunction);
    const bool passed = checker.run(module);
    if (!passed && error)
        *error = checker.error;
    if (passed && values)
        checker.giveValues(values);
    return passed;
}

bool PresetSourceCheck::checkSource(const QByteArray& source, const QString& fileName, const QString& presetFunction,
                                    QString* error)
{
    QByteArray text = source;
    QString reason;
    bool passed = ScriptSource::admitText(&text, &reason);
    if (!passed) {
        reason = fileName + QStringLiteral(":0: ") + reason;
    } else {
        PythonLock lock;
        PresetCheckRef module(ScriptSource::parse(text, fileName, &reason));
        passed = module && checkTree(module.get(), fileName, presetFunction, &reason);
    }
    if (!passed)
        qWarning().noquote() << "PresetSourceCheck: refused" << reason;
    if (error)
        *error = reason;
    return passed;
}

bool PresetSourceCheck::check(const QString& path, const QString& presetFunction, QString* error)
{
    QByteArray source;
    QString reason;
    if (!ScriptSource::readFile(path, &source, &reason)) {
        const QString text = path + QStringLiteral(":0: ") + reason;
        qWarning().noquote() << "PresetSourceCheck: refused" << text;
        if (error)
            *error = text;
        return false;
    }
    return checkSource(source, path, presetFunction, error);
}
