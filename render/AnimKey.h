// One animation key of a bone: a time and three values (an offset for a
// position key, angles in radians about x, y and z for a rotation key).
#pragma once

class CAnimKey {
public:
    CAnimKey() = default;
    CAnimKey(float keyTime, float kx, float ky, float kz) : time(keyTime), x(kx), y(ky), z(kz) {}
    virtual ~CAnimKey() = default;

    // Linear blend from this key towards `other` at time t, not clamped (a t
    // outside the two keys extrapolates). The same key, or two keys of one
    // time, give this key's values.
    void Interpolate(const CAnimKey& other, float t, CAnimKey& out) const;

    float time = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
