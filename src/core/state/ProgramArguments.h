// The command line of ZandrelPro, parsed once when the global state is made:
// the two switches and the files to open, in command-line order.
//
// "-nuke" (rebuild the root and cache databases) and "-restart" (this process
// replaces an instance that is quitting) match exactly, anywhere on the line.
// Every other argument names a file: a work-queue file ("work"), a plug-in
// archive ("qmzplug") or an image a camera reader handles is kept by its
// absolute path when it exists; any other file or folder marks the line as
// naming an unsupported file.
#pragma once

#include <QStringList>

class ProgramArguments
{
public:
    // Parses `arguments` (program path first); never fails.
    explicit ProgramArguments(const QStringList& arguments);
    virtual ~ProgramArguments();

    bool isNuke() const { return m_nuke; }
    bool isRestart() const { return m_restart; }
    QStringList filenamesList() const { return m_filenames; }
    // Some argument named a file the program cannot open.
    bool hasUnsupportedFile() const { return m_unsupportedFile; }

private:
    QStringList m_arguments;
    bool m_nuke = false;
    bool m_restart = false;
    bool m_unsupportedFile = false;
    QStringList m_filenames;
};
