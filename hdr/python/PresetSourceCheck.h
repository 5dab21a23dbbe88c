// Shows that a preset file is values before anything of it runs. Preset
// files travel between users and the interpreter's secure mode is no
// sandbox, so a file is taken only when its source, compiled to a syntax
// tree and never executed, has exactly the shape the preset writer gives it:
//
//   from ZDPApp import *                 (optional, once)
//   def ScriptProperties(): return <literal>   (optional, once)
//   def <preset function>(): return <literal>  (once)
//
// with no parameters, decorators or other statements, where each literal is
// a dict, list, tuple, set, text, bytes, number, boolean or None.
//
// The loader checks the syntax tree of the bytes it read and takes the
// values its functions return from that tree as literals, running nothing
// (PythonScriptMethod::setValuesOnly); the functions here give the verdict
// and, for the loader, those values.
#pragma once

#include <QByteArray>
#include <QString>

struct _object;
typedef struct _object PyObject;

class PresetSourceCheck
{
public:
    // True when the file at `path` passes (read once, admitted and parsed as
    // ScriptSource does); otherwise false with the reason, the file and the
    // line in `error` (and the log).
    static bool check(const QString& path, const QString& presetFunction, QString* error = nullptr);
    // The same for source text already read; `fileName` names it in errors.
    static bool checkSource(const QByteArray& source, const QString& fileName, const QString& presetFunction,
                            QString* error = nullptr);
    // What a passing file's two functions return, read from its tree as
    // literals: new references the caller releases, null for a function the
    // file does not have.
    struct Values
    {
        PyObject* properties = nullptr;
        PyObject* preset = nullptr;
    };
    // The same for a syntax tree from ScriptSource::parse; needs the
    // interpreter lock and logs nothing. A passing tree's values go to
    // `values` when it is given.
    static bool checkTree(PyObject* module, const QString& fileName, const QString& presetFunction,
                          QString* error = nullptr, Values* values = nullptr);
};
