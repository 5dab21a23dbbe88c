// The catalog tree's model: what the tree shows of the mounted catalogs and
// the fonts it shows them in (bold for the catalogs, normal for folders).
#pragma once

#include <QFont>
#include <QObject>

class DBModel : public QObject
{
    Q_OBJECT

public:
    explicit DBModel(QObject* parent = nullptr) : QObject(parent) {}

    void setNormalFont(const QFont& font) { m_normal = font; emit fontsChanged(); }
    void setBoldFont(const QFont& font) { m_bold = font; emit fontsChanged(); }
    const QFont& normalFont() const { return m_normal; }
    const QFont& boldFont() const { return m_bold; }

signals:
    void fontsChanged();

private:
    QFont m_normal;
    QFont m_bold;
};
