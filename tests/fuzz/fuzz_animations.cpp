// Feeds arbitrary bytes to the object reader with the stored map animations
// registered (image sequences, flashes and the four weapons). Nothing may
// leave the buffer, crash or hang; what reads cleanly is drawn at a few clocks
// in a small world (missiles leave smoke there) and written again.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/MapAnimation.h"
#include "world/MapDrawing.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {
class QuietDrawing : public IMapDrawing {
public:
    int RenderLabelText(const CString&, int, std::unique_ptr<IMapTexture>&, std::unique_ptr<IMapTexture>&) override {
        return 0;
    }
    void DrawFrame(int, int, int, int, const CDrawColour&) override {}
    void DrawBorderMark(float, float, const CDrawColour&, float) override {}
    void DrawSprite(const CMapSprite&, float, float, const CSpriteStyle&) override {}
    void DrawUnitFrame(const CUnitImageFrame&, float, float, const CSpriteStyle&) override {}
    void DrawLine(const CLineVertex&, const CLineVertex&, float) override {}
    void DrawEllipse(float, float, float, float, float, const CDrawColour&, float, float) override {}
    void DrawLabel(const CString&, float, float, const CDrawColour&, float, int) override {}
    int GetLabelWidth(const CString&, int) override { return 0; }
    double GetClockSeconds() override { return 0.0; }
    int GetBlinkCounter() override { return 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterMapAnimationClasses();
        return true;
    }();
    (void)registered;
    static CWorldBuildDesc* settings = [] {
        auto* s = new CWorldBuildDesc;
        s->SetWorldSize(256, 256);
        s->m_bWrapX = true;
        return s;
    }();
    CWorldDesc world(settings, false);
    CByteStream in;
    in.WriteRaw(data, static_cast<int>(size));
    in.SetPosition(0);
    std::unique_ptr<CStreamObject> object = in.ReadObject(nullptr);
    auto* animation = dynamic_cast<CAnimationBase*>(object.get());
    if (!animation) return 0;
    animation->AttachToMapWorld(&world);
    QuietDrawing drawing;
    animation->Start();
    for (double clock : {0.0, 0.1, 0.5, 1e9}) animation->DrawAt(drawing, clock);
    CByteStream out;
    animation->Serialize(out);
    return 0;
}
