/*
 * Turns the header of an uploaded map or scenario into named listing columns, and a map preview
 * into a short run-folded text. ReadDocumentDetails copies the leading bytes into a stream, lets
 * the header reader for that type parse them, and hands the result to AddMapColumns, which both
 * types share. Free text passes through ListingText, and the preview through EncodeMapPreview,
 * which uses FoldRun for each run of equal cells. No state is kept between calls; the run tables
 * are constant.
 */
#include "DocumentDetails.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/ByteStream.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/WorldFileFrame.h"

namespace {

// Run symbols of each cell code, the longest first (the decoder's table).
struct RunSymbols {
    char cell;
    const char* keys;  // for runs of 2, 3, 4, 8, 16, 32, 64, 128, 256
};
// A key's index in its string is also its index in kRunLengths, so the two tables must stay
// aligned. No key is a digit or 'a', which keeps folded runs distinct from plain cell codes.
constexpr RunSymbols kRuns[] = {
    {'1', "bcdefghij"}, {'2', "klmnop"}, {'3', "qrstuv"}, {'4', "wxyzAB"},
    {'5', "CDEFGH"},    {'6', "IJKLMN"}, {'0', "OPQRSTUVW"},
};
constexpr int kRunLengths[] = {2, 3, 4, 8, 16, 32, 64, 128, 256};

bool IsCellCode(char c) { return (c >= '0' && c <= '9') || c == 'a'; }

// Greedy: takes the longest run length that still fits, writes its key, and repeats on the rest.
// Thirteen cells of '1' become 'e' (8), 'd' (4) and a plain '1'. A cell with only six keys stops
// at 32, so 100 cells of '2' give "pppm".
void FoldRun(char cell, int length, std::string& out) {
    const RunSymbols* symbols = nullptr;
    for (const RunSymbols& r : kRuns)
        if (r.cell == cell) symbols = &r;
    // Codes without a row in kRuns, such as '7' or 'a', get a count of 0 and are written cell by
    // cell.
    const int count = symbols ? static_cast<int>(std::strlen(symbols->keys)) : 0;
    while (length > 0) {
        int k = count - 1;
        while (k >= 0 && kRunLengths[k] > length) --k;
        if (k < 0) {
            out += cell;
            --length;
        } else {
            out += symbols->keys[k];
            length -= kRunLengths[k];
        }
    }
}

// Listing texts go out in 8 bits: what is not plain ASCII, and the characters
// that frame the reply, become decimal character references.
std::string ListingText(const CString& text) {
    std::string out;
    for (wchar_t c : text.Str()) {
        if (c == L'\n' || c == L'\r' || c == L'\t') {
            out += ' ';
        } else if (c >= 32 && c < 127 && c != L'<' && c != L'>' && c != L'&') {
            out += static_cast<char>(c);
        } else if (c > 0 && c <= 0xFFFF) {
            char code[16];
            // At least four digits, so '<' becomes "&#0060;". Zero and values above 0xFFFF match
            // no branch and are dropped.
            std::snprintf(code, sizeof code, "&#%04u;", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

void AddMapColumns(const CHeaderInformationWithMap& header, int players, const CString& description,
                   DocumentColumns& columns) {
    columns.emplace_back("NumberOfPlayers", std::to_string(players));
    columns.emplace_back("MapWidth", std::to_string(header.m_iWidth));
    columns.emplace_back("MapHeight", std::to_string(header.m_iHeight));
    columns.emplace_back("WrapRight", header.m_bWrapLeftRight ? "1" : "0");
    columns.emplace_back("WrapBottom", header.m_bWrapTopBottom ? "1" : "0");
    columns.emplace_back("Description", ListingText(description));
    const std::string thumbnail =
        EncodeMapPreview(header.m_iPreviewWidth, header.m_iPreviewHeight, header.m_strPreviewCells);
    if (!thumbnail.empty()) columns.emplace_back("Thumbnail", thumbnail);
}

}  // namespace

std::string EncodeMapPreview(int width, int height, const std::string& cells) {
    if (width <= 0 || height <= 0 || width > 999 || height > 999) return std::string();
    if (static_cast<long long>(width) * height != static_cast<long long>(cells.size())) return std::string();
    // Exactly "1", six digits and the terminator, which is why sizes above 999 are refused first.
    // A 40 by 25 preview starts "1040025".
    char head[8];
    std::snprintf(head, sizeof head, "1%03d%03d", width, height);
    std::string out = head;
    for (size_t i = 0; i < cells.size();) {
        // Unknown cells count as '0' and join neighbouring zeros. Runs also cross row ends: 3 by 2
        // cells "1111x0" give "1003002dO".
        const char cell = IsCellCode(cells[i]) ? cells[i] : '0';
        size_t j = i + 1;
        while (j < cells.size() && (IsCellCode(cells[j]) ? cells[j] : '0') == cell) ++j;
        FoldRun(cell, static_cast<int>(j - i), out);
        i = j;
    }
    return out;
}

bool ReadDocumentDetails(const std::string& bytes, const std::string& type, DocumentColumns& columns,
                         std::string& error) {
    columns.clear();
    if (type != "map" && type != "scen") return true;
    // Only the frame and the header are read; the rest of the file is not looked at.
    const size_t size = std::min<size_t>(bytes.size(), kWorldFileHeaderLimit);
    CByteStream stream;
    stream.SetLength(static_cast<int>(size));
    if (size > 0) std::memcpy(stream.GetData(), bytes.data(), size);
    stream.SetPosition(0);
    if (type == "map") {
        CHeaderInformationForMap header;
        if (!ReadWorldFileHeader(stream, header)) {
            // The upload page sends this word back as its result.
            error = "BadFile";
            return false;
        }
        AddMapColumns(header, header.m_iPlayers, header.m_strDescription, columns);
    } else {
        CHeaderInformationForScenario header;
        if (!ReadWorldFileHeader(stream, header)) {
            error = "BadFile";
            return false;
        }
        AddMapColumns(header, header.m_iPlayers, header.m_strDescription, columns);
        columns.emplace_back("ScenarioNations", ListingText(header.m_strNations));
        columns.emplace_back("ScenarioUnitsetFileId", ListingText(header.m_strUnitsetFileName));
        columns.emplace_back("ScenarioUnitsetUniqueId", ListingText(header.m_strUnitsetId));
    }
    return true;
}
