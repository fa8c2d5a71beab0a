// Reads arbitrary bytes as the update page's reply. Nothing may leave the
// buffer, keep more files than the cap, or take long.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/UpdaterCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CUpdaterCode* updater = new CUpdaterCode();
    updater->Start(0, nullptr);
    updater->ReadReply(std::string(reinterpret_cast<const char*>(data), size));
    if (updater->m_DownloadFiles.size() > CUpdaterCode::kMaxListedFiles) __builtin_trap();
    return 0;
}
