#include "core/BoolMapMarks.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "core/BoolMap.h"
#include "core/CircleSpans.h"

void CBoolMapMarks::Resize(int width, int height) {
    Clear();
    m_iWidth = std::max(width, 0);
    m_iHeight = std::max(height, 0);
    // One band more than the cells need: a span's second word may be written with nothing in it.
    m_iBands = (m_iWidth + 63) / 64 + 1;
    m_Bits.assign(static_cast<size_t>(m_iBands) * static_cast<size_t>(m_iHeight), 0);
    m_RowMarked.assign(static_cast<size_t>(m_iHeight), 0);
}

void CBoolMapMarks::Clear() {
    for (int32_t y : m_MarkedRows) {
        for (int band = 0; band < m_iBands; ++band) Word(band, y) = 0;
        m_RowMarked[static_cast<size_t>(y)] = 0;
    }
    m_MarkedRows.clear();
}

// Inlined into FillCircle's row loop: a call per row would cost more than the row.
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
    if (!m_RowMarked[static_cast<size_t>(y)]) {
        m_RowMarked[static_cast<size_t>(y)] = 1;
        m_MarkedRows.push_back(y);
    }
}

void CBoolMapMarks::FillCircle(const CBoolMap& map, float cx, float cy, float radius) {
    if (map.GetWidth() != m_iWidth || map.GetHeight() != m_iHeight) Resize(map.GetWidth(), map.GetHeight());
    if (m_iWidth <= 0 || m_iHeight <= 0) return;
    const bool wrapX = map.GetWrapX();
    const bool wrapY = map.GetWrapY();
    qel::ForEachCircleSpan(cx, cy, radius, !wrapY, m_iHeight, [&](int r, int c0, int c1) {
        const int y = wrapY ? qel::WrapIndex(r, m_iHeight) : r;
        if (y < 0 || y >= m_iHeight) return;
        qel::ForEachRowPart(c0, c1, m_iWidth, wrapX, [&](int lo, int hi) { SetSpan(y, lo, hi); });
    });
}

void CBoolMapMarks::MergeInto(CBoolMap& map) {
    if (map.GetWidth() != m_iWidth || map.GetHeight() != m_iHeight) {
        Clear();
        return;
    }
    const int bands = m_iBands - 1;  // the spare band stays empty
    for (int32_t y : m_MarkedRows) {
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
        m_RowMarked[static_cast<size_t>(y)] = 0;
    }
    m_MarkedRows.clear();
}
