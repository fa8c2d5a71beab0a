// JPEG decoding over libjpeg(-turbo). Its errors end in a long jump to a
// function of its own; the read record releases everything afterwards.
#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "platform/File.h"
#include "toolkit/ImageFile.h"

namespace {

// The manager has to stay the first member: libjpeg hands back only its address, and JpegErrorExit
// casts that to the whole record to reach the jump buffer.
struct CJpegError {
    jpeg_error_mgr m_manager;
    std::jmp_buf m_jump;
};

void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<CJpegError*>(info->err)->m_jump, 1); }
void JpegOutputMessage(j_common_ptr) {}

struct CJpegRead {
    std::FILE* m_pFile = nullptr;
    jpeg_decompress_struct m_info{};
    CJpegError m_error{};
    bool m_bCreated = false;
    std::vector<uint8_t> m_pixels;
    int m_iWidth = 0, m_iHeight = 0;

    ~CJpegRead() {
        if (m_bCreated) jpeg_destroy_decompress(&m_info);
        if (m_pFile) std::fclose(m_pFile);
    }
};

// A jump out of here skips destructors, so the locals are plain values and the pixel buffer
// belongs to the caller's record.
bool DecodeJpegSteps(CJpegRead& r) {
    jpeg_create_decompress(&r.m_info);
    r.m_bCreated = true;
    jpeg_stdio_src(&r.m_info, r.m_pFile);
    jpeg_read_header(&r.m_info, TRUE);
    // Checked before the buffer is sized; the product is taken in 64 bits so that two large sides
    // cannot wrap past the limit.
    if (r.m_info.image_width == 0 || r.m_info.image_height == 0 || r.m_info.image_width > kMaxImageSide ||
        r.m_info.image_height > kMaxImageSide ||
        int64_t(r.m_info.image_width) * r.m_info.image_height > kMaxImagePixels)
        return false;
    r.m_info.out_color_space = JCS_EXT_RGBA;  // alpha comes out as 255
    jpeg_start_decompress(&r.m_info);
    const size_t rowBytes = size_t(r.m_info.output_width) * 4;
    r.m_pixels.resize(rowBytes * r.m_info.output_height);
    while (r.m_info.output_scanline < r.m_info.output_height) {
        JSAMPROW row = r.m_pixels.data() + r.m_info.output_scanline * rowBytes;
        jpeg_read_scanlines(&r.m_info, &row, 1);
    }
    jpeg_finish_decompress(&r.m_info);
    r.m_iWidth = static_cast<int>(r.m_info.output_width);
    r.m_iHeight = static_cast<int>(r.m_info.output_height);
    return true;
}

bool DecodeJpeg(CJpegRead& r) {
    // Gives 0 on the direct call and 1 after a jump, which turns a decoding error into false.
    if (setjmp(r.m_error.m_jump)) return false;
    return DecodeJpegSteps(r);
}

}  // namespace

bool CImageFile::LoadJpeg(const CString& path) {
    Take(CString(), 0, 0, {});
    CJpegRead r;
    r.m_pFile = qel::OpenFile(path, "rb");
    if (!r.m_pFile) return false;
    // Fills in the default handlers, so the two replacements must come after it, and all three
    // before jpeg_create_decompress, which can already raise errors.
    r.m_info.err = jpeg_std_error(&r.m_error.m_manager);
    r.m_error.m_manager.error_exit = JpegErrorExit;
    r.m_error.m_manager.output_message = JpegOutputMessage;
    if (!DecodeJpeg(r)) return false;
    Take(path, r.m_iWidth, r.m_iHeight, std::move(r.m_pixels));
    return true;
}
