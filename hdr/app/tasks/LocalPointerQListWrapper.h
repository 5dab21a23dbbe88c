// A list of pointers that owns its elements: they are deleted with the list,
// on every path out of the scope that holds it.
#pragma once

#include <QList>

namespace Private {

template <typename P>
class LocalPointerQListWrapper : public QList<P>
{
public:
    LocalPointerQListWrapper() = default;
    ~LocalPointerQListWrapper()
    {
        for (P item : *this)
            delete item;
        QList<P>::clear();
    }

    LocalPointerQListWrapper(LocalPointerQListWrapper const&) = delete;
    LocalPointerQListWrapper& operator=(LocalPointerQListWrapper const&) = delete;
};

} // namespace Private
