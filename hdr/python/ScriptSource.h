// The text of a script file as the interpreter is given it.
//
// A file is read once, through one open, and those bytes are checked,
// compiled once and run as that one code object: nothing opens the path
// again, so a file renamed over the script after the read changes nothing.
//
// The text is UTF-8 and nothing else. The interpreter's own decoders (a
// coding declaration such as utf-7, a UTF-16 or UTF-32 byte-order mark) run
// after its line-end translation, so a text could read one way to a check
// and another way to the compiler; such files are refused, and the compiler
// is told to ignore any declaration and read UTF-8.
//
// A script costs what its code holds, not what its author wants: the code
// outside comments and its syntax tree are bounded before anything of it is
// compiled to run.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct _object;
typedef struct _object PyObject;

namespace ScriptSource {
// The largest file that is read at all.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
// The largest amount of code outside comments; the presets the program
// writes hold a few KB.
constexpr qint64 kMaxCodeBytes = 64 * 1024;
// The most syntax nodes a script may have; a written preset has a few hundred.
constexpr long kMaxSyntaxNodes = 10000;

// Reads the regular file at `path` through one open; false with the reason
// in `error` when it cannot be read or is larger than kMaxFileSize.
bool readFile(const QString& path, QByteArray* bytes, QString* error);

// Makes `text` the text that is parsed, or refuses it with the reason in
// `error`: a NUL byte, a byte-order mark other than UTF-8's, a coding
// declaration other than UTF-8, bytes that are not UTF-8, or more than
// kMaxCodeBytes outside comments. A UTF-8 byte-order mark is dropped and
// trailing white space shrinks to one line feed.
bool admitText(QByteArray* text, QString* error);

// The encoding named by a coding declaration in the first two lines (lines
// end in CR, LF or CR LF, as the interpreter reads them); empty when none.
QByteArray declaredCoding(const QByteArray& text);

// The number of bytes of `text` outside comments.
qint64 codeBytes(const QByteArray& text);

// The syntax tree of an admitted text (a new reference), parsed as UTF-8
// whatever the text declares; null with the reason and line in `error`, also
// when the tree has more than kMaxSyntaxNodes nodes. Needs the interpreter
// lock.
PyObject* parse(const QByteArray& text, const QString& fileName, QString* error);

// Calls `visit` with every node of the syntax tree at and below `node`, each
// once (depth first, where ast.walk goes breadth first: the set is the
// same), reading children through each node type's `_fields` as ast.walk
// does; false as soon as `visit` returns false or a field cannot be read.
// Needs the interpreter lock.
bool walkTree(PyObject* node, const std::function<bool(PyObject* node)>& visit);

// The code object compiled from a tree that `parse` gave (a new reference);
// null with the reason in `error`. Needs the interpreter lock.
PyObject* compileTree(PyObject* tree, const QString& fileName, QString* error);

// The pending interpreter error as text ("" when none), cleared; its line,
// when it has one, in `line`. Needs the interpreter lock.
QString takePythonError(long* line = nullptr);

// Called with the path right after a script file has been read and closed,
// before its bytes are checked; tests replace the file there.
void setAfterReadHook(std::function<void(const QString& path)> hook);
void runAfterReadHook(const QString& path);
} // namespace ScriptSource
