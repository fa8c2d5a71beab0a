// Reads arbitrary bytes as the lobby's watch stream, whole and in two chunks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/QelInternetServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CQelInternetServer whole;
    CString pending(text);
    whole.ProcessServerStream(pending);

    CQelInternetServer split;
    CString first(text.substr(0, size / 2));
    split.ProcessServerStream(first);
    first += CString(text.substr(size / 2));
    split.ProcessServerStream(first);
    return 0;
}
