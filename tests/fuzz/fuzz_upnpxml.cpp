// Router descriptions as any device on the network might serve them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/raknet/XmlNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    XmlNode root = XmlNode::ParseString(text, "root");
    // Goes down at most three device levels and stops at an empty node. Level i asks for device
    // number i, so later levels also try an index that may not exist.
    for (int i = 0; i < 3 && !root.IsEmpty(); ++i) {
        root.GetChild("device", i).GetChild("deviceList").GetText(0);
        root.GetAttribute("xmlns");
        root = root.GetChild("device", 0);
    }
    XmlDecodeEntities(text);
    return 0;
}
