#include "core/ClassIdRegistry.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/ClassIds.h"

namespace {

// The largest id an int32 header (id x 256) can carry without turning negative.
constexpr int kMaxClassId = 0x7FFFFF;

// Function-local tables so that registration from any static initialiser works.
std::vector<std::unique_ptr<CClassIdEntry>>& ClassTable() {
    static std::vector<std::unique_ptr<CClassIdEntry>> table;
    return table;
}

std::map<std::string, ObjectCreator, std::less<>>& TagTable() {
    static std::map<std::string, ObjectCreator, std::less<>> table;
    return table;
}

void GrowFor(int classId) {
    auto& table = ClassTable();
    if (static_cast<size_t>(classId) >= table.size()) table.resize(static_cast<size_t>(classId) + 10);
}

bool IsTagCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool RegisterClassId(int classId, ObjectCreator creator) {
    if (!creator || classId < 0 || classId > kMaxClassId) return false;
    GrowFor(classId);
    ClassTable()[static_cast<size_t>(classId)] = std::make_unique<CClassIdEntry>(classId, creator);
    return true;
}

const CClassIdEntry* GetClassIdEntry(int classId) {
    const auto& table = ClassTable();
    if (static_cast<unsigned>(classId) >= table.size()) return nullptr;
    return table[static_cast<unsigned>(classId)].get();
}

int GetClassIdRegistrySize() { return static_cast<int>(ClassTable().size()); }

void RegisterClassIds() {
    // The creators come from their own subsystems (before or after this call);
    // here the table takes the shape the full set of ids gives it.
    for (int classId : kRegisteredClassIds) GrowFor(classId);
}

bool RegisterTagCreator(const char* tag, ObjectCreator creator) {
    if (!creator || !tag) return false;
    size_t n = std::strlen(tag);
    if (n < 2 || n > 3) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!IsTagCharacter(tag[i])) return false;
    }
    TagTable()[tag] = creator;
    return true;
}

ObjectCreator FindTagCreator(const char* tag) {
    if (!tag) return nullptr;
    const auto& table = TagTable();
    auto it = table.find(std::string_view(tag));
    return it == table.end() ? nullptr : it->second;
}
