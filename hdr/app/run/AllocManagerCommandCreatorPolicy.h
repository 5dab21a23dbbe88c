// The creator policy of commands whose result has a geometry of its own
// (turned, cropped, quarter-turned): the allocation trait wraps the source
// and lets the command size the result image; the configuration policy
// copies the options in. The policy lives on the engine entry's stack and
// frees the source wrapper and the result record with it.
//
// ConfigPolicy provides `OptionsType` and
// `static void config(Command&, OptionsType const&)`.
#pragma once

#include "app/run/AllocManagerCommandAllocateTrait.h"
#include "app/images/HDRImage.h"

#include <memory>

template <typename T, typename Command, typename ConfigPolicy>
class AllocManagerCommandCreatorPolicy
{
public:
    typedef typename ConfigPolicy::OptionsType OptionsType;

    AllocManagerCommandCreatorPolicy(HDRImage const* source, HDRImage* result, OptionsType const* options)
        : m_source(source), m_result(result), m_options(options)
    {
    }

    AllocManagerCommandCreatorPolicy(AllocManagerCommandCreatorPolicy const&) = delete;
    AllocManagerCommandCreatorPolicy& operator=(AllocManagerCommandCreatorPolicy const&) = delete;

    Command* create()
    {
        std::unique_ptr<Command> command(m_trait.allocate(*m_source, *m_result));
        if (m_options) {
            ConfigPolicy::config(*command, *m_options);
        } else {
            const OptionsType defaults{};
            ConfigPolicy::config(*command, defaults);
        }
        return command.release();
    }

    AllocManagerCommandAllocateTrait<T, Command>& trait() { return m_trait; }

private:
    HDRImage const* m_source;
    HDRImage* m_result;
    OptionsType const* m_options;
    AllocManagerCommandAllocateTrait<T, Command> m_trait;
};
