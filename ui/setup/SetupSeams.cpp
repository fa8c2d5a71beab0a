/*
 * Keeps one factory for the whole program and calls it anew for each upload dialog requested.
 */
#include "ui/setup/SetupSeams.h"

namespace {
PBEMGameUploadFactory g_uploadFactory;
}

void SetPBEMGameUploadFactory(PBEMGameUploadFactory factory) { g_uploadFactory = std::move(factory); }

std::unique_ptr<IPBEMGameUpload> MakePBEMGameUpload() { return g_uploadFactory ? g_uploadFactory() : nullptr; }
