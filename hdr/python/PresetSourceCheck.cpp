#include "python/PythonHeaders.h"

#include "python/PresetSourceCheck.h"

#include "python/PythonScriptMethod.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {
// An owned reference, released at the end of its scope.
class Ref
{
public:
    explicit Ref(PyObject* object = nullptr) : m_object(object) {}
    ~Ref() { Py_XDECREF(m_object); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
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
    Ref line(PyObject_GetAttrString(node, "lineno"));
    PyErr_Clear();
    return line && PyLong_Check(line.get()) ? PyLong_AsLong(line.get()) : 0;
}

QString textAttribute(PyObject* node, const char* name)
{
    Ref value(PyObject_GetAttrString(node, name));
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
    Ref value(PyObject_GetAttrString(node, name));
    PyErr_Clear();
    if (!value)
        return -1;
    if (value.get() == Py_None)
        return 0;
    return PyList_Check(value.get()) ? PyList_GET_SIZE(value.get()) : -1;
}

bool isNone(PyObject* node, const char* name)
{
    Ref value(PyObject_GetAttrString(node, name));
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

    bool run(const QByteArray& source)
    {
        if (source.contains('\0'))
            return fail(0, QStringLiteral("the text holds a NUL byte"));
        const QByteArray name = m_fileName.toUtf8();
        PyCompilerFlags flags = _PyCompilerFlags_INIT;
        flags.cf_flags = PyCF_ONLY_AST;
        Ref module(Py_CompileStringExFlags(source.constData(), name.constData(), Py_file_input, &flags, -1));
        if (!module)
            return failWithPythonError(QStringLiteral("the text is no valid script"));
        Ref body(PyObject_GetAttrString(module.get(), "body"));
        if (!body || !PyList_Check(body.get()))
            return failWithPythonError(QStringLiteral("the text has no statements"));
        {
            Ref ast(PyImport_ImportModule("ast"));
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
        Ref level(PyObject_GetAttrString(statement, "level"));
        PyErr_Clear();
        if (!level || !PyLong_Check(level.get()) || PyLong_AsLong(level.get()) != 0)
            return false;
        Ref names(PyObject_GetAttrString(statement, "names"));
        PyErr_Clear();
        if (!names || !PyList_Check(names.get()) || PyList_GET_SIZE(names.get()) != 1)
            return false;
        PyObject* alias = PyList_GET_ITEM(names.get(), 0);
        return textAttribute(alias, "name") == QLatin1String("*") && isNone(alias, "asname");
    }

    bool checkFunction(PyObject* function, long line)
    {
        Ref arguments(PyObject_GetAttrString(function, "args"));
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
        Ref body(PyObject_GetAttrString(function, "body"));
        PyErr_Clear();
        if (!body || !PyList_Check(body.get()) || PyList_GET_SIZE(body.get()) != 1)
            return fail(line, QStringLiteral("the function must consist of one return statement"));
        PyObject* statement = PyList_GET_ITEM(body.get(), 0);
        const long returnLine = nodeLine(statement);
        if (nodeType(statement) != QLatin1String("Return"))
            return fail(returnLine, QStringLiteral("the function must consist of one return statement"));
        Ref value(PyObject_GetAttrString(statement, "value"));
        PyErr_Clear();
        if (!value || value.get() == Py_None)
            return fail(returnLine, QStringLiteral("the function returns nothing"));
        // The literal reader takes "set()" as the one call it knows; a value
        // calls nothing, so every call is refused before it.
        if (!callFree(value.get()))
            return failWithPythonError(QStringLiteral("the function returns a call"), returnLine);
        Ref literal(PyObject_CallOneArg(m_literalEval, value.get()));
        if (!literal)
            return failWithPythonError(QStringLiteral("the function returns something other than values"),
                                       returnLine);
        return true;
    }

    bool callFree(PyObject* value)
    {
        Ref nodes(PyObject_CallOneArg(m_walk, value));
        Ref iterator(nodes ? PyObject_GetIter(nodes.get()) : nullptr);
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
        QString detail;
        if (PyErr_Occurred()) {
            PyObject* type = nullptr;
            PyObject* value = nullptr;
            PyObject* traceback = nullptr;
            PyErr_Fetch(&type, &value, &traceback);
            PyErr_NormalizeException(&type, &value, &traceback);
            if (value && line == 0)
                line = nodeLine(value);
            if (value) {
                Ref text(PyObject_Str(value));
                if (text && PyUnicode_Check(text.get()))
                    detail = QString::fromUtf8(PyUnicode_AsUTF8(text.get()));
            }
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            PyErr_Clear();
        }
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

bool PresetSourceCheck::checkSource(const QByteArray& source, const QString& fileName, const QString& presetFunction,
                                    QString* error)
{
    bool passed = false;
    QString reason;
    {
        PythonLock lock;
        Checker checker(fileName, presetFunction);
        passed = checker.run(source);
        reason = checker.error;
    }
    if (!passed)
        qWarning().noquote() << "PresetSourceCheck::check: refused" << reason;
    if (error)
        *error = reason;
    return passed;
}

bool PresetSourceCheck::check(const QString& path, const QString& presetFunction, QString* error)
{
    auto refuse = [&](const QString& reason) {
        const QString text = path + QStringLiteral(":0: ") + reason;
        qWarning().noquote() << "PresetSourceCheck::check: refused" << text;
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return refuse(QStringLiteral("not a regular file"));
    if (info.size() > kMaxFileSize)
        return refuse(QStringLiteral("larger than 16 MiB"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    QByteArray source = file.read(kMaxFileSize + 1);
    if (source.size() > kMaxFileSize)
        return refuse(QStringLiteral("larger than 16 MiB"));
    if (source.startsWith("\xEF\xBB\xBF"))
        source.remove(0, 3);
    return checkSource(source, path, presetFunction, error);
}
