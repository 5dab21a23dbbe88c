// Slots that throw on misuse are called directly by code that handles the
// throw; where Qt delivers the call instead, nothing may unwind through the
// event loop. loggedSlot wraps such a call for a connection: a throw is
// logged with the place named and goes no further.
#pragma once

#include <QtGlobal>

#include <exception>
#include <utility>

template <typename Call>
auto loggedSlot(char const* where, Call call)
{
    return [where, call](auto&&... args) {
        try {
            call(std::forward<decltype(args)>(args)...);
        } catch (std::exception const& error) {
            qWarning("%s: %s", where, error.what());
        }
    };
}
