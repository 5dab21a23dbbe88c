// The preset writer: layout, wrapping, escapes, encoding and failed writes.
#include "PythonTestSupport.h"

#include "python/CloneBrushOptionsParam.h"
#include "python/CropToolOptionsParam.h"
#include "python/PresetGenerator.h"
#include "python/PythonParameterValue.h"
#include "python/ScriptStream.h"
#include "python/StraightenOptionsParam.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
// Takes at most `room` characters, then refuses.
class ShortBuffer : public std::wstringbuf
{
public:
    explicit ShortBuffer(std::streamsize room) : m_room(room) {}

protected:
    std::streamsize xsputn(const wchar_t* text, std::streamsize count) override
    {
        const std::streamsize taken = std::min(count, m_room);
        m_room -= taken;
        return std::wstringbuf::xsputn(text, taken);
    }

private:
    std::streamsize m_room;
};

std::wstring writeTree(PythonParameterRepository* root, const std::vector<std::pair<std::wstring, std::wstring>>& props,
                       bool* written = nullptr)
{
    PresetGenerator generator(L"Preset_Test", L"    ", L"\n");
    for (const auto& property : props)
        generator.property(property.first, property.second);
    std::wstringbuf buffer;
    const bool ok = generator.generatePresetScript(root, &buffer);
    if (written)
        *written = ok;
    return buffer.str();
}

// The preset function's part of a written file.
std::wstring body(const std::wstring& text)
{
    return text.substr(text.find(L"def Preset_"));
}
} // namespace

TEST(PresetWriter, DefaultCropPresetIsWrittenExactly)
{
    PythonTest::Folder folder;
    CropToolOptionsParam crop;
    const QString path = folder.path(QStringLiteral("crop.KdmScript"));
    ASSERT_TRUE(crop.saveParamsToFile(path, QStringList() << QString() << QString() << QString()));
    EXPECT_EQ(PythonTest::readFile(path), QByteArray(PythonTest::kDefaultCropPreset));
}

TEST(PresetWriter, ToolTreesHaveTheirFixedLayout)
{
    StraightenOptionsParam straighten;
    EXPECT_EQ(body(writeTree(straighten.getParameterRepositoty(), {})),
              L"def Preset_Test():\n"
              L"    return {\n"
              L"        'CropImage': False, \n"
              L"        'GuidelineCenter': u'(0.5,0.5)', \n"
              L"        'GuidlineLength': 0.6, \n"
              L"        'GuidlineRotateAngle': 0, \n"
              L"        'RotateAll': False, \n"
              L"        'RotateMode': u'App.Constants.RotateMode.Auto', \n"
              L"        'FillmMaterial': u'None', \n"
              L"        'ForegroundMaterial': u'None'\n"
              L"        }\n\n");

    // Nested dictionaries close at the indentation of their entries; empty
    // ones hold a line of indentation only.
    CloneBrushOptionsParam brush;
    const std::wstring text = body(writeTree(brush.getParameterRepositoty(), {}));
    for (const wchar_t* expected :
         {L"    return {\n        'BrushTip': {\n            'Shape': u'App.Constants.BrushShape.Round', \n",
          L"            'Rotation': 0, \n            'BrushVariance': {\n"
          L"                'SizeVariance': u'App.Constants.VarianceMethod.Pressure', \n",
          L"                'FadeRate': 100\n                }\n            }, \n        'Brush': {\n",
          L"                'MagicWand': {\n                    \n                    }, \n",
          L"        'Source': {\n            'Document': 0, \n            'StartPoint': u'(0,0)'\n            }, \n",
          L"        'ForegroundMaterial': None, \n        'BackgroundMaterial': None\n        }\n\n"})
        EXPECT_NE(text.find(expected), std::wstring::npos) << QString::fromStdWString(expected).toStdString();
}

TEST(PresetWriter, EmptyRepositoryAndProperties)
{
    PythonParameterRepository root;
    EXPECT_EQ(writeTree(&root, {}), L"from ZDPApp import *\n\n"
                                    L"def ScriptProperties():\n    return {\n\n        }\n\n"
                                    L"def Preset_Test():\n    return {\n        \n        }\n\n");
}

TEST(PresetWriter, PropertiesAreEscapedAndWrapped)
{
    PythonParameterRepository root;
    struct Case
    {
        std::wstring text;
        std::wstring written;
    };
    const Case cases[] = {
        {L"it's", L"'A': u'it\\'s'"},
        {L"a\\b", L"'A': u'a\\\\b'"},
        {L"1\n2\r3\t4\x01", L"'A': u'1\\n2\\r3\\t4\\x01'"},
        {L"Zo\u00eb", L"'A': u'Zo\u00eb'"},
    };
    for (const Case& c : cases) {
        const std::wstring text = writeTree(&root, {{L"A", c.text}});
        EXPECT_NE(text.find(L"        " + c.written + L"\n"), std::wstring::npos)
            << QString::fromStdWString(c.text).toStdString();
    }

    // A long text stands whole on its line; the comma follows on a line of
    // the next deeper indentation.
    const std::wstring hundred(100, L'x');
    const std::wstring text = writeTree(&root, {{L"Description", hundred}, {L"Host", L"H"}});
    EXPECT_NE(text.find(L"        'Description': u'" + hundred + L"'\n            ,\n        'Host': u'H'"),
              std::wstring::npos);
}

TEST(PresetWriter, StreamWrapsBeforeAFullLine)
{
    std::wstringbuf buffer;
    ScriptStream stream(&buffer);
    stream.indent();
    ASSERT_TRUE(stream.writeString(std::wstring(104, L'a')));
    // One column left: the value moves to a new, deeper-indented line.
    ASSERT_TRUE(stream.writeValue(L"v"));
    EXPECT_EQ(buffer.str(), std::wstring(104, L'a') + L"\n        v");
    EXPECT_EQ(stream.column(), 9);
    EXPECT_EQ(stream.indentationLevel(), 1);
}

TEST(PresetWriter, ShortWritesFail)
{
    CropToolOptionsParam crop;
    PythonParameterRepository* root = crop.getParameterRepositoty();
    for (std::streamsize room : {0, 1, 20, 300}) {
        PresetGenerator generator(L"Preset_Crop", L"    ", L"\n");
        ShortBuffer buffer(room);
        EXPECT_FALSE(generator.generatePresetScript(root, &buffer)) << room;
    }
}

TEST(PresetWriter, UnwritableTargetFails)
{
    PythonTest::Folder folder;
    CropToolOptionsParam crop;
    const QString parent = folder.path(QStringLiteral("file"));
    ASSERT_TRUE(PythonTest::writeFile(parent, "x"));
    EXPECT_FALSE(crop.saveParamsToFile(parent + QStringLiteral("/Preset_Crop_x.KdmScript"),
                                       QStringList() << QString() << QString() << QString()));
    EXPECT_EQ(PythonTest::readFile(parent), QByteArray("x"));
}
