// Objects of the kinds the property scribes store: every text-form type, an
// enumeration, a string list, and a property type without a text form.
#pragma once

#include "core/scribe/ITreeObject.h"

#include <QColor>
#include <QKeySequence>
#include <QObject>
#include <QPointF>
#include <QStringList>

class ScribeSample : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(qulonglong big MEMBER big)
    Q_PROPERTY(double ratio MEMBER ratio)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QKeySequence key MEMBER key)
    Q_PROPERTY(Mode mode MEMBER mode)
    Q_PROPERTY(QStringList tags MEMBER tags)
    Q_PROPERTY(QString transient MEMBER transient STORED false)

public:
    enum Mode { kCut, kFade, kDissolve };
    Q_ENUM(Mode)

    QString title;
    bool flag = false;
    int count = 0;
    qulonglong big = 0;
    double ratio = 0;
    QColor color;
    QKeySequence key;
    Mode mode = kCut;
    QStringList tags;
    QString transient;
};

class ScribeOther : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label MEMBER label)

public:
    QString label;
};

// A property with no text form: not written, and the export fails.
class ScribeWithPoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QPointF where MEMBER where)

public:
    QString title;
    QPointF where;
};

// A tree node that no factory makes children for.
class ScribeNode : public ITreeObject
{
    Q_OBJECT
    Q_PROPERTY(QString label MEMBER label)

public:
    QString label;
    int childCount() const override { return 0; }
    ITreeObject* child(int) const override { return nullptr; }
    void addChild(ITreeObject*, int) override {}
    int row() const override { return 0; }
    ITreeObject* parent() const override { return nullptr; }
};
