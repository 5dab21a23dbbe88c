// Readers of a pivot's current pixels that run off the GUI thread (the area
// chart on the global pool). Image copies share their pixels and tools paint
// the current image in place, so such a reader holds a ticket while it reads,
// and whoever is about to change the pixels in place, or to delete what the
// reader uses, waits until no ticket is out.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

class PixelReaders
{
public:
    // Held by the reader for as long as it reads; may outlive the pivot.
    typedef std::shared_ptr<void> Ticket;

    PixelReaders();
    ~PixelReaders();
    PixelReaders(PixelReaders const&) = delete;
    PixelReaders& operator=(PixelReaders const&) = delete;

    // GUI thread: taken when the reader is handed its image.
    Ticket enter();
    // Blocks until every ticket has been let go of.
    void waitForReaders();
    int count() const;

private:
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable none;
        int readers = 0;
    };
    std::shared_ptr<State> m_state;
};
