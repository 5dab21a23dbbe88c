// The tree of named parameters a tool preset passes through: built from a
// tool's option values, written as a dictionary literal, and filled back by
// name from the dictionary a preset script returns. Values are kept as the
// text that stands in the file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct _object;
typedef struct _object PyObject;

class VScriptStream;

class PythonParameterValue
{
public:
    enum ValueType : int32_t {
        TypeDictionary = 0,
        TypeLiteral = 1,
        TypeString = 2,
        TypeConstant = 3,
    };

    PythonParameterValue(ValueType type, std::wstring name, std::wstring value);
    virtual ~PythonParameterValue() = default;

    // Takes a script value for this node; values of another kind are passed
    // over and the node keeps its text. Needs the interpreter lock.
    virtual void setPythonObject(PyObject* object);
    virtual bool scriptWithName(VScriptStream* stream, bool& first, std::wstring separator) const;
    virtual bool generateNameValue(VScriptStream* stream, bool quoted) const;
    virtual bool generateScriptValue(VScriptStream* stream) const;

    ValueType type() const { return m_type; }
    const std::wstring& name() const { return m_name; }
    const std::wstring& value() const { return m_value; }
    void setValue(const std::wstring& value) { m_value = value; }

protected:
    ValueType m_type;
    std::wstring m_name;
    std::wstring m_value;
};

// A dictionary node. It does not own its children: the preset class that
// built a tree deletes every node of it.
class PythonParameterRepository : public PythonParameterValue
{
public:
    PythonParameterRepository();
    explicit PythonParameterRepository(std::wstring name);

    void setPythonObject(PyObject* object) override;
    bool generateScriptValue(VScriptStream* stream) const override;

    // Ids give the order in the file; ids and names are unique.
    void addChild(int id, PythonParameterValue* child);
    void setPythonValue(const std::wstring& name, PyObject* object);
    std::map<int, PythonParameterValue*> getparams() const { return m_children; }
    bool scriptWithValue(VScriptStream* stream);

private:
    std::map<int, PythonParameterValue*> m_children;
    std::map<std::wstring, int> m_ids;
};
