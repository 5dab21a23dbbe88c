#include "PythonTestSupport.h"

#include "core/state/Globals.h"

#include <QFile>

namespace PythonTest {
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PyObject* evaluate(const char* expression)
{
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* value = PyRun_String(expression, Py_eval_input, globals, globals);
    Py_DECREF(globals);
    if (!value)
        PyErr_Print();
    return value;
}

Folder::Folder()
{
    // The user's preset folder lies under the documents folder of $HOME:
    // each test process gets a home of its own.
    qputenv("HOME", dir.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
}

const char* const kDefaultCropPreset = "from ZDPApp import *\n"
                                       "\n"
                                       "def ScriptProperties():\n"
                                       "    return {\n"
                                       "        'Author': u'',\n"
                                       "        'Copyright': u'',\n"
                                       "        'Description': u'',\n"
                                       "        'Host': u'Zandrel HDR',\n"
                                       "        'Host Version': u'17.00'\n"
                                       "        }\n"
                                       "\n"
                                       "def Preset_Crop():\n"
                                       "    return {\n"
                                       "        'CropRect': u'((0,0), 0, 0)', \n"
                                       "        'Mode': u'App.Constants.CropMode.CustomAR', \n"
                                       "        'Units': u'App.Constants.CropUnits.Inches', \n"
                                       "        'SelectedArea': False, \n"
                                       "        'PrintWidth': -1, \n"
                                       "        'PrintHeight': -1, \n"
                                       "        'CropAsNewImage': False, \n"
                                       "        'RotationAngle': 0, \n"
                                       "        'AutoFit': False\n"
                                       "        }\n"
                                       "\n";
} // namespace PythonTest
