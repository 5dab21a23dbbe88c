// Every failure of ZandrelHDR's own code is one of these exceptions, thrown by
// value and caught by reference. Handlers that tell kinds apart test
// CancellationException and OutOfMemoryException before HDRException.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

class HDRException : public std::exception
{
public:
    HDRException();
    explicit HDRException(QString const& message);
    HDRException(HDRException const& other);
    HDRException& operator=(HDRException const& other);
    ~HDRException() override;

    // The message as 8-bit text, valid as long as this exception lives.
    const char* what() const noexcept override;

    QString const& message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_what;
};

// Misuse of an object: wrong thread, wrong state, calls out of order.
class LogicException : public HDRException
{
public:
    LogicException() = default;
    explicit LogicException(QString const& message) : HDRException(message) {}
};

// A null or out-of-range argument, or a missing settings store.
class InvalidArgumentException : public LogicException
{
public:
    InvalidArgumentException() = default;
    explicit InvalidArgumentException(QString const& message) : LogicException(message) {}
};

// Reading or writing a file failed.
class IOException : public HDRException
{
public:
    IOException() = default;
    explicit IOException(QString const& message) : HDRException(message) {}
};

// An allocation failed; always "out of memory".
class OutOfMemoryException : public HDRException
{
public:
    OutOfMemoryException() : HDRException(QStringLiteral("out of memory")) {}
};

// An operation the class does not offer.
class NotSupportedException : public HDRException
{
public:
    NotSupportedException() = default;
};

// The user cancelled the task or the blocking wait.
class CancellationException : public HDRException
{
public:
    CancellationException() = default;
};

// An image lacks the capture time that grouping by time needs.
class MissingTimeInfoException : public HDRException
{
public:
    MissingTimeInfoException() = default;
};
