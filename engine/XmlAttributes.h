// Numeric attributes of the data files' XML elements, read the way atoi and
// atof read them. Shared by the loaders of fonts, styles, images, controls,
// levels and effects.
//
// Numbers that end up in the layout go through the clamped readers: each
// loader names the range its value may take, so that an absurd number in a
// file (a position near INT_MAX, a scale of 1e30) cannot overflow the sums,
// products and conversions the layout makes of it. The ranges lie far beyond
// anything real data uses; values inside them read exactly as before.
#pragma once

#include <climits>
#include <cmath>   // Required for: std::isnan
#include <cstdlib>

#ifndef TIXML_USE_STL
#define TIXML_USE_STL
#endif
#include <tinyxml.h>  // Required for: TiXmlElement

// Positions, sizes and offsets in pixels, and counts of things in a layout.
const int DATA_INT_LIMIT = 1000000;
// Pixel values, angles and times read as numbers with a fraction.
const float DATA_FLOAT_LIMIT = 1000000.0f;
// Scale factors.
const float DATA_SCALE_LIMIT = 100.0f;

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

// A value kept within [low, high].
inline int ClampDataInt(long long value, int low, int high)
{
    return value < low ? low : value > high ? high : static_cast<int>(value);
}

// A value kept within [low, high]; a value that is no number reads 0 (or the
// nearer end when 0 lies outside the range).
inline float ClampDataFloat(double value, float low, float high)
{
    if (std::isnan(value)) {
        value = 0.0;
    }
    return value < low ? low : value > high ? high : static_cast<float>(value);
}

// A result computed from data numbers (a sum, a product, a scaled size),
// truncated toward zero and kept inside the int range.
inline int SaturateToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// The integer attribute kept within [low, high]. True when the element has
// the attribute; a missing one leaves value untouched.
inline bool QueryClampedIntAttribute(const TiXmlElement* element, const char* name, int& value,
                                     int low = -DATA_INT_LIMIT, int high = DATA_INT_LIMIT)
{
    if (element == nullptr || element->Attribute(name) == nullptr) {
        return false;
    }
    value = ClampDataInt(ReadIntAttribute(element, name), low, high);
    return true;
}

// The integer attribute kept within [low, high]; a missing attribute (or a
// null element) reads the fallback, unclamped.
inline int ReadClampedIntAttribute(const TiXmlElement* element, const char* name, int low = -DATA_INT_LIMIT,
                                   int high = DATA_INT_LIMIT, int fallback = 0)
{
    int value = fallback;
    QueryClampedIntAttribute(element, name, value, low, high);
    return value;
}

// The number attribute at double precision, kept within [low, high] (a value
// that is no number reads 0, or the nearer end); a missing attribute (or a
// null element) reads the fallback, unclamped.
inline double ReadClampedDoubleAttribute(const TiXmlElement* element, const char* name, double low, double high,
                                         double fallback)
{
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr) {
        return fallback;
    }
    double value = std::strtod(text, nullptr);
    if (std::isnan(value)) {
        value = 0.0;
    }
    return value < low ? low : value > high ? high : value;
}

// The number attribute kept within [low, high]; a missing attribute (or a
// null element) reads 0.
inline float ReadClampedFloatAttribute(const TiXmlElement* element, const char* name,
                                       float low = -DATA_FLOAT_LIMIT, float high = DATA_FLOAT_LIMIT)
{
    if (element == nullptr) {
        return 0.0f;
    }
    const char* text = element->Attribute(name);
    return text != nullptr ? ClampDataFloat(std::strtod(text, nullptr), low, high) : 0.0f;
}
