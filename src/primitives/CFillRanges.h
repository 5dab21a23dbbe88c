// Horizontal runs of a fill, in the order they were appended, and the
// rectangle (right and bottom one past the last column and row) they cover.
#pragma once

#include <algorithm>
#include <vector>

struct CFillRange
{
    int start;  // first column
    int end;    // last column (inclusive)
    int row;
};

class CFillRanges
{
public:
    CFillRanges() = default;
    CFillRanges(CFillRanges const& other) = default;
    CFillRanges& operator=(CFillRanges const& other)
    {
        if (this != &other) {
            m_ranges.clear();
            for (CFillRange const& run : other.m_ranges)
                m_ranges.push_back(run);
        }
        return *this;
    }

    // Appends the run, or extends the last run when the new one lies on the
    // same row and starts at most one column past its end (callers append a
    // row's runs left to right; a run of a later row never joins the last
    // row's), and grows `rect` (left, top, right, bottom) over it. A run
    // ending before it starts is ignored.
    template <typename Rect>
    void AddRange(CFillRange run, Rect* rect)
    {
        if (run.end < run.start)
            return;
        if (!m_ranges.empty() && run.row == m_ranges.back().row && run.start <= m_ranges.back().end + 1) {
            CFillRange& last = m_ranges.back();
            last.end = run.end;
            grow(rect, last.start, run.end, last.row);
            return;
        }
        grow(rect, run.start, run.end, run.row);
        m_ranges.push_back(run);
    }

    std::vector<CFillRange> const& ranges() const { return m_ranges; }

private:
    template <typename Rect>
    static void grow(Rect* rect, int start, int end, int row)
    {
        if (!rect)
            return;
        rect->left = std::min(rect->left, start);
        rect->right = std::max(rect->right, end + 1);
        rect->top = std::min(rect->top, row);
        rect->bottom = std::max(rect->bottom, row + 1);
    }

    std::vector<CFillRange> m_ranges;
};
