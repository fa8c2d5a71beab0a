// A copy of the picture in the bound framebuffer, kept in a texture with the
// key of everything it was drawn from. A later frame drawn from the same key
// takes the copy (one memory copy for the software renderer) instead of
// drawing it again. Needs the map window's context.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "mapview/gl/GLDraw.h"

class CKeptPicture {
public:
    CKeptPicture() = default;
    ~CKeptPicture();
    CKeptPicture(const CKeptPicture&) = delete;
    CKeptPicture& operator=(const CKeptPicture&) = delete;

    // Copies the kept picture into the bound draw framebuffer when it was
    // kept under this key at this size; false, and nothing drawn, otherwise.
    bool Restore(const std::vector<double>& key, int width, int height);
    // Whether Restore would copy the picture of this key and size.
    bool Holds(const std::vector<double>& key, int width, int height) const;
    // Called once the picture of the key is drawn: keeps a copy when the
    // key is also the previous frame's, so that a picture that changes from
    // frame to frame costs no copies.
    void Offer(const std::vector<double>& key, int width, int height);
    // The same for a picture of gathered quads (a key taken by TakeQuadKey),
    // kept with the quads' records.
    void Offer(const std::vector<double>& key, int width, int height, std::vector<qel::mapgl::KeyRecord>& records);
    // Where the quads the open batch holds back under the key differ from
    // those of the kept picture in a small part of it, over the same
    // underlay (the copy owed to the framebuffer) and view, or one that
    // differs only by the loose part of the key where its damage says:
    // copies the kept picture in, draws the owed underlay and the held quads
    // only within that part, and keeps the result under the new key. False,
    // nothing drawn, where that does not hold.
    // Pixels [x0, x1) x [y0, y1) of the picture.
    struct SArea {
        int x0, y0, x1, y1;
    };
    // A part of the key that may differ from the kept key's all the same:
    // values [from, size - fromEnd) of either key; `damage` gives the
    // pixels where a change of them changes the underlay (false: it cannot
    // tell), from the kept key's values and the new ones.
    struct SLoosePart {
        size_t from = 0, fromEnd = 0;
        std::function<bool(const double* before, size_t beforeCount, const double* after, size_t afterCount,
                           SArea& area)>
            damage;
    };
    bool RedrawChanged(const std::vector<double>& key, int width, int height,
                       std::vector<qel::mapgl::KeyRecord>& records, const SLoosePart* loose = nullptr);
    // Frames drawn so by RedrawChanged since the start (for benches and tests).
    static long long PartRedrawCount();
    // A copy of the kept picture over which `draw` has drawn, since it was
    // kept, every area asked for, each block of 32 x 32 pixels once: `draw`
    // gets the blocks not drawn over yet and draws into the bound
    // framebuffer in the current state. 0 when nothing is kept.
    unsigned CoveredTexture(const std::vector<SArea>& areas,
                            const std::function<void(const std::vector<SArea>&)>& draw);

private:
    void Release();
    unsigned m_texture = 0;
    unsigned m_framebuffer = 0;
    unsigned m_coveredTexture = 0, m_coveredFramebuffer = 0;
    bool m_bCovered = false;              // the copy made since the picture was kept
    std::vector<unsigned char> m_Covered;  // per block: drawn over
    unsigned m_generation = 0;
    int m_nWidth = 0, m_nHeight = 0;
    bool m_bKept = false;
    std::vector<double> m_KeptKey, m_LastKey;
    std::vector<qel::mapgl::KeyRecord> m_Records, m_LastRecords;  // of the kept and the last offered key
};
