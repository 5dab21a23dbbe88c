// The creator policy of commands that read one image and write a result of
// the same geometry. The result is a clone of the source (new buffer, same
// record); both are wrapped without copying. The policy record lives on the
// engine entry's stack and frees its wrappers with it; the pixels stay with
// the images.
//
// ConfigPolicy provides `OptionsType` and
// `static void config(Command&, OptionsType const&)`, which copies the
// engine's options into the command.
#pragma once

#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "engine/base/BaseData.h"

#include <memory>

template <typename T, typename Command, typename ConfigPolicy, typename AllocTrait = void>
class ConstDataCommandCreatorPolicy
{
public:
    typedef typename ConfigPolicy::OptionsType OptionsType;

    ConstDataCommandCreatorPolicy(HDRImage const* source, HDRImage* result, OptionsType const* options)
        : m_source(source), m_result(result), m_options(options)
    {
    }
    ~ConstDataCommandCreatorPolicy()
    {
        delete m_resultData;
        delete m_sourceData;
    }

    ConstDataCommandCreatorPolicy(ConstDataCommandCreatorPolicy const&) = delete;
    ConstDataCommandCreatorPolicy& operator=(ConstDataCommandCreatorPolicy const&) = delete;

    Command* allocateCommand()
    {
        // An image whose shared record reports more than its own buffer holds
        // (a copy made before another sharer's realloc) cannot be wrapped.
        if (!m_source->geometryFitsBuffer())
            throw InvalidArgumentException(QStringLiteral("image geometry exceeds its pixel buffer"));
        *m_result = m_source->clone();
        const int width = m_source->width();
        const int height = m_source->height();
        m_sourceData = new HDREngine::BaseData<T const>(reinterpret_cast<T const*>(m_source->constBits()), width,
                                                         height, 3);
        m_resultData = new HDREngine::BaseData<T>(reinterpret_cast<T*>(m_result->bits()), width, height, 3, false);
        return new Command(m_sourceData, m_resultData);
    }

    Command* create()
    {
        std::unique_ptr<Command> command(allocateCommand());
        if (m_options) {
            ConfigPolicy::config(*command, *m_options);
        } else {
            const OptionsType defaults{};
            ConfigPolicy::config(*command, defaults);
        }
        return command.release();
    }

    HDREngine::BaseData<T const>* sourceData() const { return m_sourceData; }
    HDREngine::BaseData<T>* resultData() const { return m_resultData; }

private:
    HDRImage const* m_source;
    HDRImage* m_result;
    HDREngine::BaseData<T const>* m_sourceData = nullptr;
    HDREngine::BaseData<T>* m_resultData = nullptr;
    OptionsType const* m_options;
};
