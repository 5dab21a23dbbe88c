// The browser's filter record: which ratings, colour labels and flag values
// pass, as one 32-bit flag word, plus how the conditions combine and whether
// selected versions always pass. The filter bar builds it, the top tool bar
// forwards it and the thumbnail filter turns it into an SQL condition.
//
// Flag word, from the lowest bit: bit 0 anyRating (the rating condition is
// off), bits 1-6 rating k, bits 7-12 label k (0 none, 1 red, 2 yellow,
// 3 green, 4 blue, 5 purple), bits 13-15 flag value k (0 none, 1 pick,
// 2 reject), bits 16-31 zero. 0xffff means no condition is active; 0 means
// no specification has been set yet.
#pragma once

#include <QMetaType>
#include <QtGlobal>

struct FilterSpec
{
    static constexpr quint32 kNoCondition = 0xffff;

    quint32 anyRating : 1;
    quint32 rating : 6;
    quint32 label : 6;
    quint32 tag : 3;
    quint32 spare : 16;
    bool matchAny = false;
    bool showSelected = false;

    FilterSpec() : anyRating(0), rating(0), label(0), tag(0), spare(0) {}

    quint32 flagWord() const
    {
        return quint32(anyRating) | quint32(rating) << 1 | quint32(label) << 7 | quint32(tag) << 13
            | quint32(spare) << 16;
    }
    void setFlagWord(quint32 word)
    {
        anyRating = word & 1;
        rating = (word >> 1) & 0x3f;
        label = (word >> 7) & 0x3f;
        tag = (word >> 13) & 0x7;
        spare = (word >> 16) & 0xffff;
    }
    // What the top tool bar shows as an active filter.
    bool isActive() const { return flagWord() != 0 && flagWord() != kNoCondition; }

    friend bool operator==(const FilterSpec& a, const FilterSpec& b)
    {
        return a.flagWord() == b.flagWord() && a.matchAny == b.matchAny && a.showSelected == b.showSelected;
    }
    friend bool operator!=(const FilterSpec& a, const FilterSpec& b) { return !(a == b); }
};

Q_DECLARE_METATYPE(FilterSpec)
