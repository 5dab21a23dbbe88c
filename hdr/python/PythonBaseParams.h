// The base of the fine-tune tools' preset classes: the preset folders, the
// listing of a tool's preset files, file names, and saving and loading one
// preset through the parameter tree that the subclass builds.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

class PythonParameterRepository;

class PythonBaseParams
{
public:
    PythonBaseParams();
    virtual ~PythonBaseParams();

    // Rebuild the tree from the option values (both; the first forwards).
    virtual void assignOptDataToParam() = 0;
    // The tree's values into the option values; nothing without a tree.
    virtual void assignParamToOptData() = 0;
    virtual void initPythonParameter() = 0;

    // The folder of the presets that come with the program (absolute).
    QString getDefaultPath() const { return m_defaultFolder; }
    QString userFolder() const { return m_userFolder; }
    QString presetFunction() const { return m_presetFunction; }
    // A fresh tree from the current option values.
    PythonParameterRepository* getParameterRepositoty();

    // The preset files of this tool in `folder` (the user folder when empty).
    QList<QFileInfo> FilterFiles(const QString& folder) const;
    // A listed file's preset name: what follows this tool's prefix and "_"
    // in its file name, underscores and all; empty for a file named
    // otherwise, which is no preset of this tool.
    QString presetName(const QFileInfo& file) const;
    QString makeDefaultPath(const QString& name) const;
    QString makeAbsolutePath(const QString& name) const;

    // `path`: an absolute path, or a preset name (one file name part: no
    // separator, no "..", no leading dot, no control character), which
    // stands for the user folder's preset file of that name.
    bool loadParamsFromFile(const QString& path);
    // Why the last load refused its file before running it ("path:line:
    // reason"); empty when it ran or failed later.
    QString lastLoadError() const { return m_loadError; }
    // `properties`: author, copyright and description. False, with the old
    // file kept, when the file could not be written whole.
    bool saveParamsToFile(const QString& path, const QStringList& properties);

    static bool isPresetName(const QString& name);
    // The user's preset folder under `documents`, made when missing;
    // `documents` itself when it cannot be made.
    static QString userPresetFolder(const QString& documents);
    // The user's brush tip folder beside it, likewise.
    static QString userBrushFolder(const QString& documents);

protected:
    // The preset file of a relative name, or an empty text for a bad name.
    QString targetPath(const QString& path) const;

    PythonParameterRepository* m_pParams = nullptr;
    QString m_presetFunction;
    QString m_userFolder;
    QString m_librariesFolder;
    QString m_defaultFolder;
    QString m_loadError;
};
