/*
 * Files object pointers in square buckets over the world and answers range queries by passing over
 * buckets too far off to matter. SetWorld supplies the settings and sizes the grid before
 * AddObject can file anything. MoveObject has to follow a position change, and it relies on the
 * bucket recorded in the object to find the list to take it from. The grid stores plain pointers
 * and deletes none of them.
 */
#include "world/PoiBucketGrid.h"

#include <algorithm>
#include <cmath>

#include "world/FloatToInt.h"
#include "world/WorldBuildDesc.h"

namespace {

// ceil(size / 100) for the bucket count of an axis, bounded.
int BucketsFor(int size) {
    if (size <= 0) return 0;
    // Widened before adding, since size + 99 could overflow an int. A size of 250 gives 349 / 100
    // = 3 buckets, the last half outside the world.
    const long long count = (static_cast<long long>(size) + CPoiBucketGrid::kBucketSize - 1) / CPoiBucketGrid::kBucketSize;
    return static_cast<int>(std::min<long long>(count, CPoiBucketGrid::kMaxBucketsPerAxis));
}

int ClampIndex(float coordinate, int count) {
    const int index = TruncateToInt(static_cast<double>(coordinate) / CPoiBucketGrid::kBucketSize);
    // Needs a count of at least 1, because clamping to an upper bound below 0 is undefined;
    // callers turn back on an empty grid first. With 3 buckets, 420 is pulled from 4 back to 2.
    return std::clamp(index, 0, count - 1);
}

// Half the bucket's diagonal, taken as 50 x 1.42.
constexpr float kBucketReach = 71.0f;

}  // namespace

void CPoiBucketGrid::Reset() {
    m_pSettings = nullptr;
    // With the sizes left as they were, UpdateSize would take the same world as unchanged and
    // return with no buckets.
    m_iCachedWidth = 0;
    m_iCachedHeight = 0;
    m_fLargestViewRange = 0.0f;
    m_fLargestAttackRange = 0.0f;
    m_iColumns = 0;
    m_iRows = 0;
    m_Buckets.clear();
}

void CPoiBucketGrid::SetWorld(const CWorldBuildDesc* pSettings) {
    m_pSettings = pSettings;
    UpdateSize();
}

void CPoiBucketGrid::UpdateSize() {
    if (!m_pSettings) return;
    const int width = m_pSettings->m_iWorldWidth;
    const int height = m_pSettings->m_iWorldHeight;
    if (width == m_iCachedWidth && height == m_iCachedHeight) return;
    m_iCachedWidth = width;
    m_iCachedHeight = height;
    Resize(BucketsFor(width), BucketsFor(height));
}

void CPoiBucketGrid::Resize(int columns, int rows) {
    columns = std::clamp(columns, 0, kMaxBucketsPerAxis);
    rows = std::clamp(rows, 0, kMaxBucketsPerAxis);
    // Sizes that round to the same counts keep the buckets and their contents: widths 210 and 290
    // both give 3 columns.
    if (columns == m_iColumns && rows == m_iRows) return;
    m_iColumns = columns;
    m_iRows = rows;
    m_Buckets.clear();
    m_Buckets.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
}

void CPoiBucketGrid::ComputeBucket(const IPoiBucketObject& object, int& column, int& row) const {
    float x = 0.0f, y = 0.0f;
    object.GetBucketPosition(x, y);
    if (m_pSettings) m_pSettings->WrapPoint(x, y);
    column = ClampIndex(x, m_iColumns);
    row = ClampIndex(y, m_iRows);
}

void CPoiBucketGrid::NoteRanges(const IPoiBucketObject& object) {
    // The maxima only rise here; an object whose range later shrinks leaves them standing until
    // Clear or Reset.
    m_fLargestViewRange = std::max(m_fLargestViewRange, object.GetMaxViewRange());
    m_fLargestAttackRange = std::max(m_fLargestAttackRange, object.GetMaxAttackRange());
}

void CPoiBucketGrid::AddObject(IPoiBucketObject* pObject) {
    if (!pObject) return;
    UpdateSize();
    if (m_Buckets.empty()) {
        pObject->SetBucket(IPoiBucketObject::kNoBucket, IPoiBucketObject::kNoBucket);
        return;
    }
    int column = 0, row = 0;
    ComputeBucket(*pObject, column, row);
    NoteRanges(*pObject);
    pObject->SetBucket(column, row);
    m_Buckets[column + row * m_iColumns].push_back(pObject);
}

void CPoiBucketGrid::MoveObject(IPoiBucketObject* pObject) {
    if (!pObject || m_Buckets.empty()) return;
    float x = 0.0f, y = 0.0f;
    pObject->GetBucketPosition(x, y);
    if (m_pSettings) m_pSettings->WrapPoint(x, y);
    // Most moves stay inside the bucket: a position within its square gives
    // its column and row without the divisions (a float inside
    // [100 c, 100 c + 100) divides to c and a fraction short of c + 1).
    const int oldColumn = pObject->GetBucketColumn();
    const int oldRow = pObject->GetBucketRow();
    auto inside = [](float v, int index) {
        const float low = static_cast<float>(index * kBucketSize);
        return v >= low && v < low + static_cast<float>(kBucketSize);
    };
    // An unfiled object (-10) fails IsInGrid and goes on to be filed. One clamped in from outside
    // the world fails the square test and is settled by the index comparison below.
    if (IsInGrid(oldColumn, oldRow) && inside(x, oldColumn) && inside(y, oldRow)) return;
    const int column = ClampIndex(x, m_iColumns);
    const int row = ClampIndex(y, m_iRows);
    if (column == oldColumn && row == oldRow) return;
    NoteRanges(*pObject);
    // Must run before SetBucket, which overwrites the only record of the old list.
    if (IsInGrid(pObject->GetBucketColumn(), pObject->GetBucketRow())) {
        auto& old = m_Buckets[pObject->GetBucketColumn() + pObject->GetBucketRow() * m_iColumns];
        old.erase(std::remove(old.begin(), old.end(), pObject), old.end());
    }
    pObject->SetBucket(column, row);
    m_Buckets[column + row * m_iColumns].push_back(pObject);
}

void CPoiBucketGrid::Clear() {
    m_fLargestViewRange = 0.0f;
    m_fLargestAttackRange = 0.0f;
    for (auto& bucket : m_Buckets) {
        for (IPoiBucketObject* pObject : bucket) pObject->SetBucket(IPoiBucketObject::kNoBucket, IPoiBucketObject::kNoBucket);
        bucket.clear();
    }
}

void CPoiBucketGrid::FindWithinRange(float x, float y, float range, std::vector<IPoiBucketObject*>& found) const {
    found.clear();
    if (!m_pSettings) return;
    for (int c = 0; c < m_iColumns; ++c) {
        for (int r = 0; r < m_iRows; ++r) {
            const float centreX = static_cast<float>(kBucketSize * c + kBucketSize / 2);
            const float centreY = static_cast<float>(kBucketSize * r + kBucketSize / 2);
            // A bucket is searched if its nearest corner could be in range: at range 100, a centre
            // 165 away passes (165 - 71 = 94), one 180 away does not (109). The negated test also
            // skips a NaN distance.
            if (!(range >= m_pSettings->GetDistance(centreX, centreY, x, y) - kBucketReach)) continue;
            for (IPoiBucketObject* pObject : m_Buckets[c + r * m_iColumns]) {
                float ox = 0.0f, oy = 0.0f;
                pObject->GetBucketPosition(ox, oy);
                if (range >= m_pSettings->GetDistance(ox, oy, x, y)) found.push_back(pObject);
            }
        }
    }
}

const std::vector<IPoiBucketObject*>& CPoiBucketGrid::GetBucket(int column, int row) const {
    static const std::vector<IPoiBucketObject*> kEmpty;
    return IsInGrid(column, row) ? m_Buckets[column + row * m_iColumns] : kEmpty;
}
