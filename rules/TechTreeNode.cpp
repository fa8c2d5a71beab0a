/*
 * Builds the technology tree from a byte stream and counts the leaves under its nodes. A node made
 * with a unit set enters that set's list before its own children are read. Parents hold plain
 * pointers to their children, valid only while the unit set keeps its nodes.
 */
#include "rules/TechTreeNode.h"

#include <memory>

#include "core/ByteStream.h"
#include "rules/RecordReading.h"
#include "rules/Unitset.h"

using namespace qel::rules;

CTechTreeNode* CTechTreeNode::Create(CUnitset* unitset, CTechTreeNode* parent) {
    auto node = std::make_unique<CTechTreeNode>(unitset, parent);
    CTechTreeNode* raw = node.get();
    if (unitset) {
        unitset->AddTechTreeNode(std::move(node));
        return raw;
    }
    // With no unit set the caller owns the node and must delete it.
    return node.release();
}

CTechTreeNode* CTechTreeNode::AddChild() {
    // Without a unit set nothing would own the child.
    if (!m_pUnitset) return nullptr;
    CTechTreeNode* child = Create(m_pUnitset, this);
    m_children.push_back(child);
    return child;
}



bool CTechTreeNode::Deserialize(CByteStream& stream) { return Deserialize(stream, 0); }

bool CTechTreeNode::Deserialize(CByteStream& stream, int depth) {
    stream.GetByte();  // version
    m_strName = ReadText(stream, true);
    // Each child takes at least its version byte, an empty name and a count.
    int count = ReadCount32(stream, 6);
    // A childless node at depth 200 is accepted; one with children there marks the stream as
    // overrun, so the whole read fails.
    if (count > 0 && depth >= kMaxDepth) {
        stream.SetOverrun();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        CTechTreeNode* child = AddChild();
        if (!child || !child->Deserialize(stream, depth + 1)) return false;
    }
    return !stream.HasOverrun();
}

void CTechTreeNode::ComputeLeafCounts() {
    // Breadth first, then summed from the deepest nodes up.
    std::vector<CTechTreeNode*> order{this};
    // Indexing is needed because push_back can move the vector's storage and invalidate iterators.
    for (size_t i = 0; i < order.size(); ++i)
        for (CTechTreeNode* child : order[i]->m_children) order.push_back(child);
    // Children sit after their parent in the order, so going backwards finds their counts
    // finished.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        CTechTreeNode* node = *it;
        int32_t sum = 0;
        for (const CTechTreeNode* child : node->m_children) sum += child->m_iLeafCount;
        // A node over two leaves and a child counting 3 gets 1 + 1 + 3 = 5.
        node->m_iLeafCount = sum == 0 ? 1 : sum;
    }
}
