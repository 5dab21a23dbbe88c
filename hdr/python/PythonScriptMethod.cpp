#include "python/PythonHeaders.h"

#include "python/PythonScriptMethod.h"

#include "python/PythonAppExtType.h"
#include "python/PythonParameterValue.h"
#include "python/PresetSourceCheck.h"
#include "python/ScriptSource.h"

#include <QDebug>

#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>

namespace {
// An owned interpreter reference, released at the end of its scope.
class ScriptMethodRef
{
public:
    explicit ScriptMethodRef(PyObject* object) : m_object(object) {}
    ~ScriptMethodRef() { Py_XDECREF(m_object); }
    ScriptMethodRef(const ScriptMethodRef&) = delete;
    ScriptMethodRef& operator=(const ScriptMethodRef&) = delete;
    PyObject* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    PyObject* m_object;
};

// The method object whose globals are prepared: the replacement import finds
// the real import through it, and a capsule left in a cached module's
// builtins after its method object is gone no longer points anywhere.
PythonScriptMethod* s_activeMethod = nullptr;

const char* const kAllowedModules[] = {
    "audioop", "array", "binascii", "cmath", "errno", "imageop", "marshal", "math", "md5", "operator", "parser",
    "regex", "rotor", "select", "sha", "_sre", "strop", "struct", "string", "random", "time", "ZDPApp",
};

constexpr const char* kRootCapsule = "__KDMRoot__";

PyObject* executionModeFails()
{
    PyErr_SetString(PyExc_ImportError, "execution mode fails");
    return nullptr;
}

std::string utf8(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}
} // namespace

PyObject* PythonScriptMethod::m_pPyImportDict = nullptr;
QStringList PythonScriptMethod::m_sModulesImported;

PyMethodDef PythonScriptMethod::restricted_methods[] = {
    {"__import__", PythonScriptMethod::restricted_import, METH_VARARGS, nullptr},
    {"open", PythonScriptMethod::restricted_open, METH_VARARGS, nullptr},
    {"reload", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PythonScriptMethod::restricted_reload)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"file", PythonScriptMethod::restricted_open, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

double leadingDecimal(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    if (std::from_chars(begin, end, value).ec != std::errc())
        return 0.0;
    return value;
}

// Interpreter

bool PythonExtensionModule::ensureInterpreter()
{
    static std::once_flag started;
    static bool ready = false;
    std::call_once(started, [] {
        if (Py_IsInitialized()) {
            PyGILState_STATE state = PyGILState_Ensure();
            ready = readyScriptModuleTypes();
            PyGILState_Release(state);
            return;
        }
        PyPreConfig preconfig;
        PyPreConfig_InitIsolatedConfig(&preconfig);
        preconfig.configure_locale = 0;
        if (PyStatus_Exception(Py_PreInitialize(&preconfig))) {
            qWarning("PythonExtensionModule::initialize: the interpreter could not be prepared");
            return;
        }
        PyConfig config;
        PyConfig_InitIsolatedConfig(&config);
        config.site_import = 0;
        config.install_signal_handlers = 0;
        config.write_bytecode = 0;
        config.parse_argv = 0;
        PyStatus status = PyConfig_SetString(&config, &config.program_name, L"ZDPAPP");
        if (!PyStatus_Exception(status))
            status = Py_InitializeFromConfig(&config);
        PyConfig_Clear(&config);
        if (PyStatus_Exception(status)) {
            qWarning("PythonExtensionModule::initialize: the interpreter did not start: %s",
                     status.err_msg ? status.err_msg : "unknown error");
            return;
        }
        ready = readyScriptModuleTypes();
        // Started here, never finalised; callers take the lock per call.
        PyEval_SaveThread();
    });
    return ready;
}

void PythonExtensionModule::logError(const char* where, const QString& file)
{
    if (!PyErr_Occurred())
        return;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    QString text = type ? QString::fromUtf8(reinterpret_cast<PyTypeObject*>(type)->tp_name) : QStringLiteral("error");
    if (value) {
        if (PyObject* message = PyObject_Str(value)) {
            if (const char* chars = PyUnicode_AsUTF8(message))
                text += QStringLiteral(": ") + QString::fromUtf8(chars);
            Py_DECREF(message);
        }
    }
    if (traceback) {
        if (PyObject* line = PyObject_GetAttrString(traceback, "tb_lineno")) {
            text += QStringLiteral(" (line %1)").arg(PyLong_AsLong(line));
            Py_DECREF(line);
        }
    }
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    qWarning().noquote() << where << file << text;
}

PythonLock::PythonLock()
{
    PythonExtensionModule::ensureInterpreter();
    m_state = static_cast<int>(PyGILState_Ensure());
}

PythonLock::~PythonLock()
{
    PyGILState_Release(static_cast<PyGILState_STATE>(m_state));
}

bool PythonExtensionModule::initialize(const char*)
{
    if (!ensureInterpreter())
        return false;
    PythonLock lock;
    PyObject* module = PyImport_AddModule("ZDPApp");
    PyObject* dictionary = module ? PyModule_GetDict(module) : nullptr;
    if (!dictionary) {
        logError("PythonExtensionModule::initialize", QString());
        return false;
    }
    PythonAppExtType* app = new PythonAppExtType;
    const bool stored = PyDict_SetItemString(dictionary, "App", app) == 0;
    Py_DECREF(static_cast<PyObject*>(app));
    if (!stored)
        logError("PythonExtensionModule::initialize", QString());
    return stored;
}

bool PythonExtensionModule::terminate()
{
    if (!ensureInterpreter())
        return false;
    PythonLock lock;
    PyObject* module = PyImport_AddModule("ZDPApp");
    Q_ASSERT(module);
    if (!module)
        return false;
    if (PyDict_DelItemString(PyModule_GetDict(module), "App") < 0)
        PyErr_Clear();
    return true;
}

// Script method

PythonScriptMethod::PythonScriptMethod(const wchar_t* scriptPath, const wchar_t* methodName, bool secureMode,
                                       bool noneIsFailure)
    : m_strScriptPath(scriptPath ? scriptPath : L"")
    , m_strMethodName(methodName ? methodName : L"")
    , m_bSecureMode(secureMode)
    , m_bNoneIsFailure(noneIsFailure)
{
    Q_ASSERT(!m_strScriptPath.empty() && !m_strMethodName.empty());
    m_sModulesImported.clear();
    m_pPyImportDict = nullptr;
}

PythonScriptMethod::~PythonScriptMethod()
{
    if (m_pPyImportFunc || m_pPyDictGlobal || m_pPyDictSecureGlobal || m_pPyResult || m_pPyLiteralResult) {
        PythonLock lock;
        Py_CLEAR(m_pPyImportFunc);
        releaseGlobals();
        Py_CLEAR(m_pPyResult);
        Py_CLEAR(m_pPyLiteralResult);
    }
    if (s_activeMethod == this)
        s_activeMethod = nullptr;
    m_pPyImportDict = nullptr;
    m_sModulesImported.clear();
}

bool PythonScriptMethod::execute()
{
    PythonLock lock;
    bool result = false;
    try {
        // A values-only file is never run, so it needs no namespace.
        if (m_valuesOnlyFunction.isEmpty())
            prepareGlobals();
        if (loadScript())
            result = runMethod();
    } catch (const std::exception&) {
        result = false;
    }
    releaseGlobals();
    return result;
}

bool PythonScriptMethod::preProcessToRunMethod()
{
    PythonLock lock;
    try {
        prepareGlobals();
        return loadScript();
    } catch (const std::exception&) {
        releaseGlobals();
        return false;
    }
}

bool PythonScriptMethod::postProcessRunMethod()
{
    PythonLock lock;
    releaseGlobals();
    return true;
}

bool PythonScriptMethod::getResult(PyObject** out)
{
    Q_ASSERT(out);
    if (out)
        *out = m_pPyResult;
    return true;
}

void PythonScriptMethod::setVersionCheck(bool on, float hostVersion, const wchar_t* propertiesFunction,
                                         const wchar_t* versionKey)
{
    m_bVersionCheck = on;
    m_fHostVersion = hostVersion;
    m_strPropertiesFunction = propertiesFunction ? propertiesFunction : L"";
    m_strVersionKey = versionKey ? versionKey : L"";
}

bool PythonScriptMethod::prepareGlobals()
{
    Q_ASSERT(!m_pPyDictGlobal && !m_pPyDictSecureGlobal);
    PyObject* builtins = PyEval_GetBuiltins();
    m_pPyDictGlobal = PyDict_New();
    m_pPyDictSecureGlobal = PyDict_New();
    PyObject* restricted = PyDict_New();
    if (!builtins || !m_pPyDictGlobal || !m_pPyDictSecureGlobal || !restricted) {
        Py_XDECREF(restricted);
        PythonExtensionModule::logError("PythonScriptMethod::prepareGlobals", scriptPath());
        return false;
    }
    PyDict_SetItemString(m_pPyDictGlobal, "__builtins__", builtins);

    PyObject* keys = PyDict_Keys(builtins);
    for (Py_ssize_t i = 0; keys && i < PyList_GET_SIZE(keys); ++i) {
        PyObject* key = PyList_GET_ITEM(keys, i);
        const char* name = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
        if (name) {
            const QString lower = QString::fromUtf8(name).toLower();
            if (lower == QLatin1String("__import__") || lower == QLatin1String("open")
                || lower == QLatin1String("reload") || lower == QLatin1String("file"))
                continue;
        }
        PyErr_Clear();
        PyDict_SetItem(restricted, key, PyDict_GetItem(builtins, key));
    }
    Py_XDECREF(keys);
    for (PyMethodDef* method = restricted_methods; method->ml_name; ++method) {
        PyObject* function = PyCFunction_NewEx(method, nullptr, nullptr);
        if (function) {
            PyDict_SetItemString(restricted, method->ml_name, function);
            Py_DECREF(function);
        }
    }

    Py_CLEAR(m_pPyImportFunc);
    m_pPyImportFunc = PyDict_GetItemString(builtins, "__import__");
    Py_XINCREF(m_pPyImportFunc);

    if (!PyDict_GetItemString(builtins, kRootCapsule)) {
        PyObject* root = PyCapsule_New(this, kRootCapsule, nullptr);
        if (root) {
            PyDict_SetItemString(restricted, kRootCapsule, root);
            Py_DECREF(root);
        }
    }
    s_activeMethod = this;
    PyDict_SetItemString(m_pPyDictSecureGlobal, "__builtins__", restricted);
    Py_DECREF(restricted);
    PyErr_Clear();
    return true;
}

bool PythonScriptMethod::loadScript()
{
    Q_ASSERT(!m_strScriptPath.empty() && !m_strMethodName.empty() && m_pPyDictGlobal);
    Q_ASSERT(!m_pPyResult && !m_pPyMethod);
    m_loadError.clear();
    if (m_valuesOnlyFunction.isEmpty() && (!m_pPyDictGlobal || !m_pPyDictSecureGlobal))
        return false;
    const QString path = scriptPath();
    auto refuse = [&](const QString& reason) {
        m_loadError = reason;
        qWarning().noquote() << "PythonScriptMethod::loadScript: refused" << reason;
        return false;
    };
    // One read: what is checked, compiled and run are these bytes, whatever
    // happens to the path afterwards.
    QByteArray text;
    QString reason;
    const bool read = ScriptSource::readFile(path, &text, &reason);
    ScriptSource::runAfterReadHook(path);
    if (!read || !ScriptSource::admitText(&text, &reason))
        return refuse(path + QStringLiteral(":0: ") + reason);
    ScriptMethodRef tree(ScriptSource::parse(text, path, &reason));
    if (!tree)
        return refuse(reason);
    if (!m_valuesOnlyFunction.isEmpty()) {
        // The check has shown that the file's functions only return
        // literals, and has read them: those values are the file's whole
        // effect, so nothing of it runs at all.
        PresetSourceCheck::Values values;
        if (!PresetSourceCheck::checkTree(tree.get(), path, m_valuesOnlyFunction, &reason, &values))
            return refuse(reason);
        ScriptMethodRef properties(values.properties);
        Py_CLEAR(m_pPyLiteralResult);
        m_pPyLiteralResult = values.preset;
        // Only ScriptProperties can be in such a file.
        if (!readScriptVersionFrom(m_strPropertiesFunction == L"ScriptProperties" ? properties.get() : nullptr))
            return false;
        if (m_bVersionCheck && !(m_fHostVersion >= m_fScriptVersion))
            return false;
        return m_pPyLiteralResult != nullptr;
    }
    ScriptMethodRef code(ScriptSource::compileTree(tree.get(), path, &reason));
    if (!code)
        return refuse(reason);

    PyObject* globals = m_pPyDictGlobal;
    if (m_bSecureMode) {
        m_pPyImportDict = m_pPyDictGlobal;
        globals = m_pPyDictSecureGlobal;
    }
    PyObject* ran = PyEval_EvalCode(code.get(), globals, globals);
    if (PyErr_Occurred()) {
        Py_XDECREF(ran);
        PythonExtensionModule::logError("PythonScriptMethod::loadScript", path);
        return false;
    }
    if (!ran)
        return false;
    Py_DECREF(ran);

    m_pPyMethod = PyDict_GetItemString(globals, utf8(m_strMethodName).c_str());
    if (!readScriptVersion(globals))
        return false;
    if (m_bVersionCheck && !(m_fHostVersion >= m_fScriptVersion))
        return false;
    return m_pPyMethod && PyCallable_Check(m_pPyMethod);
}

bool PythonScriptMethod::readScriptVersion(PyObject* globals)
{
    m_fScriptVersion = 0.0f;
    PyObject* properties = PyDict_GetItemString(globals, utf8(m_strPropertiesFunction).c_str());
    if (!properties)
        return true;
    PyObject* result = PyObject_CallNoArgs(properties);
    if (!result) {
        PythonExtensionModule::logError("PythonScriptMethod::loadScript", scriptPath());
        return false;
    }
    const bool passed = readScriptVersionFrom(result);
    Py_DECREF(result);
    return passed;
}

bool PythonScriptMethod::readScriptVersionFrom(PyObject* result)
{
    m_fScriptVersion = 0.0f;
    if (!result)
        return true;
    bool passed = true;
    PyObject* entry = PyDict_Check(result) ? PyDict_GetItemString(result, utf8(m_strVersionKey).c_str()) : nullptr;
    if (entry) {
        std::string text;
        if (PyUnicode_Check(entry) && PyUnicode_AsUTF8(entry)) {
            text = PyUnicode_AsUTF8(entry);
        } else if (PyBytes_Check(entry)) {
            text.assign(PyBytes_AS_STRING(entry), static_cast<size_t>(PyBytes_GET_SIZE(entry)));
        } else {
            passed = false;
        }
        if (passed)
            m_fScriptVersion = static_cast<float>(leadingDecimal(text));
    }
    PyErr_Clear();
    return passed;
}

bool PythonScriptMethod::runMethod()
{
    PythonLock lock;
    if (!m_pPyMethod || !m_pPyDictSecureGlobal)
        return false;
    PyObject* key = PyLong_FromLongLong(m_lCallbackKey);
    PyObject* version = PyFloat_FromDouble(m_fScriptVersion);
    if (key)
        PyDict_SetItemString(m_pPyDictSecureGlobal, "__callbackkey__", key);
    if (version)
        PyDict_SetItemString(m_pPyDictSecureGlobal, "__scriptversion__", version);
    Py_XDECREF(key);
    Py_XDECREF(version);
    Py_CLEAR(m_pPyResult);
    m_pPyResult = PyObject_CallOneArg(m_pPyMethod, m_pPyDictSecureGlobal);
    if (!PyErr_Occurred()) {
        if (m_pPyResult == Py_None && m_bNoneIsFailure)
            return false;
        return m_pPyResult != nullptr;
    }
    if (PyErr_ExceptionMatches(PyExc_SystemExit))
        PyErr_Clear();
    else if (m_bPrintErrors)
        PythonExtensionModule::logError("PythonScriptMethod::runMethod", scriptPath());
    PyErr_Clear();
    return false;
}

bool PythonScriptMethod::releaseGlobals()
{
    for (PyObject** dictionary : {&m_pPyDictGlobal, &m_pPyDictSecureGlobal}) {
        if (*dictionary) {
            PyDict_Clear(*dictionary);
            Py_CLEAR(*dictionary);
        }
    }
    m_pPyImportDict = nullptr;
    if (s_activeMethod == this)
        s_activeMethod = nullptr;
    return true;
}

PyObject* PythonScriptMethod::restricted_import(PyObject*, PyObject* args)
{
    // The interpreter passes level as a fifth argument.
    const char* name = nullptr;
    PyObject* globals = nullptr;
    PyObject* locals = nullptr;
    PyObject* fromList = nullptr;
    PyObject* level = nullptr;
    if (!PyArg_ParseTuple(args, "s|OOOO", &name, &globals, &locals, &fromList, &level))
        return nullptr;
    bool allowed = false;
    for (const char* module : kAllowedModules)
        allowed = allowed || std::strcmp(name, module) == 0;
    if (!allowed)
        return executionModeFails();
    PyObject* builtins = PyEval_GetBuiltins();
    PyObject* root = builtins ? PyDict_GetItemString(builtins, kRootCapsule) : nullptr;
    if (!root || !PyCapsule_IsValid(root, kRootCapsule))
        return executionModeFails();
    auto* method = static_cast<PythonScriptMethod*>(PyCapsule_GetPointer(root, kRootCapsule));
    if (!method || method != s_activeMethod || !method->m_pPyImportFunc)
        return executionModeFails();

    const QString moduleName = QString::fromUtf8(name);
    if (moduleName != QLatin1String("ZDPApp") && m_pPyImportDict && !m_sModulesImported.contains(moduleName)) {
        m_sModulesImported.append(moduleName);
        // First run by code with the full builtins, so the module's own
        // imports are not held to the list.
        const std::string statement = std::string("import ") + name;
        PyObject* ran = PyRun_StringFlags(statement.c_str(), Py_file_input, m_pPyImportDict, m_pPyImportDict, nullptr);
        if (!ran)
            return nullptr;
        Py_DECREF(ran);
    }
    return PyObject_CallObject(method->m_pPyImportFunc, args);
}

PyObject* PythonScriptMethod::restricted_open(PyObject*, PyObject*)
{
    return executionModeFails();
}

PyObject* PythonScriptMethod::restricted_reload(PyObject*, PyObject*, PyObject*)
{
    return executionModeFails();
}

// Preset method

PythonPresetMethod::PythonPresetMethod(const wchar_t* scriptPath, const wchar_t* methodName,
                                       PythonParameterRepository* param)
    : PythonScriptMethod(scriptPath, methodName, true, false)
    , m_pParam(param)
{
    Q_ASSERT(m_pParam);
}

bool PythonPresetMethod::runMethod()
{
    PythonLock lock;
    try {
        if ((!m_pPyMethod && !m_pPyLiteralResult) || !m_pParam)
            return false;
        Py_CLEAR(m_pPyResult);
        if (m_pPyLiteralResult) {
            m_pPyResult = m_pPyLiteralResult;
            Py_INCREF(m_pPyResult);
        } else {
            m_pPyResult = PyObject_CallNoArgs(m_pPyMethod);
        }
        if (PyErr_Occurred()) {
            const bool exited = PyErr_ExceptionMatches(PyExc_SystemExit);
            PyErr_Clear();
            return exited;
        }
        if (!m_pPyResult || !PyDict_Check(m_pPyResult))
            return false;
        m_pParam->setPythonObject(m_pPyResult);
        return true;
    } catch (const std::exception&) {
        PythonExtensionModule::logError("PythonPresetMethod::runMethod", scriptPath());
        return false;
    }
}
