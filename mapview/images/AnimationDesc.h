// The text description of a map animation, "_ImageDesc.anim" in the
// animation's folder: "key = value" lines naming the frame files, the anchor,
// the frame rate, the drawing order, whether it repeats and its sound.
#pragma once

#include <string>

#include "platform/String.h"

struct SAnimationDesc {
    CString m_strFileBase;            // "Data\Images\Animations\<name>\<value>"; empty when not given
    int m_iImageCenterX = 0;          // anchor of the template and its frames
    int m_iImageCenterY = 0;
    float m_fFrameTime = 1.0f / 30;   // seconds per frame
    int m_iDrawOrder = 0;
    bool m_bCyclesInfinitely = false;
    CString m_strSound;               // empty when none
};

// Applies the description's lines, in order, over the defaults. Keys are
// compared whole and case-sensitively after trimming spaces (only spaces);
// a key that starts with "//" is a comment; unknown keys are ignored. Frame
// files and a plain sound name must be bare file names (others are dropped); a
// plain sound lies in the animation's folder; a rate of 0 or less keeps the
// default frame time.
SAnimationDesc ParseAnimationDesc(const CString& animationName, const std::wstring& text);
// The file's bytes as text: UTF-16LE after its byte-order mark, else the ANSI code page.
std::wstring DecodeAnimationDescText(const std::string& bytes);

// Leading digits as a number, 0 when none (as the C library's _wtol / _wtof).
long LeadingInteger(const CString& text);
double LeadingNumber(const CString& text);
