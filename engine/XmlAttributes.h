// Numeric attributes of the data files' XML elements, read the way atoi and
// atof read them. Shared by the font, style and image loaders.
#pragma once

#include <climits>
#include <cstdlib>

#ifndef TIXML_USE_STL
#define TIXML_USE_STL
#endif
#include <tinyxml.h>  // Required for: TiXmlElement

// Leading digits after an optional sign, anything else 0; clamped to int so
// that a huge number cannot overflow. A missing attribute reads 0.
inline int ReadIntAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    if (text == nullptr) {
        return 0;
    }
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// A decimal number as atof reads it; a missing attribute reads 0.
inline float ReadFloatAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text != nullptr ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}
