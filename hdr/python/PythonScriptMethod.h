// The embedded interpreter: one function of one script file run in a fresh
// pair of globals. In secure mode a script sees reduced builtins (no file
// access, no reload, imports only from a fixed list). This is no sandbox:
// a preset loader sets setValuesOnly, so a file runs only when the syntax
// tree of the bytes read (once, see ScriptSource) is values alone.
//
// The interpreter starts on first use and lives until the process ends; every
// call takes the interpreter lock itself, and one method object runs at a time.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

struct _object;
typedef struct _object PyObject;
struct PyMethodDef;

class PythonParameterRepository;

class PythonExtensionModule
{
public:
    // Starts the interpreter if needed and (re)creates the module "ZDPApp"
    // with a new application object. `libraryFolder` is kept for callers
    // that name one; the interpreter uses the system's standard library.
    static bool initialize(const char* libraryFolder);
    // Removes the application object from the module.
    static bool terminate();
    // The interpreter is running and its module types are ready.
    static bool ensureInterpreter();
    // Logs the pending Python error, if any, with `where` and clears it.
    static void logError(const char* where, const QString& file);
};

// Holds the interpreter lock for its scope (starting the interpreter first).
class PythonLock
{
public:
    PythonLock();
    ~PythonLock();
    PythonLock(const PythonLock&) = delete;
    PythonLock& operator=(const PythonLock&) = delete;

private:
    int m_state;
};

class PythonScriptMethod
{
public:
    PythonScriptMethod(const wchar_t* scriptPath, const wchar_t* methodName, bool secureMode, bool noneIsFailure);
    virtual ~PythonScriptMethod();

    virtual bool execute();
    virtual bool getResult(PyObject** out);
    virtual bool prepareGlobals();
    virtual bool loadScript();
    virtual bool runMethod();
    virtual bool releaseGlobals();
    virtual bool preProcessToRunMethod();
    virtual bool postProcessRunMethod();

    void setVersionCheck(bool on, float hostVersion, const wchar_t* propertiesFunction, const wchar_t* versionKey);
    void setPrintErrors(bool on) { m_bPrintErrors = on; }
    // Takes the file only when its syntax tree passes PresetSourceCheck with
    // `presetFunction`, and then runs nothing of it: the values its functions
    // return are read from that tree as literals.
    void setValuesOnly(const QString& presetFunction) { m_valuesOnlyFunction = presetFunction; }
    // Why the last load refused the file ("path:line: reason"), or empty.
    QString loadError() const { return m_loadError; }
    float scriptVersion() const { return m_fScriptVersion; }

    // The modules pre-imported for the running secure script.
    static QStringList modulesImported() { return m_sModulesImported; }

    static PyObject* restricted_import(PyObject* self, PyObject* args);
    static PyObject* restricted_open(PyObject* self, PyObject* args);
    static PyObject* restricted_reload(PyObject* self, PyObject* args, PyObject* keywords);
    static PyMethodDef restricted_methods[];

protected:
    PyObject* m_pPyResult = nullptr;
    PyObject* m_pPyDictGlobal = nullptr;
    PyObject* m_pPyDictSecureGlobal = nullptr;
    PyObject* m_pPyMethod = nullptr;
    // A values-only file's preset value, read from its checked tree.
    PyObject* m_pPyLiteralResult = nullptr;
    long long m_lCallbackKey = -1;
    float m_fScriptVersion = 0.0f;
    std::wstring m_strScriptPath;
    std::wstring m_strMethodName;
    bool m_bSecureMode;
    bool m_bPrintErrors = true;
    bool m_bNoneIsFailure;
    PyObject* m_pPyImportFunc = nullptr;
    bool m_bVersionCheck = false;
    float m_fHostVersion = 1000.0f;
    std::wstring m_strPropertiesFunction = L"ScriptProperties";
    std::wstring m_strVersionKey = L"Host Version";

    static PyObject* m_pPyImportDict;
    static QStringList m_sModulesImported;

    QString scriptPath() const { return QString::fromStdWString(m_strScriptPath); }

private:
    bool readScriptVersion(PyObject* globals);
    // The version from what the properties function returned (none: 0).
    bool readScriptVersionFrom(PyObject* properties);

    QString m_valuesOnlyFunction;
    QString m_loadError;
};

// Runs a preset function and pours the dictionary it returns into `param`.
class PythonPresetMethod : public PythonScriptMethod
{
public:
    PythonPresetMethod(const wchar_t* scriptPath, const wchar_t* methodName, PythonParameterRepository* param);

    bool runMethod() override;

private:
    PythonParameterRepository* m_pParam;
};

// The leading decimal number of `text` as the C library's atof reads it in
// the "C" locale, 0 when there is none; independent of the process locale.
double leadingDecimal(const std::string& text);
