// CTechTreeNode: one node of the technology tree, a forest of named nodes in
// which a technology's ancestors are its prerequisites. The unit set owns every
// node; nodes enter its list as they are made, parents before children.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/String.h"

class CBCXMLItem;
class CByteStream;
class CUnitset;

class CTechTreeNode {
public:
    CTechTreeNode(CUnitset* unitset, CTechTreeNode* parent) : m_pUnitset(unitset), m_pParent(parent) {}

    // Makes a node and hands it to the unit set's node list; returns it.
    static CTechTreeNode* Create(CUnitset* unitset, CTechTreeNode* parent);

    // Reading (the node and, below it, its children)
    // A "Tech" element: its value is the name, "Children" holds the child "Tech" elements.
    void ReadXML(const CBCXMLItem* element);
    // Byte version, 8-bit name, int32 child count, the children. False on bad
    // or short data and on a tree nested deeper than kMaxDepth.
    bool Deserialize(CByteStream& stream);

    // Leaf count of this node and every node below: the sum of the children's, 1 for a leaf.
    void ComputeLeafCounts();

    // Deepest nesting read; real trees are a few levels deep.
    static constexpr int kMaxDepth = 200;

    CUnitset* m_pUnitset;                    // owner
    CString m_strName;                       // technology name
    int32_t m_iLeafCount = 1;                // leaves below (for the tree window's layout)
    std::vector<CTechTreeNode*> m_children;  // owned by the unit set
    CTechTreeNode* m_pParent;                // null for a root
    bool m_bHidden = false;                  // left out of the tree window (no reader sets it)

private:
    void ReadXML(const CBCXMLItem* element, int depth);
    bool Deserialize(CByteStream& stream, int depth);
    CTechTreeNode* AddChild();
};
