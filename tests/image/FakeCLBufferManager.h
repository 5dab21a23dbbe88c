// An OpenCL manager stand-in for the tests: buffers are plain host memory of
// the manager's single buffer size, recycled most recently freed first.
#pragma once

#include "image/CLBuffer.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

class FakeCLBufferManager : public CLBufferManager
{
public:
    static constexpr unsigned kBufferSize = 905216;

    explicit FakeCLBufferManager(bool zeroCopy = true) : m_zeroCopy(zeroCopy) {}
    ~FakeCLBufferManager() override
    {
        for (auto& buffer : m_all)
            std::free(buffer->hostPtr);
    }

    bool enabled() override { return true; }
    bool firstQueueZeroCopy() override { return m_zeroCopy; }

    CLBuffer* getBufferPrivate(BufferLocation location, unsigned size) override
    {
        std::lock_guard<std::mutex> locker(m_lock);
        lastRequest = size;
        ++gets;
        for (auto it = m_free.rbegin(); it != m_free.rend(); ++it) {
            if ((*it)->location == location) {
                CLBuffer* buffer = *it;
                m_free.erase(std::next(it).base());
                return buffer;
            }
        }
        auto buffer = std::make_unique<CLBuffer>();
        buffer->byteSize = kBufferSize;
        buffer->location = location;
        buffer->hostPtr = std::malloc(kBufferSize);
        m_all.push_back(std::move(buffer));
        return m_all.back().get();
    }

    void freeBufferPrivate(CLBuffer* buffer) override
    {
        std::lock_guard<std::mutex> locker(m_lock);
        ++frees;
        m_free.push_back(buffer);
    }

    int created() const { return int(m_all.size()); }

    unsigned lastRequest = 0;
    int gets = 0;
    int frees = 0;

private:
    bool m_zeroCopy;
    std::mutex m_lock;
    std::vector<std::unique_ptr<CLBuffer>> m_all;
    std::vector<CLBuffer*> m_free;
};
