// Reads buildings, airfield improvements, technologies, tree nodes, filters and
// the small saved records from arbitrary bytes, in both the binary and the
// tag-text form, then walks what was read: nothing may leave its buffer, loop
// without end or exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/BCXMLDocument.h"
#include "core/ByteStream.h"
#include "rules/AirfieldImprovement.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildingDescription.h"
#include "rules/CustomFieldOrder.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/TechnologyResearchLevel.h"
#include "rules/Unitset.h"
#include "rules/UnitsubsetFilter.h"

namespace {

// Runs the computations that follow links between the loaded records. Both the binary and the text
// reader end here, so the two forms meet the same walks. The results are thrown away: what counts
// is that each call returns.
void WalkTechnologies(CUnitset& unitset) {
    // Counting starts only at nodes without a parent; a child gets no call of its own from here.
    for (const auto& node : unitset.GetTechTreeNodes())
        if (!node->m_pParent) node->ComputeLeafCounts();
    // The totals are computed in a pass of their own, so every technology has had its turn before
    // the next loop asks for lists sorted by cost.
    for (const auto& tech : unitset.GetTechnologies()) tech->ComputeTotalCost();
    for (const auto& tech : unitset.GetTechnologies()) {
        std::vector<CTechnologyDesc*> sorted;
        tech->GetPrerequisitesSortedByCost(sorted);
        tech->IsRestrictedForSomeUnitsubset();
    }
    for (const auto& building : unitset.GetBuildings()) {
        std::vector<CString> names;
        building->ListRequiredTechnologies(names);
        building->GetMaxViewRange();
    }
}

// The remainder by 8 picks the reader: kind 0x0A is 10, and 10 % 8 = 2 gives the technology loop.
// What the readers return is not looked at, since short or broken records are expected here.
void ReadBinary(uint8_t kind, CByteStream& s) {
    CUnitset unitset;
    switch (kind % 8) {
        case 0: {
            auto b = std::make_unique<CBuildingDescription>(&unitset);
            b->Deserialize(s);
            unitset.AddBuilding(std::move(b));
            break;
        }
        case 1: {
            CAirfieldImprovement a(&unitset);
            a.Deserialize(s);
            break;
        }
        case 2:
        case 3:
            // Several technologies and a tree, then the walks over them.
            while (s.GetRemaining() > 0 && !s.HasOverrun()) {
                // One byte ahead of each record chooses its type: odd for a technology, even for a
                // tree node. Taking it also makes each pass consume input, so the loop ends even
                // if a record reads nothing.
                if (s.GetByte() & 1) {
                    auto t = std::make_unique<CTechnologyDesc>(&unitset);
                    t->Deserialize(s);
                    unitset.AddTechnology(std::move(t));
                } else {
                    CTechTreeNode::Create(&unitset, nullptr)->Deserialize(s);
                }
            }
            WalkTechnologies(unitset);
            break;
        case 4: {
            CUnitsubsetFilter f(&unitset);
            f.Deserialize(s);
            f.IsAllowedForAll();
            break;
        }
        case 5: {
            CTechnologyResearchLevel level;
            level.Read(s);
            break;
        }
        case 6: {
            CBuildCompletion c;
            c.Read(s);
            CString name;
            // The name is read from whatever the completion record left over, so one input reaches
            // both readers.
            ReadNameAnsi(name, s);
            break;
        }
        case 7: {
            CCustomFieldOrder order;
            order.Read(s);
            break;
        }
    }
}

// Looks only at the direct children of the root and skips tags it does not know. The result of the
// parse is not checked, so a partly parsed tree is read as well.
void ReadText(const std::string& text) {
    CBCXMLDocument doc;
    doc.Parse(text);
    CUnitset unitset;
    for (const auto& element : doc.GetRoot().GetChildren()) {
        const std::string& tag = element->GetTag();
        if (tag == "Building") {
            auto b = std::make_unique<CBuildingDescription>(&unitset);
            b->ReadXML(element.get());
            unitset.AddBuilding(std::move(b));
        } else if (tag == "TechDesc") {
            auto t = std::make_unique<CTechnologyDesc>(&unitset);
            t->ReadXML(element.get());
            unitset.AddTechnology(std::move(t));
        } else if (tag == "Tech") {
            CTechTreeNode::Create(&unitset, nullptr)->ReadXML(element.get());
        }
    }
    // Walks only after the last element is in, so a technology can also meet those that stand
    // later in the text.
    WalkTechnologies(unitset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t kind = data[0];
    // The top 16 values select the text form. The other 240 divide evenly by 8, which leaves 30
    // values for each binary case.
    if (kind >= 0xF0) {
        ReadText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        return 0;
    }
    CByteStream s;
    s.WriteRaw(data + 1, static_cast<int>(size - 1));
    s.SetPosition(0);
    ReadBinary(kind, s);
    return 0;
}
