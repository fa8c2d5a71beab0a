// What the stand-in lists about an uploaded map or scenario, read from the
// document's own header: players, size, wrap, description, the scenario's
// nations and rules set, and the preview as a thumbnail text.
#pragma once

#include <string>
#include <utility>
#include <vector>

using DocumentColumns = std::vector<std::pair<std::string, std::string>>;

// The shared_files columns the header of a document of that type ("map" or
// "scen") fills. False, with why in error, when the bytes are not such a
// document or its header is damaged; a rules set gives no columns and true.
bool ReadDocumentDetails(const std::string& bytes, const std::string& type, DocumentColumns& columns,
                         std::string& error);

// The thumbnail text of a preview: "1", width and height in three digits each,
// then the cells with runs folded into the decoder's run symbols. Empty when
// the preview is missing or too large to name in three digits.
std::string EncodeMapPreview(int width, int height, const std::string& cells);
