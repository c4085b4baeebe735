// EffectAnimation: a small group of animated images shown together (the
// combo, removal and tile effects), anchored at one point and moved as one.
#pragma once
#include <vector>

class CImage;
class TiXmlElement;

// Images of one effect that are made: each effect is built as many times as
// its pool holds (up to 120), and the game's own levels use at most 29.
const int EFFECT_MAX_IMAGES = 64;

struct EffectImage {
    CImage* image = nullptr;  // owned
    int offsetX = 0;
    int offsetY = 0;
};

class EffectAnimation {
public:
    EffectAnimation() = default;
    ~EffectAnimation();
    EffectAnimation(const EffectAnimation&) = delete;
    EffectAnimation& operator=(const EffectAnimation&) = delete;

    // Fills the effect from an effect element: its age, its Offset children
    // (id, x, y; the first of an id counts) and one image per Image child
    // (image n is placed at offset id n when there is one), up to
    // EFFECT_MAX_IMAGES; the Image children after those are passed over as
    // images that did not load. Failed image loads keep the (empty) image.
    bool Load(const TiXmlElement* element);
    void Update(float dt);
    // An age of 0 never finishes.
    bool IsFinished() const;
    void Restart();
    // Moves every image by the difference to the current anchor.
    void MoveTo(int x, int y);
    void Render();
    void Rescale(float factor);

    std::vector<EffectImage> images;
    float elapsed = 0.0f;
    float age = 0.0f;
    int x = 0;
    int y = 0;
};
