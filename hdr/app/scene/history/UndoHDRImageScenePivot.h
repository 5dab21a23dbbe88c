// The fine-tune step's pivot family: one current image with an undo history.
// Records of one kind in a row form a category, which keeps the image its
// records are computed on. Tasks compute images; the pivot only files them.
// GUI thread only.
#pragma once

#include "app/scene/view/HDRImageScenePivot.h"

#include <list>

class UndoCommand;

class UndoHDRImageScenePivot : public HDRImageScenePivot
{
    Q_OBJECT
public:
    explicit UndoHDRImageScenePivot(QObject* parent = nullptr);
    ~UndoHDRImageScenePivot() override;

    // Records `command` (owned from now on) and shows `image`.
    virtual void setImageUndoCommand(UndoCommand* command, HDRImage const& image) = 0;
    virtual void clear() = 0;
    virtual void redo(HDRImage const& image) = 0;
    virtual void undo(HDRImage const& image) = 0;
    virtual bool canRedo() const = 0;
    virtual bool canUndo() const = 0;
    virtual UndoCommand* peekRedoCommand() = 0;
    virtual UndoCommand* peekUndoCommand() = 0;
    virtual UndoCommand* peekCurrentCommand() = 0;
    virtual UndoCommand* findLastestUndoCommand(unsigned int type) const = 0;
    virtual HDRImage peekRedoImage() = 0;
    virtual HDRImage peekUndoImage() = 0;
    virtual HDRImage peekCurrentImage() = 0;

signals:
    void sceneImageChanged();
};

class DefaultUndoHDRImageScenePivot : public UndoHDRImageScenePivot
{
public:
    // A run of records of one type and the image they are computed on. Copies
    // share the records; a category never deletes them.
    class CommandCategory
    {
    public:
        CommandCategory();
        CommandCategory(UndoCommand* command, HDRImage const& image);

        bool isEmpty() const { return m_commands.empty(); }
        int count() const { return int(m_commands.size()); }
        std::list<UndoCommand*> commands() const { return m_commands; }
        unsigned int type() const { return m_type; }
        HDRImage const& image() const { return m_image; }

        UndoCommand* first() const { return m_commands.front(); }
        UndoCommand* last() const { return m_commands.back(); }
        UndoCommand* lastButOne() const { return *std::prev(m_commands.end(), 2); }
        UndoCommand* takeFirst();
        UndoCommand* takeLast();
        // Throw InvalidArgumentException "invalid command push back" for a null
        // record or one of another type.
        void push_front(UndoCommand* command);
        void push_back(UndoCommand* command);

    private:
        void check(UndoCommand* command) const;

        std::list<UndoCommand*> m_commands;
        unsigned int m_type;
        HDRImage m_image;
    };

    DefaultUndoHDRImageScenePivot();
    ~DefaultUndoHDRImageScenePivot() override;

    HDRImage current() const override;
    HDRImage const& currentRef() const { return m_current; }
    // The shown image itself, for tools that change it in place.
    HDRImage& currentRef() { return m_current; }

    void setImageUndoCommand(UndoCommand* command, HDRImage const& image) override;
    void clear() override;
    void redo(HDRImage const& image) override;
    void undo(HDRImage const& image) override;
    // Both false while a clone stroke is open.
    bool canRedo() const override;
    bool canUndo() const override;
    UndoCommand* peekRedoCommand() override;
    UndoCommand* peekUndoCommand() override;
    UndoCommand* peekCurrentCommand() override;
    UndoCommand* findLastestUndoCommand(unsigned int type) const override;
    HDRImage peekRedoImage() override;
    // With a single record in the current category: the image shown before
    // that record, which is the category's own.
    HDRImage peekUndoImage() override;
    HDRImage peekCurrentImage() override;

    std::list<CommandCategory> const& history() const { return m_history; }

private:
    typedef std::list<CommandCategory>::iterator Position;

    void setNormalImageUndoCommand(UndoCommand* command, HDRImage const& image);
    void show(HDRImage const& image);
    static bool sharesPixels(HDRImage const& a, HDRImage const& b);
    void deleteRecords(CommandCategory const& category);
    void deleteAll();

    std::list<CommandCategory> m_history;
    Position m_position;
    HDRImage m_current;
    // A clone stroke's dabs are filed and its last one is not yet: the
    // stroke's before-image still holds the pixels an undo would take back,
    // so neither undo nor redo is offered until the stroke ends.
    bool m_strokeOpen = false;
};
