// Compose settings: exposure step for unknown times, the camera curve file
// and the requested output size. Implicitly shared; without a record every
// getter answers the defaults. Setters return the options for chaining.
#pragma once

#include "engine/base/HDRGeometry.h"

#include <QRect>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

struct ComposeOptionsData : public QSharedData
{
    ComposeOptionsData();

    // Stores the default curve's absolute path (left empty when even that is
    // longer than the field).
    void setDefaultCCFPath();

    static constexpr float DefaultFStop = 1.0f;
    // The default curve, relative to the support files.
    static constexpr const char* DefaultCameraCurve = "./CameraCurve/Canon.CCF";

    float m_fStop = DefaultFStop;
    wchar_t m_ccfFile[260] = {};
    HDREngine::HDRRect<int> m_cropRect{0, 0, 0, 0};
    HDREngine::HDRRect<int> m_composeRect{0, 0, 0, 0};
};

class ComposeOptions
{
public:
    ComposeOptions();
    ComposeOptions(ComposeOptions const& other);
    ComposeOptions& operator=(ComposeOptions const& other);
    ~ComposeOptions();

    float fStop() const;
    ComposeOptions& setFStop(float step);

    QString getCCFFile() const;
    ComposeOptions& setDefaultCCFFile();
    // A bare name is looked up in the curve folder (".CCF" appended when it
    // lacks it); a path is accepted only when its canonical form lies in that
    // folder. Anything else, or a name that is not a regular file there,
    // stores the default curve. Over 259 characters: LogicException
    // "CCF too long".
    ComposeOptions& setCCFFile(QString const& name);

    // Stored with the axes exchanged: callers pass (0, 0)-(height-1, width-1).
    ComposeOptions& setComposeRect(QRect const& r);

    ComposeOptionsData const* data() const { return m_data.constData(); }

    // "CameraCurve" in the program's support files, and its default curve.
    static QString curveFolder();
    static QString defaultCCFFile();

private:
    ComposeOptionsData& record();
    void storePath(QString const& path);

    QSharedDataPointer<ComposeOptionsData> m_data;
};
