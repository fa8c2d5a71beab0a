// CPoiBucketGrid: the authoritative world's spatial index. Every map object is
// filed in a square bucket of 100 x 100 world units, so a range query looks
// only into the buckets whose square can reach the point, across a wrap seam
// too. Used by the turn server's thread under the world's mutex.
#pragma once

#include <vector>

class CWorldBuildDesc;

// What the grid needs of a map object; the map objects implement it. Each
// object records the bucket it is filed in (-10 when in none).
class IPoiBucketObject {
public:
    static constexpr int kNoBucket = -10;

    virtual ~IPoiBucketObject() = default;
    // Position in world units.
    virtual void GetBucketPosition(float& x, float& y) const = 0;
    // The largest view and attack ranges of the object, 0 where it has none.
    virtual float GetMaxViewRange() const = 0;
    virtual float GetMaxAttackRange() const = 0;

    int GetBucketColumn() const { return m_iBucketColumn; }
    int GetBucketRow() const { return m_iBucketRow; }
    void SetBucket(int column, int row) {
        m_iBucketColumn = column;
        m_iBucketRow = row;
    }

private:
    int m_iBucketColumn = kNoBucket;
    int m_iBucketRow = kNoBucket;
};

class CPoiBucketGrid {
public:
    static constexpr int kBucketSize = 100;
    // Buckets per axis at most; larger worlds file their far objects in the edge buckets.
    static constexpr int kMaxBucketsPerAxis = 1000;

    CPoiBucketGrid() = default;
    CPoiBucketGrid(const CPoiBucketGrid&) = delete;
    CPoiBucketGrid& operator=(const CPoiBucketGrid&) = delete;

    // Setting up
    // No world, sizes 0, largest ranges 0, no buckets.
    void Reset();
    // The settings that give size, wrap and distance; then UpdateSize.
    void SetWorld(const CWorldBuildDesc* pSettings);
    // Resizes when the world's size differs from the cached one.
    void UpdateSize();
    // Drops the buckets (objects untouched) and makes columns x rows empty ones.
    void Resize(int columns, int rows);

    // Filing
    // Files the object in the bucket of its wrapped position (edge buckets for
    // positions outside the world); with no buckets it stays in none.
    void AddObject(IPoiBucketObject* pObject);
    // Refiles the object after its position changed; nothing when the bucket is the same.
    void MoveObject(IPoiBucketObject* pObject);
    // Empties every bucket (each object taken out records no bucket) and the largest ranges.
    void Clear();

    // Queries
    // Objects whose position lies within range of (x, y), wrap-aware; bucket
    // by bucket, columns in the outer loop. The list is emptied first.
    void FindWithinRange(float x, float y, float range, std::vector<IPoiBucketObject*>& found) const;
    int GetColumns() const { return m_iColumns; }
    int GetRows() const { return m_iRows; }
    float GetLargestViewRange() const { return m_fLargestViewRange; }
    float GetLargestAttackRange() const { return m_fLargestAttackRange; }
    // The objects of bucket (column, row); empty outside the grid.
    const std::vector<IPoiBucketObject*>& GetBucket(int column, int row) const;

private:
    // Column and row of the object's wrapped position, clamped into the grid.
    void ComputeBucket(const IPoiBucketObject& object, int& column, int& row) const;
    void NoteRanges(const IPoiBucketObject& object);
    bool IsInGrid(int column, int row) const { return column >= 0 && column < m_iColumns && row >= 0 && row < m_iRows; }

    const CWorldBuildDesc* m_pSettings = nullptr;  // size, wrap and distance; not owned
    int m_iCachedWidth = 0;                        // world size the buckets were made for
    int m_iCachedHeight = 0;
    float m_fLargestViewRange = 0.0f;              // of every object filed so far
    float m_fLargestAttackRange = 0.0f;
    int m_iColumns = 0;                            // ceil(width / 100)
    int m_iRows = 0;                               // ceil(height / 100)
    std::vector<std::vector<IPoiBucketObject*>> m_Buckets;  // row-major: c + r x columns
};
