// A QFile whose reads and writes fail (-1, an I/O error to every Qt reader
// and writer) once the task behind its progress delegate is cancelled.
#pragma once

#include <QFile>

class ProgressDelegate;

class CancellableFile : public QFile
{
public:
    explicit CancellableFile(QString const& path);
    ~CancellableFile() override;

    void setProgressDelegate(ProgressDelegate* delegate) { m_delegate = delegate; }
    ProgressDelegate* progressDelegate() const { return m_delegate; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(char const* data, qint64 size) override;

private:
    bool cancelled() const;

    ProgressDelegate* m_delegate = nullptr;
};
