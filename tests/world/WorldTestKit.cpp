/*
 * Teaches the object reader to build test map objects and events from their saved tags, so that
 * worlds holding them can be loaded.
 */
#include "world/WorldTestKit.h"

#include "core/ClassIdRegistry.h"

namespace qel::test {

void RegisterTestWorldTags() {
    // The initializer of a static runs on the first call only, so later calls register nothing.
    static const bool done = [] {
        RegisterTagCreator("T1", [](CByteStream& stream, CWorldDesc* world) -> std::unique_ptr<CStreamObject> {
            auto poi = std::make_unique<TestPoi>();
            poi->SetWorld(world);
            poi->Deserialize(stream);
            return poi;
        });
        RegisterTagCreator("T2", [](CByteStream& stream, CWorldDesc*) -> std::unique_ptr<CStreamObject> {
            (void)stream.GetStringA();
            return std::make_unique<TestEvent>(stream.GetFloat());
        });
        return true;
    }();
    (void)done;
}

}  // namespace qel::test
