#include "render/AnimKey.h"

void CAnimKey::Interpolate(const CAnimKey& other, float t, CAnimKey& out) const
{
    // Two different keys of one time would divide by zero: take this one.
    if (&other == this || other.time == time) {
        out = *this;
        return;
    }
    const float f = (t - time) / (other.time - time);
    out.time = t;
    out.x = x + (other.x - x) * f;
    out.y = y + (other.y - y) * f;
    out.z = z + (other.z - z) * f;
}
