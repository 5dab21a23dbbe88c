// Loading preset files: what passes the source check and loads, and what
// is refused before anything of it runs.
#include "PythonTestSupport.h"

#include "python/CropToolOptionsParam.h"
#include "python/PresetSourceCheck.h"
#include "python/ScriptSource.h"
#include "python/StraightenOptionsParam.h"
#include "python/CloneBrushOptionsParam.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
auto options(const CropToolOptionsParam& crop)
{
    return std::make_tuple(crop.cropRect, crop.mode, crop.units, crop.selectedArea, crop.cropAsNewImage, crop.autoFit,
                           crop.rotationAngle, crop.printWidth, crop.printHeight);
}

const QByteArray kDefault = PythonTest::kDefaultCropPreset;

QByteArray presetReturning(const QByteArray& value)
{
    return "def Preset_Crop():\n    return " + value + "\n";
}
} // namespace

TEST(PresetReader, WrittenFormsLoad)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_r.KdmScript"));
    QByteArray crlf = kDefault;
    crlf.replace("\n", "\r\n");
    const QByteArray forms[] = {
        kDefault,
        "\xEF\xBB\xBF" + kDefault,
        crlf,
        kDefault + "  \t\r\n\n\n   ",
        "# " + QByteArray(1025024, 'c') + "\n" + kDefault,
        kDefault.left(kDefault.size() - 2),
        "# -*- coding: utf-8 -*-\n# Zo\xC3\xAB's crop\n" + kDefault,
        "#!/usr/bin/env python\r# vim: set fileencoding=UTF_8 :\r" + kDefault,
    };
    for (const QByteArray& form : forms) {
        ASSERT_TRUE(PythonTest::writeFile(path, form.left(kDefault.size() - 200) + form.mid(kDefault.size() - 200)));
        CropToolOptionsParam crop;
        crop.mode = 0;
        crop.rotationAngle = 3;
        EXPECT_TRUE(crop.loadParamsFromFile(path)) << form.left(40).constData();
        EXPECT_EQ(crop.mode, 1);
        EXPECT_EQ(crop.rotationAngle, 0.0);
    }
}

TEST(PresetReader, AnythingButValuesIsRefusedUnrun)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_r.KdmScript"));
    const QByteArray canary = folder.path(QStringLiteral("canary")).toUtf8();
    QByteArray deep = "{'Mode': " + QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
    const QByteArray refused[] = {
        "",
        "x",
        "import os\n" + presetReturning("{}"),
        "from ZDPApp import App\n" + presetReturning("{}"),
        "from ZDPApp import *\nfrom ZDPApp import *\n" + presetReturning("{}"),
        presetReturning("{'Mode': open('" + canary + "', 'w')}"),
        presetReturning("{'Mode': len('x')}"),
        presetReturning("{'Mode': set()}"),
        presetReturning("{'Mode': [x for x in 'ab']}"),
        presetReturning("{'Mode': Mode}"),
        presetReturning("{'Mode': 1 + 1}") + "x = 1\n",
        presetReturning("{}") + presetReturning("{}"),
        "def Preset_Crop(a):\n    return {}\n",
        "def Preset_Crop(*a):\n    return {}\n",
        "@staticmethod\ndef Preset_Crop():\n    return {}\n",
        "def Preset_Crop():\n    raise SystemExit\n",
        "def Preset_Crop():\n    x = 1\n    return {}\n",
        "def Preset_Crop():\n    return\n",
        "def ScriptProperties():\n    return {'Host Version': u'1'}\n",
        "def Other():\n    return {}\n" + presetReturning("{}"),
        presetReturning("{'Mode': 1}") + QByteArray(1, '\0'),
        presetReturning("{'Mode': lambda: 1}"),
        presetReturning("{'Mode': (yield)}"),
        "import random\nrandom._os.system('touch " + canary + "')\n" + presetReturning("{}"),
        "class A: pass\n" + presetReturning("{}"),
        presetReturning(deep),
        presetReturning("{"),
    };
    for (const QByteArray& source : refused) {
        ASSERT_TRUE(PythonTest::writeFile(path, source));
        CropToolOptionsParam crop;
        crop.mode = 0;
        QString error;
        EXPECT_FALSE(PresetSourceCheck::check(path, QStringLiteral("Preset_Crop"), &error)) << source.left(60).constData();
        EXPECT_TRUE(error.startsWith(path + QLatin1Char(':'))) << error.toStdString();
        EXPECT_FALSE(crop.loadParamsFromFile(path)) << source.left(60).constData();
        EXPECT_EQ(crop.mode, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(canary)));

    // Values, but not a dictionary: passes the check, fails the load.
    for (const QByteArray value : {"[1, 2]", "('Mode', 0)", "None"}) {
        ASSERT_TRUE(PythonTest::writeFile(path, presetReturning(value)));
        CropToolOptionsParam crop;
        crop.mode = 0;
        EXPECT_TRUE(PresetSourceCheck::check(path, QStringLiteral("Preset_Crop"))) << value.constData();
        EXPECT_FALSE(crop.loadParamsFromFile(path)) << value.constData();
        EXPECT_EQ(crop.mode, 0);
    }
}

TEST(PresetReader, RefusalsNameTheLine)
{
    PythonTest::Folder folder;
    QString error;
    EXPECT_FALSE(PresetSourceCheck::checkSource("from ZDPApp import *\n\nx = 1\n" + presetReturning("{}"),
                                                QStringLiteral("f"), QStringLiteral("Preset_Crop"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("f:3:"))) << error.toStdString();
    EXPECT_FALSE(PresetSourceCheck::checkSource("\n" + presetReturning("{'a': b}"), QStringLiteral("f"),
                                                QStringLiteral("Preset_Crop"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("f:3:"))) << error.toStdString();
}

TEST(PresetReader, DamagedWriterOutputNeverCrashes)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_f.KdmScript"));
    QRandomGenerator random(20261217);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = kDefault;
        if (round % 2 == 0) {
            bytes.truncate(random.bounded(bytes.size()));
        } else {
            for (int flips = random.bounded(1, 4); flips > 0; --flips)
                bytes[random.bounded(bytes.size())] = static_cast<char>(random.bounded(256));
        }
        ASSERT_TRUE(PythonTest::writeFile(path, bytes));
        CropToolOptionsParam crop;
        crop.printWidth = 55;
        const auto before = options(crop);
        if (!crop.loadParamsFromFile(path)) {
            EXPECT_EQ(options(crop), before) << round;
            continue;
        }
        // What loaded saves and loads again unchanged.
        const auto loaded = options(crop);
        ASSERT_TRUE(crop.saveParamsToFile(path, QStringList() << QString() << QString() << QString()));
        EXPECT_TRUE(crop.loadParamsFromFile(path)) << round;
        EXPECT_EQ(options(crop), loaded) << round;
    }
}

// Files that would run code, or cost what their author wants, through the
// interpreter's own decoders or sheer size: each is refused with a reason
// before anything of it runs, and the options stay as they were.
TEST(PresetReader, EscapesAndCostlyFilesAreRefusedUnrun)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_e.KdmScript"));
    const QByteArray canary = folder.path(QStringLiteral("canary")).toUtf8();
    // Under UTF-7, "+AA0-" is a carriage return that exists only after
    // decoding: to a reader of the bytes the line is one comment.
    const QByteArray hidden = "#+AA0-import random;random._os.system('touch " + canary + "')\n";
    const QByteArray over1MB = "# " + QByteArray(1100000, 'p') + "\n";
    QByteArray literal16MB = "def Preset_Crop():\n    return {";
    for (int i = 0; literal16MB.size() < 16000000; ++i)
        literal16MB += "'k" + QByteArray::number(i) + "': 1, ";
    literal16MB += "}\n";
    struct Case
    {
        QByteArray source;
        const char* reason; // part of the refusal's text
    };
    const Case refused[] = {
        {"# -*- coding: utf-7 -*-\n" + over1MB + hidden + kDefault, "coding"},
        {"# -*- coding: utf-7 -*-\n" + hidden + kDefault, "coding"},
        {"#!/bin/true\r# coding=utf-7\n" + hidden + kDefault, "coding"},
        {"\xEF\xBB\xBF# coding: utf-7\n" + over1MB + hidden + kDefault, "coding"},
        {"# coding: latin-1\n" + kDefault, "coding"},
        {QByteArray("\xFF\xFE#\x00\n\x00", 6), "NUL"},
        {"\xFF\xFE" + kDefault, "byte-order mark"},
        {"\xFE\xFF" + kDefault, "byte-order mark"},
        {"# caf\xE9\n" + kDefault, "not UTF-8"},
        {literal16MB, "outside comments"},
        {presetReturning("[" + QByteArray("0, ").repeated(12000) + "]"), "syntax nodes"},
        {QByteArray(ScriptSource::kMaxFileSize + 1, '#'), "larger than"},
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(PythonTest::writeFile(path, c.source));
        const QByteArray shown = c.source.left(40);
        QString error;
        EXPECT_FALSE(PresetSourceCheck::check(path, QStringLiteral("Preset_Crop"), &error)) << shown.constData();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.left(200).toStdString();
        CropToolOptionsParam crop;
        crop.mode = 0;
        crop.rotationAngle = 3;
        EXPECT_FALSE(crop.loadParamsFromFile(path)) << shown.constData();
        EXPECT_TRUE(crop.lastLoadError().startsWith(path + QLatin1Char(':'))) << shown.constData();
        EXPECT_TRUE(crop.lastLoadError().contains(QLatin1String(c.reason))) << crop.lastLoadError().left(200).toStdString();
        EXPECT_EQ(crop.mode, 0);
        EXPECT_EQ(crop.rotationAngle, 3.0);
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(canary)));
}

// Files that are no preset file at all (a pipe that never delivers, a device
// that never ends, a sparse file far over the cap) are refused at once and
// leave the options as they were.
TEST(PresetReader, NoRegularFileIsRefusedAtOnce)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_n.KdmScript"));
    const struct
    {
        const char* name;
        std::function<bool()> make;
        const char* reason;
    } cases[] = {
        {"FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }, "not a regular file"},
        {"symlink to /dev/zero", [&] { return QFile::link(QStringLiteral("/dev/zero"), path); }, "not a regular file"},
        {"300 MB sparse file",
         [&] {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(300LL * 1024 * 1024);
         },
         "larger than"},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        ASSERT_TRUE(c.make()) << c.name;
        QElapsedTimer clock;
        clock.start();
        CropToolOptionsParam crop;
        crop.mode = 0;
        crop.rotationAngle = 3;
        EXPECT_FALSE(crop.loadParamsFromFile(path)) << c.name;
        EXPECT_TRUE(crop.lastLoadError().contains(QLatin1String(c.reason))) << crop.lastLoadError().toStdString();
        EXPECT_EQ(crop.mode, 0) << c.name;
        EXPECT_EQ(crop.rotationAngle, 3.0) << c.name;
        EXPECT_LT(clock.elapsed(), 1000) << c.name;
    }
}

// The bytes read are the bytes run: a refused file renamed over the preset
// right after the read changes nothing of that load, and the next load
// refuses it.
TEST(PresetReader, AFileSwappedAfterTheReadIsNotRun)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_s.KdmScript"));
    const QString swapped = folder.path(QStringLiteral("swapped"));
    const QByteArray canary = folder.path(QStringLiteral("canary")).toUtf8();
    ASSERT_TRUE(PythonTest::writeFile(path, kDefault));
    const QByteArray evil = "import random\nrandom._os.system('touch " + canary + "')\n" + kDefault;
    ASSERT_TRUE(PythonTest::writeFile(swapped, evil));
    int swaps = 0;
    ScriptSource::setAfterReadHook([&](const QString& read) {
        if (read == path && swaps++ == 0) {
            ASSERT_EQ(std::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(path).constData()), 0);
        }
    });
    CropToolOptionsParam crop;
    crop.mode = 0;
    crop.rotationAngle = 3;
    EXPECT_TRUE(crop.loadParamsFromFile(path));
    EXPECT_EQ(crop.mode, 1);
    EXPECT_EQ(crop.rotationAngle, 0.0);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(PythonTest::readFile(path), evil);
    crop.mode = 0;
    EXPECT_FALSE(crop.loadParamsFromFile(path));
    EXPECT_EQ(crop.mode, 0);
    ScriptSource::setAfterReadHook(nullptr);
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(canary)));
}

// Every number a preset of each tool can set, replaced by a value that is
// not finite or lies outside its option's range, leaves the options as
// they were: the file written before the load and after it are the same.
// The same holds for the numbers inside rectangle and point texts.
TEST(PresetReader, ValuesOutsideTheirRangeKeepEveryOption)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("v.KdmScript"));
    const QString written = folder.path(QStringLiteral("w.KdmScript"));
    const QStringList properties = QStringList() << QString() << QString() << QString();
    std::vector<std::function<std::unique_ptr<PythonBaseParams>()>> tools = {
        [] {
            auto crop = std::make_unique<CropToolOptionsParam>();
            crop->cropRect = QRect(10, 20, 300, 200);
            crop->rotationAngle = 7.5;
            crop->printWidth = 640;
            return std::unique_ptr<PythonBaseParams>(std::move(crop));
        },
        [] { return std::unique_ptr<PythonBaseParams>(std::make_unique<StraightenOptionsParam>()); },
        [] {
            auto brush = std::make_unique<CloneBrushOptionsParam>();
            brush->startPoint = QPointF(12, 34);
            brush->rotation = 45;
            return std::unique_ptr<PythonBaseParams>(std::move(brush));
        },
    };
    const QByteArray badNumbers[] = {"1e999", "-1e999", "1e300", "-1e300", "2147483647", "-2147483648", "2e6"};
    const QByteArray badRects[] = {"((2147483647,2147483647), 2147483647, 2147483647)", "((-2147483648,0), 5, 5)",
                                   "((0,0), -5, 8)", "((0,0), 8, 2000000)"};
    const QByteArray badPoints[] = {"(inf,0)", "(0,nan)", "(1e300,0)", "(-inf,-inf)", "(2e6,1)"};
    const QRegularExpression number(QStringLiteral("'(\\w+)': (-?[0-9.]+)(,|\n)"));
    const QRegularExpression text(QStringLiteral("'(CropRect|GuidelineCenter|StartPoint)': u'([^']*)'"));
    for (const auto& make : tools) {
        std::unique_ptr<PythonBaseParams> tool = make();
        ASSERT_TRUE(tool->saveParamsToFile(written, properties));
        const QByteArray original = PythonTest::readFile(written);
        const QString source = QString::fromUtf8(original);
        std::vector<QByteArray> variants;
        for (auto it = number.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            for (const QByteArray& bad : badNumbers) {
                QString variant = source;
                variant.replace(match.capturedStart(2), match.capturedLength(2), QString::fromLatin1(bad));
                variants.push_back(variant.toUtf8());
            }
        }
        for (auto it = text.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            const bool rect = match.captured(1) == QLatin1String("CropRect");
            for (const QByteArray& bad : rect ? std::vector<QByteArray>(std::begin(badRects), std::end(badRects))
                                              : std::vector<QByteArray>(std::begin(badPoints), std::end(badPoints))) {
                QString variant = source;
                variant.replace(match.capturedStart(2), match.capturedLength(2), QString::fromLatin1(bad));
                variants.push_back(variant.toUtf8());
            }
        }
        ASSERT_GT(variants.size(), 4u);
        for (const QByteArray& variant : variants) {
            ASSERT_TRUE(PythonTest::writeFile(path, variant));
            EXPECT_TRUE(tool->loadParamsFromFile(path)) << tool->lastLoadError().toStdString();
            ASSERT_TRUE(tool->saveParamsToFile(written, properties));
            EXPECT_EQ(PythonTest::readFile(written), original) << variant.constData();
        }
    }
    // A value inside its range is still taken.
    CropToolOptionsParam crop;
    ASSERT_TRUE(PythonTest::writeFile(path, QByteArray(kDefault).replace("'RotationAngle': 0", "'RotationAngle': -359.5")));
    EXPECT_TRUE(crop.loadParamsFromFile(path));
    EXPECT_EQ(crop.rotationAngle, -359.5);
}

namespace {
// A random value text: mostly literals of every kind the reader takes,
// nested, and now and then a piece it must refuse (a name, a call, an
// operator on what is not a number).
QByteArray randomValueText(std::mt19937& random, int depth)
{
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const int kind = depth > 0 ? pick(14) : 6 + pick(8);
    const auto items = [&](const char* open, const char* close, bool pairs) {
        QByteArray text = open;
        const int count = pick(4);
        for (int i = 0; i < count; ++i) {
            text += (i ? ", " : "") + randomValueText(random, depth - 1);
            if (pairs)
                text += ": " + randomValueText(random, depth - 1);
        }
        return text + close;
    };
    switch (kind) {
    case 0: case 1: return items("{", "}", true);
    case 2: return items("[", "]", false);
    case 3: return items("(", ")", false);
    case 4: return items("{", "}", false);
    case 5: return pick(2) ? "set()" : "frozenset()";
    case 6: return QByteArray::number(pick(2000) - 1000);
    case 7: return QByteArray::number((pick(2000) - 1000) / 8.0);
    case 8: return (pick(2) ? "-" : "+") + QByteArray(pick(3) ? "3" : pick(2) ? "2.5" : "'x'");
    case 9: return QByteArray::number(pick(9)) + (pick(2) ? " + " : " - ") + (pick(3) ? "4j" : pick(2) ? "4" : "'j'");
    case 10: return pick(2) ? "u'Zandrel'" : "'App.Constants.BrushShape.Round'";
    case 11: return pick(2) ? "True" : pick(2) ? "None" : "-True";
    case 12: return pick(3) ? "b'raw'" : "Mode";
    default: return pick(4) ? "7j" : "1 * 2";
    }
}
} // namespace

// The values a preset's function returns are read from its syntax tree, not
// run: on seeded random value texts they are what the interpreter's own
// literal reader makes of the same text (type, value and order), and a text
// it refuses is refused, a call always.
TEST(PresetReader, ValuesReadFromTheTreeAreTheLiteralReadersValues)
{
    PythonLock lock;
    PyObject* ast = PyImport_ImportModule("ast");
    ASSERT_TRUE(ast);
    PyObject* literalEval = PyObject_GetAttrString(ast, "literal_eval");
    Py_DECREF(ast);
    ASSERT_TRUE(literalEval);
    std::mt19937 random(20261231);
    int taken = 0;
    int refused = 0;
    for (int round = 0; round < 600; ++round) {
        const QByteArray text = randomValueText(random, 3);
        SCOPED_TRACE(text.constData());
        QString error;
        PyObject* tree = ScriptSource::parse(presetReturning(text), QStringLiteral("f"), &error);
        ASSERT_TRUE(tree) << error.toStdString();
        PresetSourceCheck::Values values;
        const bool passed = PresetSourceCheck::checkTree(tree, QStringLiteral("f"), QStringLiteral("Preset_Crop"),
                                                         &error, &values);
        Py_DECREF(tree);
        PyObject* source = PyUnicode_FromString(text.constData());
        PyObject* expected = source ? PyObject_CallOneArg(literalEval, source) : nullptr;
        Py_XDECREF(source);
        const bool calls = text.contains("set()");
        if (!expected || calls) {
            PyErr_Clear();
            EXPECT_FALSE(passed);
            if (calls) {
                EXPECT_TRUE(error.contains(QLatin1String("returns a call"))) << error.toStdString();
            }
            ++refused;
        } else {
            ASSERT_TRUE(passed) << error.toStdString();
            ASSERT_TRUE(values.preset);
            PyObject* ours = PyObject_Repr(values.preset);
            PyObject* theirs = PyObject_Repr(expected);
            EXPECT_STREQ(PyUnicode_AsUTF8(ours), PyUnicode_AsUTF8(theirs));
            Py_XDECREF(ours);
            Py_XDECREF(theirs);
            ++taken;
        }
        Py_XDECREF(expected);
        Py_XDECREF(values.preset);
        Py_XDECREF(values.properties);
    }
    Py_DECREF(literalEval);
    // Both sides of the rule were met often.
    EXPECT_GT(taken, 100);
    EXPECT_GT(refused, 100);
}
