// The interpreter engine and the script module, driven directly (without
// the preset source check that the preset loader adds).
#include "PythonTestSupport.h"

#include "python/PythonAppExtType.h"
#include "python/PythonParameterValue.h"
#include "python/PythonScriptMethod.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
struct ScriptRun
{
    bool ok = false;
    QString result; // str() of the method's result
    QStringList imported;
    float version = 0;
};

// Runs `function` of the script `source` in secure mode, between the module
// set-up and tear-down as the preset loader does.
ScriptRun runScript(const QString& path, const QByteArray& source, const wchar_t* function = L"f")
{
    ScriptRun run;
    if (!PythonTest::writeFile(path, source))
        return run;
    PythonExtensionModule::initialize("");
    {
        const std::wstring script = path.toStdWString();
        PythonScriptMethod method(script.c_str(), function, true, false);
        run.ok = method.execute();
        run.imported = PythonScriptMethod::modulesImported();
        run.version = method.scriptVersion();
        PythonLock lock;
        PyObject* result = nullptr;
        method.getResult(&result);
        if (PyObject* text = result ? PyObject_Str(result) : nullptr) {
            run.result = QString::fromUtf8(PyUnicode_AsUTF8(text));
            Py_DECREF(text);
        }
        PyErr_Clear();
    }
    PythonExtensionModule::terminate();
    return run;
}
} // namespace

TEST(ScriptEngine, SecureModeLoadsOnlyWhatItAllows)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("s.py"));
    const QString canary = folder.path(QStringLiteral("canary"));
    struct Case
    {
        QByteArray source;
        bool ok;
    };
    const Case cases[] = {
        {"import os\ndef f(env): return 1\n", false},
        {"import string, random, time\ndef f(env): return random.random() < 2\n", true},
        {"from os import path\ndef f(env): return 1\n", false},
        {"import math as m\ndef f(env): return m.floor(2.5)\n", true},
        {"def f(env): return open('" + canary.toUtf8() + "', 'w')\n", false},
        {"def f(env): return __import__('subprocess')\n", false},
        {"def g(env): return 1\n", false},
        {"f = 3\n", false},
        {"def f(env): raise ValueError('x')\n", false},
        {"def f(env): raise SystemExit\n", false},
        {"def f(:\n", false},
        {"", false},
        {"x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runScript(path, c.source).ok, c.ok) << c.source.constData();
    EXPECT_FALSE(QFileInfo::exists(canary));
}

TEST(ScriptEngine, ScriptModuleCallsAndErrors)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("m.py"));
    struct Case
    {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"App.Do(env, 'Cmd')", "None"},
        {"App.Do(env, 'Cmd', {'a': 1})", "None"},
        {"App.Do(env, 'Cmd', ({}, 2))", "None"},
        {"App.Do({}, 'Cmd')", "TypeError: Invalid callback key given."},
        {"App.Do({'__callbackkey__': 'k'}, 'Cmd')", "TypeError: Invalid callback key given."},
        {"App.Do([], 'Cmd')", "TypeError: Environment dictionary not given"},
        {"App.Do(env, 'Cmd', 5)",
         "TypeError: command parameters must be specified as a dictionary or a (dictionary, integer) tuple"},
        {"App.Do(env, 'Cmd', ([], 2))",
         "TypeError: command parameters must be specified as a dictionary or a (dictionary, integer) tuple"},
        {"App.Constants.All()", "[]"},
        {"App.Constants.BrushShape", "AttributeError: BrushShape"},
        {"App.Constants is App.Constants", "True"},
        {"App.Missing", "AttributeError: Missing"},
        {"App.__methods__", "['Do']"},
        {"type(App).__name__ + ' ' + type(App.Constants).__name__", "'KDMApp KDMConstantPool'"},
        {"env['__callbackkey__']", "-1"},
        {"__import__('os')", "ImportError: execution mode fails"},
        {"reload(App)", "ImportError: execution mode fails"},
        {"file('x')", "ImportError: execution mode fails"},
    };
    for (const Case& c : cases) {
        const QByteArray source = QByteArray("from ZDPApp import *\n"
                                             "def f(env):\n"
                                             "    try:\n"
                                             "        return repr(")
            + c.expression
            + ")\n"
              "    except Exception as e:\n"
              "        return type(e).__name__ + ': ' + str(e)\n";
        const ScriptRun run = runScript(path, source);
        EXPECT_TRUE(run.ok) << c.expression;
        EXPECT_EQ(run.result, QString::fromUtf8(c.result)) << c.expression;
    }
    // A missing command name is the argument parser's error.
    const ScriptRun missing = runScript(path, "from ZDPApp import *\n"
                                        "def f(env):\n"
                                        "    try:\n"
                                        "        App.Do(env)\n"
                                        "    except TypeError as e:\n"
                                        "        return 'parser'\n");
    EXPECT_EQ(missing.result, QStringLiteral("parser"));
}

TEST(ScriptEngine, ModulesArePreImportedOncePerRun)
{
    PythonTest::Folder folder;
    const ScriptRun run = runScript(folder.path(QStringLiteral("i.py")),
                              "import cmath\nimport math\nimport cmath\nimport marshal\ndef f(env): return 1\n");
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.imported, (QStringList{"cmath", "math", "marshal"}));
}

TEST(ScriptEngine, FileFormsAndVersions)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("v.py"));
    const QByteArray properties = "def ScriptProperties(): return {'Host Version': u' 17.00 '}\n";
    struct Case
    {
        QByteArray source;
        bool ok;
        float version;
    };
    const Case cases[] = {
        {properties + "def f(env): return 1\n", true, 17.0f},
        {"def f(env): return 1\n", true, 0.0f},
        {"\xEF\xBB\xBF" + properties + "def f(env): return 1\n", true, 17.0f},
        {properties + "def f(env): return 1\r\n  \t\n\n", true, 17.0f},
        {"#" + QByteArray(1025024, 'c') + "\ndef f(env): return 1\n", true, 0.0f},
        {"def ScriptProperties(): return {'Host Version': 5}\ndef f(env): return 1\n", false, 0.0f},
        {"def ScriptProperties(): return {'Host Version': 'v2'}\ndef f(env): return 1\n", true, 0.0f},
        {"def ScriptProperties(): raise KeyError\ndef f(env): return 1\n", false, 0.0f},
        {"def ScriptProperties(): return [1]\ndef f(env): return 1\n", true, 0.0f},
    };
    for (const Case& c : cases) {
        const ScriptRun run = runScript(path, c.source);
        EXPECT_EQ(run.ok, c.ok) << c.source.left(80).constData();
        EXPECT_FLOAT_EQ(run.version, c.version) << c.source.left(80).constData();
    }
}

TEST(ScriptEngine, PresetMethodTakesTheDictionary)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("p.py"));
    struct Case
    {
        QByteArray body;
        bool ok;
        const wchar_t* size;
    };
    const Case cases[] = {
        {"return {'Size': 40}", true, L"40"},
        {"raise SystemExit", true, L"7"},
        {"return [1]", false, L"7"},
        {"return None", false, L"7"},
        {"raise ValueError", false, L"7"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PythonTest::writeFile(path, "def Preset_X():\n    " + c.body + "\n"));
        PythonParameterRepository root;
        PythonParameterValue size(PythonParameterValue::TypeLiteral, L"Size", L"7");
        root.addChild(1, &size);
        PythonExtensionModule::initialize("");
        const std::wstring script = path.toStdWString();
        bool ok = false;
        {
            PythonPresetMethod method(script.c_str(), L"Preset_X", &root);
            ok = method.execute();
        }
        PythonExtensionModule::terminate();
        EXPECT_EQ(ok, c.ok) << c.body.constData();
        EXPECT_EQ(size.value(), std::wstring(c.size)) << c.body.constData();
    }
}
