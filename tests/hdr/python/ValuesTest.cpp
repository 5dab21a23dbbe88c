// Script values taken back into the parameter tree.
#include "PythonTestSupport.h"

#include "python/PythonParameterValue.h"
#include "python/PythonScriptMethod.h"

#include <gtest/gtest.h>

TEST(ParameterValues, LeavesTakeOnlyTheirKindOfValue)
{
    using T = PythonParameterValue;
    struct Case
    {
        T::ValueType type;
        const char* expression;
        const wchar_t* value; // "old" when passed over
    };
    const Case cases[] = {
        {T::TypeLiteral, "3.0", L"3.0"},
        {T::TypeLiteral, "7", L"7"},
        {T::TypeLiteral, "True", L"1"},
        {T::TypeLiteral, "False", L"0"},
        {T::TypeLiteral, "-2147483648", L"-2147483648"},
        {T::TypeLiteral, "2147483648", L"old"},
        {T::TypeLiteral, "10**30", L"old"},
        {T::TypeLiteral, "0.1", L"0.1"},
        {T::TypeLiteral, "1e300", L"1e+300"},
        {T::TypeLiteral, "2.0/3", L"0.666666666667"},
        {T::TypeLiteral, "u'x'", L"old"},
        {T::TypeLiteral, "None", L"old"},
        {T::TypeString, "u'x'", L"x"},
        {T::TypeString, "'Zo\\u00eb'", L"Zo\u00eb"},
        {T::TypeString, "b'raw'", L"raw"},
        {T::TypeString, "5", L"old"},
        {T::TypeConstant, "u'x'", L"old"},
        {T::TypeDictionary, "u'x'", L"old"},
    };
    PythonLock lock;
    for (const Case& c : cases) {
        T leaf(c.type, L"Size", L"old");
        PyObject* value = PythonTest::evaluate(c.expression);
        ASSERT_TRUE(value) << c.expression;
        leaf.setPythonObject(value);
        Py_DECREF(value);
        EXPECT_EQ(leaf.value(), std::wstring(c.value)) << c.expression;
    }
}

TEST(ParameterValues, DictionariesFillByTextKey)
{
    PythonParameterRepository root;
    PythonParameterRepository nested(L"Tip");
    PythonParameterValue size(PythonParameterValue::TypeLiteral, L"Size", L"1");
    PythonParameterValue shape(PythonParameterValue::TypeString, L"Shape", L"s");
    PythonParameterValue hard(PythonParameterValue::TypeLiteral, L"Hard", L"2");
    root.addChild(2, &nested);
    root.addChild(1, &size);
    nested.addChild(1, &shape);
    nested.addChild(2, &hard);
    EXPECT_THROW(root.addChild(1, &hard), std::logic_error);
    EXPECT_THROW(root.addChild(9, &size), std::logic_error);

    PythonLock lock;
    struct Case
    {
        const char* expression;
        const wchar_t* size;
        const wchar_t* shape;
        const wchar_t* hard;
    };
    const Case cases[] = {
        {"{'Size': 40}", L"40", L"s", L"2"},
        {"{b'Size': 40}", L"1", L"s", L"2"},
        {"{'Tip': {'Shape': 'r', 'Hard': 9.5}, 'Other': 3}", L"1", L"r", L"9.5"},
        {"{'Tip': 5}", L"1", L"s", L"2"},
        {"[('Size', 3)]", L"1", L"s", L"2"},
    };
    for (const Case& c : cases) {
        size.setValue(L"1");
        shape.setValue(L"s");
        hard.setValue(L"2");
        PyObject* value = PythonTest::evaluate(c.expression);
        ASSERT_TRUE(value) << c.expression;
        root.setPythonObject(value);
        Py_DECREF(value);
        EXPECT_EQ(size.value(), std::wstring(c.size)) << c.expression;
        EXPECT_EQ(shape.value(), std::wstring(c.shape)) << c.expression;
        EXPECT_EQ(hard.value(), std::wstring(c.hard)) << c.expression;
    }
    // Children come back in id order.
    const auto children = root.getparams();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children.begin()->second, &size);
}

TEST(ParameterValues, VersionTextReadsItsLeadingNumber)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {{" 17.00 ", 17.0}, {"17.5abc", 17.5}, {"+2", 2.0}, {"", 0.0}, {"v2", 0.0}, {"-1e2", -100.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(leadingDecimal(c.text), c.value) << c.text;
}
