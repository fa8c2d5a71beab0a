// CUnitTemplateImage: the picture, the sixteen rotation frames, the combat
// frames, the idle, movement and die animations, the shot animations and the
// sounds of one kind of unit. Read from a folder "Data\Images\Units\<name>\"
// with "_ImageDesc.unit" and its frame files, or from one "<name>.unit2"
// file that holds the frames themselves; the unit-image editor writes the
// latter. Names from rules files are checked as bare file names before they
// reach a path, and every count read from a file is bounded.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "rules/UnitAnimationSequence.h"
#include "rules/UnitImageFrame.h"
#include "rules/UnitPicture.h"

class CByteStream;
class CStringData;

// One shot animation of a unit image; its Name is what a template's combat
// animation description refers to.
class CUnitTemplateCombatAnimationImage {
public:
    CUnitTemplateCombatAnimationImage() = default;

    // Names the animation after the animation path, takes the file base and
    // the centre, loads the frames (when there is a path) and the sound.
    void Load(const CString& base, int x, int y);
    void Write(CByteStream& stream) const;
    // False when the record is cut short.
    bool Read(CByteStream& stream);
    void ClearAnimation() { m_Animation.Clear(); }

    CString m_strName;           // the key the unit templates use
    CString m_strDefaultPause;   // DefaultPauseBetweenAnimations as written
    CString m_strAnimationPath;  // file base of the shot animation
    CString m_strSound;          // file name under "Data\Sound\"
    CUnitAnimationSequence m_Animation;
};

class CUnitTemplateImage {
public:
    static constexpr int kMaxImages = 16;    // rotation and combat frames held
    static constexpr int kNoCenter = 999;    // ImageCenterX/Y not given

    CUnitTemplateImage();
    ~CUnitTemplateImage();
    CUnitTemplateImage(const CUnitTemplateImage&) = delete;
    CUnitTemplateImage& operator=(const CUnitTemplateImage&) = delete;

    // Reading
    // Reads "Data\Images\Units\<name>\_ImageDesc.unit" and the picture. False
    // when the name is not a bare file name, the file cannot be opened (message
    // 133), the program is too old (message 134) or no first frame exists
    // (a line in "Errors.txt"); the image is then left without frames.
    bool ReadImageDesc(const CString& name);
    // The same from a description already parsed (the part after opening).
    bool ReadImageDescData(const CString& name, const CStringData& desc);
    // Reads "<name>" (".unit2" added when missing) from the user's unit images,
    // else from "Data\Images\Units\". False, image left empty, when the name is
    // not a bare file name or the file cannot be loaded or is damaged.
    bool ReadUnit2(const CString& fileName);
    // The same from the file's bytes.
    bool ReadUnit2Stream(CByteStream& stream);
    // Loads everything and saves the image as "<fileName>" in the user's unit
    // images (the program's folder holds the shipped ones and may be read-only).
    bool WriteUnit2(const CString& fileName);
    // The user's unit images: "Images/Units" in the per-user folder.
    static CString GetUserUnitsFolder();
    // The ".unit2" bytes of the image as it stands.
    void WriteUnit2Stream(CByteStream& stream) const;

    // Loading pictures (each at most once)
    void LoadPicture();
    void LoadSprites();
    // Rotation frames and combat frames of the frame files starting with base.
    void LoadFrames(const CString& base);
    // ".bmp" opaque, ".png" keyed on light grey; then the centre for magenta.
    void LoadPictureFile(const CString& path);
    // The picture made from the default frame (frame 0 of a one-frame image).
    void BuildPictureFromFrame();

    // Queries
    // The own picture when it has a size, else the shared default (may be null).
    const CUnitPicture* GetBitmap() const;
    CUnitPicture& GetPicture() { return m_Picture; }
    // Frame of rotation 0..15 (-1: DefaultRotation); null outside the frames.
    const CUnitImageFrame* GetFrameSprite(int rotation) const;
    const CUnitImageFrame* GetCombatFrameSprite(int rotation) const;
    // "" gives the first shot animation (null when none); otherwise the first
    // whose Name equals the text exactly, or null.
    CUnitTemplateCombatAnimationImage* FindCombatAnimationImage(const CString& name) const;
    int GetCombatAnimationImageCount() const { return static_cast<int>(m_CombatAnimationImages.size()); }
    // The i-th shot animation in the record's order; null outside.
    CUnitTemplateCombatAnimationImage* GetCombatAnimationImage(int i) const {
        return i >= 0 && i < GetCombatAnimationImageCount() ? m_CombatAnimationImages[static_cast<size_t>(i)].get()
                                                            : nullptr;
    }

    const CString& GetName() const { return m_strName; }
    const CString& GetFileName() const { return m_strFileName; }
    const CString& GetFileSuffix() const { return m_strFileSuffix; }
    const CString& GetImageBasePath() const { return m_strImageBasePath; }
    const CString& GetExtraText() const { return m_strExtraText; }
    bool IsNewFormat() const { return m_bNewFormat; }
    bool AreSpritesLoaded() const { return m_bSpritesLoaded; }
    bool IsPictureLoaded() const { return m_bPictureLoaded; }
    int GetNumberOfImages() const { return m_iNumberOfImages; }
    int GetDefaultRotation() const { return m_iDefaultRotation; }
    int GetImageCenterX() const { return m_iImageCenterX; }
    int GetImageCenterY() const { return m_iImageCenterY; }
    float GetFrequencyOfAnimation() const { return m_fFrequencyOfAnimation; }
    const CString& GetSelectSound() const { return m_strSelectSound; }
    const CString& GetIdleAnimationPath() const { return m_strIdleAnimationPath; }
    const CString& GetIdleSound() const { return m_strIdleSound; }
    const CString& GetDieAnimationPath() const { return m_strDieAnimationPath; }
    const CString& GetDieSound() const { return m_strDieSound; }
    CString GetMovementAnimationPath() const { return m_strMovementAnimationPath; }
    CString GetCombatImagePath() const { return m_strCombatImagePath; }
    const CUnitAnimationSequence& GetIdleAnimation() const { return m_IdleAnimation; }
    const CUnitAnimationSequence& GetMovementAnimation() const { return m_MovementAnimation; }
    const CUnitAnimationSequence& GetDieAnimation() const { return m_DieAnimation; }

    // Changing
    // Stores the value and hands it to every frame and animation.
    void SetImageCenterX(int x);
    void SetImageCenterY(int y);
    // Keeps the file-name part of the path, when it is a bare file name.
    void SetSelectSound(const CString& path);
    // Plays the select sound while sound effects are on.
    void PlaySelectSound() const;
    void SetIdleAnimationPath(const CString& path) { m_strIdleAnimationPath = path; }
    void SetMovementAnimationPath(const CString& path) { m_strMovementAnimationPath = path; }
    void SetDieSound(const CString& sound) { m_strDieSound = sound; }
    void SetCombatImagePath(const CString& path) { m_strCombatImagePath = path; }
    void SetName(const CString& name) { m_strName = name; }
    // The description the editor keeps with a ".unit2" image.
    void SetExtraText(const CString& text) { m_strExtraText = text; }
    void SetDefaultRotation(int rotation) { m_iDefaultRotation = rotation; }

    // True when the user's unit images or "Data\Images\Units\" hold the
    // ".unit2" file of that name, or the latter a folder of that name with
    // "_ImageDesc.unit" in it.
    static bool UnitImageExists(const CString& name);

    // Editor operations
    // An image made in the editor is saved as a ".unit2" file.
    void MarkNewFormat() { m_bNewFormat = true; }
    // Eight random digits.
    void NewFileSuffix();
    // The letters and digits of the name (at most 41), "-", the suffix, ".unit2".
    void MakeFileName();
    // single: the path is frame 0 of a one-frame image. Otherwise a path
    // ending "00.png".."15.png" names the sixteen frames.
    void SetFramesFromFile(const CString& path, bool single);
    void SetCombatFramesFromFile(const CString& path);
    // A path ending "-rNN-fNNNN.png" names an animation sequence.
    void SetMovementAnimationFromFile(const CString& path);
    void AddCombatAnimationFromFile(const CString& name, const CString& path);

private:
    // Back to the state of a new image, keeping the name and file name.
    void ResetContent();
    // The folder of a described image, "Data\Images\Units\<name>\".
    CString GetImageFolder() const;

    bool m_bNewFormat = false;         // read from a ".unit2" file
    CString m_strName;                 // image name (the folder of a described image)
    CString m_strFileName;             // folder name or ".unit2" file name
    CString m_strFileSuffix;           // eight digits that make a ".unit2" name unique
    CString m_strImageBasePath;        // common start of the frame file names
    CString m_strExtraText;            // kept in ".unit2" files
    bool m_bSpritesLoaded = false;     // LoadSprites has run
    bool m_bPictureLoaded = false;     // LoadPicture has run
    int m_iDefaultRotation = 10;       // frame of the picture and of rotation -1
    float m_fFrequencyOfAnimation = 0.0f;  // idle animation's frequency value
    CString m_strIdleAnimationPath;
    CString m_strIdleSound;
    CUnitAnimationSequence m_IdleAnimation;
    CString m_strMovementAnimationPath;  // "x" after a ".unit2" read with one
    CUnitAnimationSequence m_MovementAnimation;
    CString m_strDieAnimationPath;
    CString m_strDieSound;
    CUnitAnimationSequence m_DieAnimation;
    CString m_strCombatImagePath;      // "x" after a ".unit2" read with combat frames
    std::array<CUnitImageFrame, kMaxImages> m_CombatFrames;
    std::vector<std::unique_ptr<CUnitTemplateCombatAnimationImage>> m_CombatAnimationImages;
    CString m_strSelectSound;          // file name only
    CUnitPicture m_Picture;            // picture for dialogs and lists
    std::array<CUnitImageFrame, kMaxImages> m_Frames;
    int m_iNumberOfImages = 16;        // rotation frames in use, always 1..16
    int m_iImageCenterX = kNoCenter;
    int m_iImageCenterY = kNoCenter;
};
