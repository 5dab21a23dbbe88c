// An option list of changes that also names the receivers the change is
// meant for (each compares the hash string of its top window); no hashes
// means every receiver.
#pragma once

#include "core/base/BString.h"
#include "options/OptionList.h"

#include <list>

class OptionChangeList : public OptionList
{
public:
    // Holds no option; every cell holds the option's default, so add()
    // makes an option present at its default. The argument is not used.
    explicit OptionChangeList(bool unused = true);
    OptionChangeList(const OptionChangeList& other);
    OptionChangeList& operator=(const OptionChangeList& other);

    void appendHash(const BString& hash);
    // Whether an entry equals the hash exactly; false for null.
    bool containsHash(const BString* hash) const;
    int countHash() const;

    // Walk the hashes: each moves the cursor (to the first entry, or on to
    // the next) and returns the entry there, or null past the last one.
    BString* firstHash();
    BString* nextHash();

private:
    std::list<BString> m_hashes;
    std::list<BString>::iterator m_cursor;
};
