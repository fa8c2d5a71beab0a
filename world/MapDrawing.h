// What the world's records need of the map view when they draw themselves: the
// label textures made with the application's four label fonts, frame lines,
// the graphics bundle's sprites, unit picture frames, lines, circles, ellipses
// and text labels, and the clock that times blinking and creeping marks. The
// map view implements it over OpenGL and sets it as the current drawing around
// the objects' draw calls; tests pass a recording fake. Panels and dialogs get
// pictures through IPictureSurface.
#pragma once

#include <memory>

#include "platform/String.h"

class CAffineMatrix;
class CMaskedBitmap;
class CUnitImageFrame;
class CUnitPicture;

// A colour of three fractions 0..1.
struct CDrawColour {
    float m_fRed = 0.0f;
    float m_fGreen = 0.0f;
    float m_fBlue = 0.0f;
};

// The same colour from 0..255 components.
inline CDrawColour DrawColourOf(int red, int green, int blue) {
    return {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f, static_cast<float>(blue) / 255.0f};
}

// The graphics bundle's pictures that map objects draw. A kind marked "value"
// is a series of pictures of which the value picks one; the bundle clamps a
// value beyond its series.
enum class EMapSprite {
    // Marks of mobiles
    Selection,         // the selection marker
    Ghost,             // a unit out of sight, where it was last seen
    CombatMark,        // a unit that is fighting
    DirectionArrow,    // value: facing 0..15
    Digit,             // value: the number shown (0..9, larger ones clamp)
    HitPointBar,       // value: hit points, value2: maximum hit points
    UpgradeBar,        // value: upgrade progress in percent 0..100
    EntrenchedBelow,   // under the picture of an entrenched unit
    EntrenchedAbove,   // over it
    FieldOrderIcon,    // value: field order 1, 2, 3, 4, 6; 9 and 10 share one
    AirfieldBuilding,  // value: frame 0 or 1
    ProgressPixel,     // one column of the airfield-building progress bar
    SpaceMark,         // a unit that launches into space
    FullMark,          // a transport full to capacity
    WarningMark,       // a transport carrying what it may not carry
    OutOfFuel,         // where a mobile runs dry
    ExperienceMark,    // value: experience band 1..3
    SpecialSymbol,     // name: the unit template's special symbol
    // Marks of other objects
    CombatMarker,      // value: blink phase 0..4
    PopulationMark,    // value: a city's population
    AmountMark,        // value: a resource site's amount
    EntrenchedPanel,   // value: 0 background, 1 overlay (panel pictures)
    PlayerFlag,        // value: the player whose flag is shown
    NamedFlag,         // name: the flag name
    NeutralFlag,       // an object without owner
    // Pictures of fixed objects and groups (anchored on the object's point)
    CityPicture,       // value: population (size class), value2: picture variant
    AirfieldPicture,
    FortificationPicture,
    ResourcePicture,   // name: the good; value: 1 on land (food: grain, else fish)
    OilDerrick,        // an oil site's second picture; value: 1 on land
    Smoke,             // a city's refugee smoke without its animation; value: frame
    StartLocation,     // a possible starting city (map editor)
    CoastalMark,       // a city by a large body of water
    BuildingPicture,   // name: the building's image path
    MoneyItem,         // a city producing money
    IdleMarker,        // a city with nothing to build
    ForeignCityMarker, // a city whose production the viewer does not know
    UnitCount,         // value: the number of units (a group's members)
    GroupFrame,        // the frame round a group's picture
    // Order markers
    SentryUntilRepaired,
    SentryIndefinite,
    SentryOneTurn,
    SentryTimed,
    DisbandMarker,
    MoveMarker,
    JoinMarker,
    AttackMarker,
    EnterMarker,
    ExitMarker,
    BuildAirfieldMarker,
    UpgradeMarker,
    TargetMarker,
    PathDot,           // value: path style 0 plain, 1 and 2 highlighted
    // Markers objects show on themselves (centred on the point)
    HitNumber,         // the red number 1 of a hit
    DeathMarker,       // the death picture
};

struct CMapSprite {
    EMapSprite m_kind = EMapSprite::Selection;
    int m_iValue = 0;
    int m_iValue2 = 0;
    CString m_strName;
};

// How a sprite or picture frame is drawn: the draw-flag tint of a map object
// (bit 1 red, bit 2 bright, bit 4 blue, bit 8 blink), opacity and scale; a
// colour the tint is multiplied by, and an amount taken off each channel (an
// object out of sight is drawn darker).
struct CSpriteStyle {
    int m_iTintFlags = 0;
    float m_fAlpha = 1.0f;
    float m_fScale = 1.0f;
    CDrawColour m_colour{1.0f, 1.0f, 1.0f};
    float m_fDarken = 0.0f;
};

// One end of a line segment: position in world units, colour and opacity.
struct CLineVertex {
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    CDrawColour m_colour;
    float m_fAlpha = 1.0f;
};

// A texture the map view made; freed with its owner.
class IMapTexture {
public:
    virtual ~IMapTexture() = default;
    // Draws the texture with its top-left corner at (x, y), world units, and at
    // every wrapped copy of that point that is in view.
    virtual void DrawWrapped(float x, float y, const CDrawColour& colour, float alpha) = 0;
};

// Every position below is in world units; everything is drawn at the position
// and at every wrapped copy of it that is in view.
class IMapDrawing {
public:
    virtual ~IMapDrawing() = default;

    // Renders text with the application's label font of the size class (1-4)
    // into two textures, the left 256 pixels and the next 256; returns the
    // width of the rendered text in pixels.
    virtual int RenderLabelText(const CString& text, int sizeClass, std::unique_ptr<IMapTexture>& left,
                                std::unique_ptr<IMapTexture>& right) = 0;
    // Outlines the rectangle (world units) with lines one pixel wide.
    virtual void DrawFrame(int left, int top, int right, int bottom, const CDrawColour& colour) = 0;
    // The border-mark sprite tinted, at (x, y) and at every wrapped copy in view.
    virtual void DrawBorderMark(float x, float y, const CDrawColour& colour, float alpha) = 0;

    // A sprite of the graphics bundle at (x, y) (its anchor there).
    virtual void DrawSprite(const CMapSprite& sprite, float x, float y, const CSpriteStyle& style) = 0;
    // A unit picture frame (rotation, combat or animation frame) at (x, y).
    virtual void DrawUnitFrame(const CUnitImageFrame& frame, float x, float y, const CSpriteStyle& style) = 0;
    // The frame stretched to width x height world units, centred on (x, y).
    // By default scaled evenly to the height.
    virtual void DrawUnitFrameStretched(const CUnitImageFrame& frame, float x, float y, float width, float height,
                                        float alpha);
    // A straight segment of the width in pixels, colour and opacity blended
    // from one end to the other.
    virtual void DrawLine(const CLineVertex& from, const CLineVertex& to, float width) = 0;
    // An ellipse outline with semi-axes rx and ry, the rx axis turned by the
    // angle (degrees, clockwise on screen) from the x axis.
    virtual void DrawEllipse(float centreX, float centreY, float rx, float ry, float angleDegrees,
                             const CDrawColour& colour, float alpha, float width) = 0;
    void DrawCircle(float centreX, float centreY, float radius, const CDrawColour& colour, float alpha,
                    float width) {
        DrawEllipse(centreX, centreY, radius, radius, 0.0f, colour, alpha, width);
    }
    // The missile marker placed by the pose (world units; its height already
    // folded into y). Nothing by default.
    virtual void DrawMissileMarker(const CAffineMatrix& pose) { (void)pose; }
    // Text in the label font of the size class (1-4), top-left at (x, y).
    virtual void DrawLabel(const CString& text, float x, float y, const CDrawColour& colour, float alpha,
                           int sizeClass) = 0;
    // Width in world units of the text in that font.
    virtual int GetLabelWidth(const CString& text, int sizeClass) = 0;

    // The application clock in seconds (times blinking and animation frames)
    // and the application's blink counter.
    virtual double GetClockSeconds() = 0;
    virtual int GetBlinkCounter() = 0;
};

// A picture surface of a panel, list or dialog, in pixels with y growing down.
// Pictures keep out their magenta (255, 0, 255) pixels.
class IPictureSurface {
public:
    virtual ~IPictureSurface() = default;
    // A sprite of the graphics bundle with its anchor at (x, y).
    virtual void DrawSprite(const CMapSprite& sprite, int x, int y) = 0;
    // An interface picture, top-left at (x, y).
    virtual void DrawBitmap(const CMaskedBitmap& picture, int x, int y) = 0;
    // The same with its horizontal centre at x and the vertical centre of its
    // visible pixels at y.
    virtual void DrawBitmapCentred(const CMaskedBitmap& picture, int x, int y) = 0;
    // A unit template's picture, top-left at (x, y).
    virtual void DrawUnitPicture(const CUnitPicture& picture, int x, int y) = 0;
};

// The interface pictures of the marks, for panels, lists and dialogs (a
// city's, a good's, an airfield's or a fortification's picture, large or
// small). The graphics bundle installs itself; until then there are none.
class IMarkPictures {
public:
    virtual ~IMarkPictures() = default;
    // Null when the bundle has no picture for the mark.
    virtual const CMaskedBitmap* GetMarkPicture(const CMapSprite& sprite, bool small) = 0;
};
IMarkPictures* GetMarkPictures();
// Null removes them. The caller keeps ownership.
void SetMarkPictures(IMarkPictures* pictures);

// The drawing the objects' draw calls use: set by the map view around them,
// null at any other time (the draw calls then do nothing).
IMapDrawing* GetCurrentMapDrawing();

class CMapDrawingScope {
public:
    explicit CMapDrawingScope(IMapDrawing& drawing);
    ~CMapDrawingScope();
    CMapDrawingScope(const CMapDrawingScope&) = delete;
    CMapDrawingScope& operator=(const CMapDrawingScope&) = delete;

private:
    IMapDrawing* m_pPrevious;
};
