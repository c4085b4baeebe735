// CImage: the one drawable 2D element. A small mesh of pre-transformed
// vertices (screen pixels) with one texture, built as a line of text, a quad,
// a nine-slice frame or a sprite (a quad whose texture the image owns). It is
// moved, rotated, scaled, recoloured, rescaled and animated by keyframes, and
// drawn with one indexed draw, binding only what the renderer has not bound.
//
// Ownership: text, quad and frame images copy their font's or style's
// texture handle without a reference and must not outlive that font or
// style; a sprite holds a texture reference of its own. Transformations edit
// the shadow copy of the vertices; only Refresh puts them on the device.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ResourceHandle.h"

class CFont;
class CImage;
class CVertexBuffer;
class CIndexBuffer;
class TiXmlElement;

// Kinds.
const int IMAGE_KIND_TEXT = 0;
const int IMAGE_KIND_FRAME = 1;
const int IMAGE_KIND_QUAD = 2;
const int IMAGE_KIND_SPRITE = 3;

// Description flags.
const uint32_t IMAGE_HOLLOW = 0x1;
const uint32_t IMAGE_ALIGN_RIGHT = 0x2;
const uint32_t IMAGE_ALIGN_LEFT = 0x4;
const uint32_t IMAGE_ALIGN_CENTER = 0x8;
const uint32_t IMAGE_ALIGN_TOP = 0x10;
const uint32_t IMAGE_ALIGN_BOTTOM = 0x20;
const uint32_t IMAGE_ALIGN_MIDDLE = 0x40;
const uint32_t IMAGE_QUAD = 0x80;
const uint32_t IMAGE_FRAME = 0x100;
const uint32_t IMAGE_TEXT = 0x200;

// D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1: 28 bytes a vertex.
const uint32_t IMAGE_VERTEX_FVF = 0x144;

// The vertex layout of IMAGE_VERTEX_FVF; z is always 0 and rhw always 1.
struct ImageVertex {
    float x;
    float y;
    float z;
    float rhw;
    uint32_t colour;  // ARGB
    float u;
    float v;
};

// Everything an image is built from; a plain value that callers fill in.
struct ImageDesc {
    int32_t left = 0;  // target rectangle in screen pixels; right and bottom exclusive
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint16_t u = 0;  // source region in texels (for a frame: one of its nine cells)
    uint16_t v = 0;
    uint16_t w = 0;
    uint16_t h = 0;
    uint16_t textureWidth = 0;  // turns texels into texture coordinates
    uint16_t textureHeight = 0;
    uint32_t colour = 0;  // ARGB of every vertex
    CFont* font = nullptr;  // text only
    float scale = 0.0f;  // 0 stands for 1
    float rotation = 0.0f;  // radians
    float xOffset = 0.0f;  // pivot of rotation and scaling, relative to the position
    float yOffset = 0.0f;
    std::string text;  // text only
    uint32_t flags = 0;
    ResourceHandle texture{0, false};  // quad and frame; a text build takes its font's
};

// What a text image was last built from, so that it can be rebuilt with
// another text where it now is.
struct ImageTextDesc {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t colour = 0;
    CFont* font = nullptr;
    float scale = 0.0f;
    std::string text;
    uint32_t flags = 0;
};

// One keyframe: active while timeFrom <= time < timeTo; either shows its
// child image (owned by the image whose list holds it) or moves values at
// constant rates from their starts.
struct ImageKeyframe {
    CImage* childImage = nullptr;
    float timeFrom = 0.0f;
    float timeTo = 0.0f;
    float rotationStart = 0.0f;
    float rotationRate = 0.0f;
    float alphaStart = 0.0f;
    float alphaRate = 0.0f;
    float redStart = 0.0f;
    float redRate = 0.0f;
    float greenStart = 0.0f;
    float greenRate = 0.0f;
    float blueStart = 0.0f;
    float blueRate = 0.0f;
    float xScaleStart = 0.0f;
    float yScaleStart = 0.0f;
    float xScaleRate = 0.0f;
    float yScaleRate = 0.0f;
    float xStart = 0.0f;
    float xRate = 0.0f;
    float yStart = 0.0f;
    float yRate = 0.0f;
};

class CImage {
public:
    CImage();
    ~CImage();

    // The renderer lists the buffers by address, and keyframe children are
    // owned: an image is never copied.
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Builds by the first flag set of IMAGE_FRAME, IMAGE_TEXT, IMAGE_QUAD;
    // none of them leaves the image as it was.
    void Create(const ImageDesc& desc);
    void BuildQuad(const ImageDesc& desc);
    void BuildFrame(const ImageDesc& desc);
    // Needs desc.font; a text of spaces only builds no vertices.
    void BuildText(const ImageDesc& desc);
    // Frees vertices, indices and the text description; keeps texture and kind.
    void Release();

    // Builds from an Image element, keyframe animation included. False when
    // the element has no usable type, or its font, style or design is not
    // found (logged); the image is then not usable.
    bool Load(const TiXmlElement* element);

    void Render();
    // Decides culling and uploads the vertices when on screen.
    void Refresh();

    // Integer pixels; moveKeyframes moves the keyframes' start positions too.
    void SetPosition(int x, int y, bool moveKeyframes = false);
    void MoveTo(int x, int y, bool moveKeyframes = false);
    void MoveBy(int dx, int dy, bool moveKeyframes = false);
    void Translate(int dx, int dy, bool moveKeyframes = false);

    // About the pivot (x + x offset, y + y offset); none of these refresh
    // except ScaleBy.
    void RotateBy(float angle);
    void SetRotation(float angle);
    void ApplyScale(float sx, float sy);
    void ScaleBy(float sx, float sy);
    void SetScale(float sx, float sy);
    // Adapts the image to a screen size factor (vertices land on pixel
    // centres); refreshes.
    void Rescale(float factor);

    void SetColor(uint32_t colour);
    // Loads a texture of the image's own (releasing its previous own one);
    // the kind becomes IMAGE_KIND_SPRITE. Returns what the load returned; a
    // failed load leaves the image on texture slot 0.
    bool SetTexture(const char* textureName);

    int GetLeft() const;
    int GetRight() const;
    int GetTop() const;
    int GetBottom() const;

    // Vertex helpers; neither changes position, size, rotation or scales.
    void RotateVertices(float angle);
    void ScaleVertices(float sx, float sy);

    // Keyframe animation.
    void Animate(float dt);
    void RestartAnimation();
    // Largest time to of the keyframes; 0 without keyframes.
    float GetAnimationLength() const;

    // Text images only: the text, or "" for other kinds; SetText rebuilds in
    // place and does nothing for other kinds.
    std::string GetText() const;
    void SetText(const std::string& text);

    // State, for owners and tests.
    int GetKind() const { return m_kind; }
    ResourceHandle GetTexture() const { return m_texture; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    float GetRotation() const { return m_rotation; }
    float GetXScale() const { return m_xScale; }
    float GetYScale() const { return m_yScale; }
    float GetRescaleFactor() const { return m_rescaleFactor; }
    float GetXOffset() const { return m_xOffset; }
    float GetYOffset() const { return m_yOffset; }
    bool IsCulled() const { return m_culled; }
    int GetSkippedTriangles() const { return m_skippedTriangles; }
    bool IsRunning() const { return m_running; }
    bool IsPlayOnce() const { return m_playOnce; }
    double GetAnimationTime() const { return m_animationTime; }
    CImage* GetCurrentImage() const { return m_current; }
    const std::vector<ImageKeyframe>& GetKeyframes() const { return m_keyframes; }
    const ImageTextDesc* GetTextDesc() const { return m_textDesc.get(); }
    // Vertex count of the shadow copy (0 when the image has no vertices).
    uint32_t GetVertexCount() const;
    uint32_t GetIndexCount() const;
    // The shadow copy of vertex i; i must be below GetVertexCount().
    const ImageVertex& GetVertex(uint32_t i) const;
    const CVertexBuffer& GetVertexBuffer() const { return *m_vertexBuffer; }
    const CIndexBuffer& GetIndexBuffer() const { return *m_indexBuffer; }

private:
    void SetupTransform(const ImageDesc& desc);
    ImageVertex* Vertices();
    bool HasVertices() const;
    void ReadAnimation(const TiXmlElement* animation);

    int m_skippedTriangles = 0;
    ResourceHandle m_texture;
    // Held through pointers so that their address stays fixed while the
    // renderer lists them.
    std::unique_ptr<CVertexBuffer> m_vertexBuffer;
    std::unique_ptr<CIndexBuffer> m_indexBuffer;
    float m_width = 0.0f;
    float m_x = 0.0f;
    float m_height = 0.0f;
    float m_y = 0.0f;
    float m_rotation = 0.0f;
    float m_xScale = 0.0f;
    float m_yScale = 0.0f;
    float m_rescaleFactor = 1.0f;
    float m_xOffset = 0.0f;
    float m_yOffset = 0.0f;
    int m_kind = IMAGE_KIND_QUAD;
    bool m_culled = false;
    std::unique_ptr<ImageTextDesc> m_textDesc;
    bool m_playOnce = false;
    bool m_running = false;
    double m_animationTime = 0.0;
    double m_animationLength = 0.0;
    CImage* m_current = nullptr;
    std::vector<ImageKeyframe> m_keyframes;
};
