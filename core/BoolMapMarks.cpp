#include "core/BoolMapMarks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include "core/BoolMap.h"
#include "core/CircleCover.h"
#include "core/CircleSpans.h"

void CBoolMapMarks::Resize(int width, int height) {
    Clear();
    m_iWidth = std::max(width, 0);
    m_iHeight = std::max(height, 0);
    // One band more than the cells need: a span's second word may be written with nothing in it.
    m_iBands = (m_iWidth + 63) / 64 + 1;
    m_Bits.assign(static_cast<size_t>(m_iBands) * static_cast<size_t>(m_iHeight), 0);
    m_RowMarks.assign((static_cast<size_t>(m_iHeight) + 63) / 64, 0);
}

bool CBoolMapMarks::IsEmpty() const {
    return std::all_of(m_RowMarks.begin(), m_RowMarks.end(), [](uint64_t word) { return word == 0; });
}

// Calls visit(y) for each row holding marks, in order, and forgets that it does.
template <typename Visit>
static void TakeMarkedRows(std::vector<uint64_t>& rowMarks, Visit visit) {
    for (size_t w = 0; w < rowMarks.size(); ++w) {
        for (uint64_t bits = rowMarks[w]; bits != 0; bits &= bits - 1)
            visit(static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
        rowMarks[w] = 0;
    }
}

void CBoolMapMarks::Clear() {
    TakeMarkedRows(m_RowMarks, [this](int y) {
        for (int band = 0; band < m_iBands; ++band) Word(band, y) = 0;
    });
}

// Inlined into the circles' row loops: a call per row would cost more than the row.
[[gnu::always_inline]] inline void CBoolMapMarks::SetSpan(int y, int x0, int x1) {
    const int first = x0 / 64;
    const int last = x1 / 64;
    const uint64_t head = ~uint64_t{0} << (x0 % 64);
    const uint64_t tail = ~uint64_t{0} >> (63 - x1 % 64);
    // Spans of one or two words, the usual ones, without a branch.
    if (last - first <= 1) {
        const bool one = first == last;
        Word(first, y) |= one ? head & tail : head;
        Word(first + 1, y) |= one ? 0 : tail;
    } else {
        Word(first, y) |= head;
        for (int band = first + 1; band < last; ++band) Word(band, y) = ~uint64_t{0};
        Word(last, y) |= tail;
    }
    m_RowMarks[static_cast<size_t>(y) / 64] |= uint64_t{1} << (y % 64);
}

template <typename Spans>
void CBoolMapMarks::MarkSpans(const CBoolMap& map, Spans spans) {
    if (map.GetWidth() != m_iWidth || map.GetHeight() != m_iHeight) Resize(map.GetWidth(), map.GetHeight());
    if (m_iWidth <= 0 || m_iHeight <= 0) return;
    const bool wrapX = map.GetWrapX();
    const bool wrapY = map.GetWrapY();
    const int width = m_iWidth;
    const int height = m_iHeight;
    spans(!wrapY, height, [&](int r, int c0, int c1) {
        const int y = wrapY ? qel::WrapIndex(r, height) : r;
        if (y < 0 || y >= height) return;
        if (c0 >= 0 && c1 < width) {
            SetSpan(y, c0, c1);
            return;
        }
        qel::ForEachRowPart(c0, c1, width, wrapX, [&](int lo, int hi) { SetSpan(y, lo, hi); });
    });
}

// A circle at least a cell clear of every edge: its rows and spans lie on the
// map as they are, so they need no clamping or wrapping. Marks its cells
// beyond old (null: all of them) as MarkSpans would, without the edge handling.
bool CBoolMapMarks::MarkInside(const qel::SCircle& c, const qel::SCircle* old) {
    if (!(c.radius > 0.0f && c.x - c.radius >= 1.0f && c.y - c.radius >= 1.0f &&
          c.x + c.radius < static_cast<float>(m_iWidth - 1) && c.y + c.radius < static_cast<float>(m_iHeight - 1)))
        return false;  // NaN too
    // Rows and spans all lie on the map, so they are set as they come.
    auto set = [this](int y, int c0, int c1) { SetSpan(y, c0, c1); };
    if (old)
        qel::ForEachCircleSpanBeyond(c, *old, false, m_iHeight, set);
    else
        qel::ForEachCircleSpan(c.x, c.y, c.radius, false, m_iHeight, set);
    return true;
}

void CBoolMapMarks::FillCircle(const CBoolMap& map, float cx, float cy, float radius) {
    if (map.GetWidth() != m_iWidth || map.GetHeight() != m_iHeight) Resize(map.GetWidth(), map.GetHeight());
    if (MarkInside({cx, cy, radius}, nullptr)) return;
    MarkSpans(map, [&](bool clampRows, int height, auto span) {
        qel::ForEachCircleSpan(cx, cy, radius, clampRows, height, span);
    });
}

void CBoolMapMarks::FillCircleBeyond(const CBoolMap& map, const qel::SCircle& c, const qel::SCircle& old) {
    if (map.GetWidth() != m_iWidth || map.GetHeight() != m_iHeight) Resize(map.GetWidth(), map.GetHeight());
    if (MarkInside(c, &old)) return;
    // A wrapping row takes a span's parts from one map width to either side:
    // circles that may reach further are marked whole.
    auto near = [&map](const qel::SCircle& k) {
        const float w = static_cast<float>(map.GetWidth());
        const float h = static_cast<float>(map.GetHeight());
        return k.x >= 0.0f && k.x <= w && k.y >= 0.0f && k.y <= h && k.radius * 2.0f < std::min(w, h);
    };
    if (!near(c) || !near(old)) {
        FillCircle(map, c.x, c.y, c.radius);
        return;
    }
    MarkSpans(map, [&](bool clampRows, int height, auto span) {
        qel::ForEachCircleSpanBeyond(c, old, clampRows, height, span);
    });
}

void CBoolMapMarks::FillCircleBeyond(const CBoolMap& map, const qel::SCircle& c, qel::CCircleCover& cover) {
    if (map.GetWidth() != m_iWidth || map.GetHeight() != m_iHeight) Resize(map.GetWidth(), map.GetHeight());
    if (!qel::CCircleCover::Fits(c, m_iWidth, m_iHeight)) {
        FillCircle(map, c.x, c.y, c.radius);
        return;
    }
    // A circle a cell clear of every edge needs no clamping or wrapping (as MarkInside).
    if (c.x - c.radius >= 1.0f && c.y - c.radius >= 1.0f && c.x + c.radius < static_cast<float>(m_iWidth - 1) &&
        c.y + c.radius < static_cast<float>(m_iHeight - 1)) {
        cover.ForEachSpanBeyond(c, false, m_iHeight, [this](int y, int c0, int c1) { SetSpan(y, c0, c1); });
        return;
    }
    MarkSpans(map, [&](bool clampRows, int height, auto span) { cover.ForEachSpanBeyond(c, clampRows, height, span); });
}

void CBoolMapMarks::MergeInto(CBoolMap& map) {
    if (map.GetWidth() != m_iWidth || map.GetHeight() != m_iHeight) {
        Clear();
        return;
    }
    const int bands = m_iBands - 1;  // the spare band stays empty
    TakeMarkedRows(m_RowMarks, [&](int y) {
        // Each run of set bits, found a word at a time.
        int x = 0;
        while (x < m_iWidth) {
            int band = x / 64;
            uint64_t bits = Word(band, y) & (~uint64_t{0} << (x % 64));
            while (bits == 0 && ++band < bands) bits = Word(band, y);
            if (bits == 0) break;
            const int start = band * 64 + std::countr_zero(bits);
            uint64_t clear = ~Word(band, y) & (~uint64_t{0} << (start % 64));
            while (clear == 0 && ++band < bands) clear = ~Word(band, y);
            const int end = clear == 0 ? m_iWidth : std::min(band * 64 + std::countr_zero(clear), m_iWidth);
            map.SetRange(y, start, end - 1);
            x = end;
        }
        for (int band = 0; band < m_iBands; ++band) Word(band, y) = 0;
    });
}
