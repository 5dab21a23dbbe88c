// A recorded change of the fine-tune history. Command kinds are told apart by
// type ids handed out once at start-up; ids are only compared, never stored.
#pragma once

#include <QString>

class UndoCommand
{
public:
    typedef unsigned int CommandType;

    explicit UndoCommand(unsigned int type);
    UndoCommand(unsigned int type, QString const& text);
    virtual ~UndoCommand();

    virtual int category() const;

    unsigned int type() const { return m_type; }
    QString const& text() const { return m_text; }

    // The requested id when it is still free, else one above the greatest id
    // handed out so far.
    static unsigned int registerCommand(unsigned int requested);

    static unsigned int InitType;

private:
    unsigned int m_type;
    QString m_text;
};

struct SupportedCommandType
{
    static unsigned int RawSetCommand;
};
