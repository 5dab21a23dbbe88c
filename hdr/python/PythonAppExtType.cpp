#include "python/PythonAppExtType.h"

#include <QtGlobal>

#include <cstring>

namespace {
// An attribute looked up in a method table: the bound method, the list of
// method names for "__methods__", else AttributeError naming the attribute.
PyObject* findMethod(PyMethodDef* methods, PyObject* self, const char* name)
{
    if (std::strcmp(name, "__methods__") == 0) {
        PyObject* names = PyList_New(0);
        for (PyMethodDef* method = methods; names && method->ml_name; ++method) {
            PyObject* text = PyUnicode_FromString(method->ml_name);
            if (!text || PyList_Append(names, text) < 0) {
                Py_XDECREF(text);
                Py_DECREF(names);
                return nullptr;
            }
            Py_DECREF(text);
        }
        return names;
    }
    for (PyMethodDef* method = methods; method->ml_name; ++method) {
        if (std::strcmp(name, method->ml_name) == 0)
            return PyCFunction_NewEx(method, self, nullptr);
    }
    PyErr_SetString(PyExc_AttributeError, name);
    return nullptr;
}

PyMethodDef s_aPyConstantPool_Methods[] = {
    {"All", reinterpret_cast<PyCFunction>(PyConstantPool_All), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject s_constantPoolType = [] {
    PyTypeObject type{};
    type.ob_base.ob_base.ob_refcnt = 1;
    type.tp_name = "KDMConstantPool";
    type.tp_basicsize = sizeof(PyObject);
    type.tp_dealloc = PyConstantPool_DestructInstance;
    type.tp_getattr = PyConstantPool_GetAttribute;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    return type;
}();
} // namespace

PyMethodDef PythonAppExtType::sm_aInstanceMethods[] = {
    {"Do", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PythonAppExtType::do_Handler)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject PythonAppExtType::sm_PyType = [] {
    PyTypeObject type{};
    type.ob_base.ob_base.ob_refcnt = 1;
    type.tp_name = "KDMApp";
    type.tp_basicsize = sizeof(PyObject);
    type.tp_dealloc = PythonAppExtType::deallocate;
    type.tp_getattr = PythonAppExtType::getAttr_Handler;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    return type;
}();

bool readyScriptModuleTypes()
{
    return PyType_Ready(&PythonAppExtType::sm_PyType) == 0 && PyType_Ready(&s_constantPoolType) == 0;
}

PythonAppExtType::PythonAppExtType()
{
    PyObject_Init(static_cast<PyObject*>(this), &sm_PyType);
}

PythonAppExtType::~PythonAppExtType()
{
    Q_ASSERT(Py_REFCNT(static_cast<PyObject*>(this)) == 0);
    Py_CLEAR(m_pPyConstants);
}

PyTypeObject* PythonAppExtType::typeOf()
{
    return &sm_PyType;
}

bool PythonAppExtType::check(PyObject* object)
{
    return object && Py_TYPE(object) == &sm_PyType;
}

PyObject* PythonAppExtType::getAttribute_Constants()
{
    if (!m_pPyConstants) {
        m_pPyConstants = PyConstantPool_NewInstance();
        if (!m_pPyConstants)
            return nullptr;
    }
    Py_INCREF(m_pPyConstants);
    return m_pPyConstants;
}

PyObject* PythonAppExtType::getAttr(const char* name)
{
    if (std::strcmp(name, "Constants") == 0)
        return getAttribute_Constants();
    return findMethod(sm_aInstanceMethods, static_cast<PyObject*>(this), name);
}

PyObject* PythonAppExtType::Do(PyObject* args, PyObject* keywords)
{
    // The keyword names are bound to the positions in this order, as the
    // scripting interface has always declared them.
    static const char* keywordNames[] = {"command", "parameters", "document", "Environment", nullptr};
    PyObject* environment = nullptr;
    const char* command = nullptr;
    PyObject* parameters = nullptr;
    PyObject* document = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "Os|OO", const_cast<char**>(keywordNames), &environment,
                                     &command, &parameters, &document))
        return nullptr;
    if (!PyDict_Check(environment)) {
        PyErr_SetString(PyExc_TypeError, "Environment dictionary not given");
        return nullptr;
    }
    PyObject* key = PyDict_GetItemString(environment, "__callbackkey__");
    if (!key || !PyLong_Check(key)) {
        PyErr_SetString(PyExc_TypeError, "Invalid callback key given.");
        return nullptr;
    }
    m_callbackKey = static_cast<int32_t>(PyLong_AsLong(key));
    PyErr_Clear();
    if (parameters) {
        const bool dictionary = PyDict_Check(parameters);
        const bool pair = PyTuple_Check(parameters) && PyTuple_GET_SIZE(parameters) == 2
            && PyDict_Check(PyTuple_GET_ITEM(parameters, 0)) && PyLong_Check(PyTuple_GET_ITEM(parameters, 1));
        if (!dictionary && !pair) {
            PyErr_SetString(PyExc_TypeError,
                            "command parameters must be specified as a dictionary or a (dictionary, integer) tuple");
            return nullptr;
        }
    }
    Py_RETURN_NONE;
}

PyObject* PythonAppExtType::getAttr_Handler(PyObject* self, char* name)
{
    return static_cast<PythonAppExtType*>(self)->getAttr(name);
}

PyObject* PythonAppExtType::do_Handler(PyObject* self, PyObject* args, PyObject* keywords)
{
    return static_cast<PythonAppExtType*>(self)->Do(args, keywords);
}

void PythonAppExtType::deallocate(PyObject* self)
{
    Q_ASSERT(check(self));
    if (check(self))
        delete static_cast<PythonAppExtType*>(self);
}

PyObject* PyConstantPool_NewInstance()
{
    PyObject* pool = static_cast<PyObject*>(PyObject_Malloc(sizeof(PyObject)));
    if (!pool)
        return PyErr_NoMemory();
    return PyObject_Init(pool, &s_constantPoolType);
}

bool PyConstantPool_Check(PyObject* object)
{
    return object && Py_TYPE(object) == &s_constantPoolType;
}

bool PyConstantPool_IsValidInstance(PyObject* pool)
{
    return PyConstantPool_Check(pool);
}

PyObject* PyConstantPool_All(PyObject*, PyObject*)
{
    return PyList_New(0);
}

PyObject* PyConstantPool_GetAttribute(PyObject* self, char* name)
{
    Q_ASSERT(PyConstantPool_IsValidInstance(self));
    return findMethod(s_aPyConstantPool_Methods, self, name);
}

void PyConstantPool_DestructInstance(PyObject* self)
{
    PyObject_Free(self);
}
