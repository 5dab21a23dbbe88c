// The script module's application object `App` (type "KDMApp") and its
// constants pool (type "KDMConstantPool"). Scripts can read `App.Constants`,
// call `App.Constants.All()` and `App.Do(...)`; `Do` checks its arguments and
// runs no command. All calls need the interpreter lock.
#pragma once

#include "python/PythonHeaders.h"

#include <cstdint>

class PythonAppExtType : public PyObject
{
public:
    // Starts with one reference, owned by the caller.
    PythonAppExtType();
    virtual ~PythonAppExtType();

    virtual PyObject* getAttr(const char* name);
    virtual PyObject* Do(PyObject* args, PyObject* keywords);

    static PyTypeObject* typeOf();
    static bool check(PyObject* object);
    // A new reference to the pool, made on first use.
    PyObject* getAttribute_Constants();
    int32_t callbackKey() const { return m_callbackKey; }

    static PyObject* getAttr_Handler(PyObject* self, char* name);
    static PyObject* do_Handler(PyObject* self, PyObject* args, PyObject* keywords);
    static void deallocate(PyObject* self);

    static PyTypeObject sm_PyType;
    static PyMethodDef sm_aInstanceMethods[];

private:
    PyObject* m_pPyConstants = nullptr;
    int32_t m_callbackKey = -1;
};

PyObject* PyConstantPool_NewInstance();
bool PyConstantPool_Check(PyObject* object);
bool PyConstantPool_IsValidInstance(PyObject* pool);
PyObject* PyConstantPool_All(PyObject* self, PyObject* unused);
PyObject* PyConstantPool_GetAttribute(PyObject* self, char* name);
void PyConstantPool_DestructInstance(PyObject* self);

// Makes both type objects ready; once, after the interpreter started.
bool readyScriptModuleTypes();
