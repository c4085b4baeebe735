/*
 * Builds an effect from XML as a list of owned images placed at per-id offsets, then plays them as
 * one group. Update advances every image and the elapsed time, and IsFinished compares that time
 * with the age. MoveTo shifts the group relative to an anchor that Load resets to the origin.
 */
#include "game/EffectAnimation.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include <map>

#include "engine/XmlAttributes.h"
#include "gui/Image.h"

EffectAnimation::~EffectAnimation()
{
    for (EffectImage& e : images)
        delete e.image;
}

bool EffectAnimation::Load(const TiXmlElement* element)
{
    // The anchor starts at (0, 0), so the offsets below are relative to it and later MoveTo calls
    // carry them along.
    x = 0;
    y = 0;
    age = ReadClampedFloatAttribute(element, "age");
    if (element == nullptr)
        return false;

    struct Offset {
        int x;
        int y;
    };
    std::map<int, Offset> offsets;
    for (const TiXmlElement* o = element->FirstChildElement("Offset"); o != nullptr;
         o = o->NextSiblingElement("Offset")) {
        // Positions and ids are kept within the range the layout can hold.
        const int id = ReadClampedIntAttribute(o, "id");
        const Offset at = {ReadClampedIntAttribute(o, "x"), ReadClampedIntAttribute(o, "y")};
        offsets.emplace(id, at);  // the first of an id counts
    }
    int n = 0;
    for (const TiXmlElement* i = element->FirstChildElement("Image"); i != nullptr && n < EFFECT_MAX_IMAGES;
         i = i->NextSiblingElement("Image")) {
        ++n;
        EffectImage entry;
        entry.image = new CImage();
        entry.image->Load(i);
        // n counts from 1, so the first Image child takes the Offset with id 1; an image with no
        // matching id is not repositioned here.
        auto found = offsets.find(n);
        if (found != offsets.end()) {
            entry.image->SetPosition(found->second.x, found->second.y, true);
            entry.offsetX = found->second.x;
            entry.offsetY = found->second.y;
        }
        images.push_back(entry);
    }
    elapsed = 0.0f;
    return true;
}

void EffectAnimation::Update(float dt)
{
    for (EffectImage& e : images)
        e.image->Animate(dt);
    elapsed += dt;
}

bool EffectAnimation::IsFinished() const
{
    // Finished once elapsed reaches the age: with age 2, elapsed 1.9 is not finished and 2.0 is.
    return age > 0.0f && !(age > elapsed);
}

void EffectAnimation::Restart()
{
    for (EffectImage& e : images)
        e.image->RestartAnimation();
    elapsed = 0.0f;
}

void EffectAnimation::MoveTo(int newX, int newY)
{
    // Example: anchor (0, 0) and offset (10, 5), then MoveTo(100, 50) puts the image at (110, 55);
    // a second MoveTo(120, 50) shifts it by 20 only.
    if (newX == x && newY == y)
        return;
    for (EffectImage& e : images)
        e.image->MoveBy(newX - x, newY - y);
    x = newX;
    y = newY;
}

void EffectAnimation::Render()
{
    for (EffectImage& e : images)
        e.image->Render();
}

void EffectAnimation::Rescale(float factor)
{
    for (EffectImage& e : images)
        e.image->Rescale(factor);
}
