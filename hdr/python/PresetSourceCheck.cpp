#include "python/PythonHeaders.h"

#include "python/PresetSourceCheck.h"

#include "python/PythonScriptMethod.h"
#include "python/ScriptSource.h"

#include <QDebug>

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
        {
            PresetCheckRef ast(PyImport_ImportModule("ast"));
            if (ast) {
                m_literalEval = PyObject_GetAttrString(ast.get(), "literal_eval");
                m_walk = PyObject_GetAttrString(ast.get(), "walk");
                m_callType = PyObject_GetAttrString(ast.get(), "Call");
            }
            if (!m_literalEval || !m_walk || !m_callType)
                return failWithPythonError(QStringLiteral("the literal reader is missing"));
        }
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
                bool* seen = function == QLatin1String("ScriptProperties") ? &properties
                    : function == m_presetFunction                          ? &preset
                                                                            : nullptr;
                if (!seen || *seen)
                    return fail(line, QStringLiteral("the function \"%1\" is not expected here").arg(function));
                *seen = true;
                if (!checkFunction(statement, line))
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
        Py_XDECREF(m_literalEval);
        Py_XDECREF(m_walk);
        Py_XDECREF(m_callType);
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

    bool checkFunction(PyObject* function, long line)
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
        // The literal reader takes "set()" as the one call it knows; a value
        // calls nothing, so every call is refused before it.
        if (!callFree(value.get()))
            return failWithPythonError(QStringLiteral("the function returns a call"), returnLine);
        PresetCheckRef literal(PyObject_CallOneArg(m_literalEval, value.get()));
        if (!literal)
            return failWithPythonError(QStringLiteral("the function returns something other than values"),
                                       returnLine);
        return true;
    }

    bool callFree(PyObject* value)
    {
        PresetCheckRef nodes(PyObject_CallOneArg(m_walk, value));
        PresetCheckRef iterator(nodes ? PyObject_GetIter(nodes.get()) : nullptr);
        if (!iterator)
            return false;
        while (PyObject* item = PyIter_Next(iterator.get())) {
            const int call = PyObject_IsInstance(item, m_callType);
            Py_DECREF(item);
            if (call != 0)
                return false;
        }
        return !PyErr_Occurred();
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
    PyObject* m_literalEval = nullptr;
    PyObject* m_walk = nullptr;
    PyObject* m_callType = nullptr;
};
} // namespace

bool PresetSourceCheck::checkTree(PyObject* module, const QString& fileName, const QString& presetFunction,
                                  QString* error)
{
    Checker checker(fileName, presetFunction);
    const bool passed = checker.run(module);
    if (!passed && error)
        *error = checker.error;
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
