#include "python/PythonHeaders.h"

#include "python/ScriptSource.h"

#include "core/files/BoundedRead.h"

#include <utility>

namespace {
std::function<void(const QString&)>& scriptAfterReadHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// An owned interpreter reference, released at the end of its scope.
class ScriptSourceRef
{
public:
    explicit ScriptSourceRef(PyObject* object = nullptr) : m_object(object) {}
    ~ScriptSourceRef() { Py_XDECREF(m_object); }
    ScriptSourceRef(const ScriptSourceRef&) = delete;
    ScriptSourceRef& operator=(const ScriptSourceRef&) = delete;
    PyObject* get() const { return m_object; }
    PyObject* release() { return std::exchange(m_object, nullptr); }
    explicit operator bool() const { return m_object != nullptr; }

private:
    PyObject* m_object;
};

bool isScriptLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Line `index` (0 or 1) of `text`, lines ending in CR, LF or CR LF.
QByteArray scriptLine(const QByteArray& text, int index)
{
    int begin = 0;
    for (int line = 0; line < index; ++line) {
        while (begin < text.size() && !isScriptLineEnd(text[begin]))
            ++begin;
        if (begin >= text.size())
            return QByteArray();
        if (text[begin] == '\r' && begin + 1 < text.size() && text[begin + 1] == '\n')
            ++begin;
        ++begin;
    }
    int end = begin;
    while (end < text.size() && !isScriptLineEnd(text[end]))
        ++end;
    return text.mid(begin, end - begin);
}

bool isCodingNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// The name after the first "coding:" or "coding=" of a comment line.
QByteArray codingOfLine(const QByteArray& line)
{
    int at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\f'))
        ++at;
    if (at >= line.size() || line[at] != '#')
        return QByteArray();
    for (int found = line.indexOf("coding", at); found >= 0; found = line.indexOf("coding", found + 1)) {
        int name = found + 6;
        if (name >= line.size() || (line[name] != ':' && line[name] != '='))
            continue;
        ++name;
        while (name < line.size() && (line[name] == ' ' || line[name] == '\t'))
            ++name;
        int end = name;
        while (end < line.size() && isCodingNameChar(line[end]))
            ++end;
        if (end > name)
            return line.mid(name, end - name);
    }
    return QByteArray();
}

bool isUtf8Name(QByteArray name)
{
    name = name.toLower().replace('_', '-');
    return name == "utf-8" || name == "utf8";
}
} // namespace

namespace ScriptSource {
void setAfterReadHook(std::function<void(const QString&)> hook)
{
    scriptAfterReadHook() = std::move(hook);
}

void runAfterReadHook(const QString& path)
{
    if (scriptAfterReadHook())
        scriptAfterReadHook()(path);
}

bool readFile(const QString& path, QByteArray* bytes, QString* error)
{
    return bounded::readRegularFile(path, kMaxFileSize, bytes, error);
}

QByteArray declaredCoding(const QByteArray& text)
{
    for (int line = 0; line < 2; ++line) {
        const QByteArray name = codingOfLine(scriptLine(text, line));
        if (!name.isEmpty())
            return name;
    }
    return QByteArray();
}

qint64 codeBytes(const QByteArray& text)
{
    const char* c = text.constData();
    const int size = text.size();
    qint64 code = 0;
    int i = 0;
    while (i < size) {
        if (c[i] == '#') {
            while (i < size && !isScriptLineEnd(c[i]))
                ++i;
            continue;
        }
        if (c[i] != '\'' && c[i] != '"') {
            ++code;
            ++i;
            continue;
        }
        // A string literal: everything up to its closing quote is code.
        const char quote = c[i];
        const bool triple = i + 2 < size && c[i + 1] == quote && c[i + 2] == quote;
        const int start = i;
        i += triple ? 3 : 1;
        while (i < size) {
            if (c[i] == '\\') {
                i += 2;
                continue;
            }
            if (!triple && isScriptLineEnd(c[i]))
                break;
            if (c[i] == quote && (!triple || (i + 2 < size && c[i + 1] == quote && c[i + 2] == quote))) {
                i += triple ? 3 : 1;
                break;
            }
            ++i;
        }
        i = qMin(i, size);
        code += i - start;
    }
    return code;
}

bool admitText(QByteArray* text, QString* error)
{
    if (text->contains('\0')) {
        *error = QStringLiteral("the text holds a NUL byte");
        return false;
    }
    if (text->startsWith("\xEF\xBB\xBF"))
        text->remove(0, 3);
    else if (text->startsWith("\xFE\xFF") || text->startsWith("\xFF\xFE")) {
        *error = QStringLiteral("the text begins with a byte-order mark other than UTF-8's");
        return false;
    }
    if (QString::fromUtf8(*text).toUtf8() != *text) {
        *error = QStringLiteral("the text is not UTF-8");
        return false;
    }
    const QByteArray coding = declaredCoding(*text);
    if (!coding.isEmpty() && !isUtf8Name(coding)) {
        *error = QStringLiteral("the text declares the coding \"%1\"; only UTF-8 is read")
                     .arg(QString::fromUtf8(coding.left(40)));
        return false;
    }
    // Trailing white space shrinks to one line feed.
    auto blank = [](char c) { return c == 0 || (c >= 7 && c <= 13) || c == ' '; };
    int last = text->size() - 1;
    while (last >= 0 && blank(text->at(last)))
        --last;
    if (last > 0 && last < text->size() - 1) {
        (*text)[last + 1] = '\n';
        text->truncate(last + 2);
    }
    const qint64 code = codeBytes(*text);
    if (code > kMaxCodeBytes) {
        *error = QStringLiteral("the code outside comments is %1 bytes, more than the %2 a preset may hold")
                     .arg(code)
                     .arg(kMaxCodeBytes);
        return false;
    }
    return true;
}

QString takePythonError(long* line)
{
    if (!PyErr_Occurred())
        return QString();
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    QString text;
    if (value) {
        if (line) {
            ScriptSourceRef number(PyObject_GetAttrString(value, "lineno"));
            PyErr_Clear();
            if (number && PyLong_Check(number.get()))
                *line = PyLong_AsLong(number.get());
        }
        ScriptSourceRef message(PyObject_Str(value));
        if (message && PyUnicode_Check(message.get())) {
            if (const char* chars = PyUnicode_AsUTF8(message.get()))
                text = QString::fromUtf8(chars);
        }
    }
    if (text.isEmpty() && type)
        text = QString::fromUtf8(reinterpret_cast<PyTypeObject*>(type)->tp_name);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
    return text;
}

PyObject* parse(const QByteArray& text, const QString& fileName, QString* error)
{
    const QByteArray name = fileName.toUtf8();
    PyCompilerFlags flags = _PyCompilerFlags_INIT;
    // Read as UTF-8 whatever a declaration says: the text was admitted as
    // UTF-8, and no other decoder may see it.
    flags.cf_flags = PyCF_ONLY_AST | PyCF_IGNORE_COOKIE;
    ScriptSourceRef tree(Py_CompileStringExFlags(text.constData(), name.constData(), Py_file_input, &flags, -1));
    if (!tree) {
        long line = 0;
        const QString detail = takePythonError(&line);
        *error = QStringLiteral("%1:%2: the text is no valid script (%3)").arg(fileName).arg(line).arg(detail);
        return nullptr;
    }
    long count = 0;
    const bool walked = walkTree(tree.get(), [&count](PyObject*) { return ++count <= kMaxSyntaxNodes; });
    if (count > kMaxSyntaxNodes) {
        *error = QStringLiteral("%1:0: the script has more than %2 syntax nodes").arg(fileName).arg(kMaxSyntaxNodes);
        PyErr_Clear();
        return nullptr;
    }
    if (!walked) {
        *error = QStringLiteral("%1:0: the syntax tree cannot be walked (%2)").arg(fileName, takePythonError());
        return nullptr;
    }
    return tree.release();
}

namespace {

// One node and what lies below it; `nodeType` is the syntax tree's base
// type, `fields` the interned name "_fields".
bool walkSyntaxNode(PyObject* node, PyObject* nodeType, PyObject* fields,
                    const std::function<bool(PyObject* node)>& visit)
{
    if (!visit(node))
        return false;
    ScriptSourceRef names(PyObject_GetAttr(node, fields));
    if (!names || !PyTuple_Check(names.get()))
        return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names.get()); ++i) {
        ScriptSourceRef child(PyObject_GetAttr(node, PyTuple_GET_ITEM(names.get(), i)));
        if (!child) {
            // A field the node does not carry is left out, as ast.walk does.
            if (!PyErr_ExceptionMatches(PyExc_AttributeError))
                return false;
            PyErr_Clear();
            continue;
        }
        if (PyList_Check(child.get())) {
            for (Py_ssize_t k = 0; k < PyList_GET_SIZE(child.get()); ++k) {
                PyObject* item = PyList_GET_ITEM(child.get(), k);
                const int isNode = PyObject_IsInstance(item, nodeType);
                if (isNode < 0 || (isNode && !walkSyntaxNode(item, nodeType, fields, visit)))
                    return false;
            }
            continue;
        }
        const int isNode = PyObject_IsInstance(child.get(), nodeType);
        if (isNode < 0 || (isNode && !walkSyntaxNode(child.get(), nodeType, fields, visit)))
            return false;
    }
    return true;
}

} // namespace

bool walkTree(PyObject* node, const std::function<bool(PyObject* node)>& visit)
{
    ScriptSourceRef ast(PyImport_ImportModule("_ast"));
    ScriptSourceRef nodeType(ast ? PyObject_GetAttrString(ast.get(), "AST") : nullptr);
    ScriptSourceRef fields(PyUnicode_InternFromString("_fields"));
    if (!nodeType || !fields)
        return false;
    return walkSyntaxNode(node, nodeType.get(), fields.get(), visit);
}

PyObject* compileTree(PyObject* tree, const QString& fileName, QString* error)
{
    ScriptSourceRef builtins(PyImport_ImportModule("builtins"));
    ScriptSourceRef compile(builtins ? PyObject_GetAttrString(builtins.get(), "compile") : nullptr);
    const QByteArray name = fileName.toUtf8();
    // No flags and no inherited ones: the tree is compiled as it stands.
    ScriptSourceRef code(compile ? PyObject_CallFunction(compile.get(), "Ossii", tree, name.constData(), "exec", 0, 1)
                                 : nullptr);
    if (!code || !PyCode_Check(code.get())) {
        long line = 0;
        const QString detail = takePythonError(&line);
        *error = QStringLiteral("%1:%2: the script does not compile (%3)").arg(fileName).arg(line).arg(detail);
        return nullptr;
    }
    return code.release();
}
} // namespace ScriptSource
