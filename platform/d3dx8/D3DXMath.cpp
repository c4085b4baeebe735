// Matrix and vector helpers, row-vector convention: element (r, c) is m[r][c],
// a point is the row (x, y, z, 1) multiplied from the left.
#include <cmath>  // Required for: sqrtf, sinf, cosf, tanf, std::isfinite

#include "platform/d3dx8/D3DX8.h"

// The arguments are in row-major order: m23 is row 2, column 3.
D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
{
    _11 = m11; _12 = m12; _13 = m13; _14 = m14;
    _21 = m21; _22 = m22; _23 = m23; _24 = m24;
    _31 = m31; _32 = m32; _33 = m33; _34 = m34;
    _41 = m41; _42 = m42; _43 = m43; _44 = m44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other)
{
    // Multiply computes into a temporary, so passing this as both out and m1 gives the right
    // product.
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const
{
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, this, &other);
    return result;
}

// Compares all sixteen floats exactly, so a matrix that holds a NaN is not equal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m[r][c] != other.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out->m[r][c] = r == c ? 1.0f : 0.0f;
        }
    }
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    // Computed into a temporary: out may be m1 or m2.
    D3DMATRIX result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Row r of m1 is dotted with column c of m2; under row vectors this means m1 is
            // applied first.
            result.m[r][c] = m1->m[r][0] * m2->m[0][c] + m1->m[r][1] * m2->m[1][c] + m1->m[r][2] * m2->m[2][c] +
                             m1->m[r][3] * m2->m[3][c];
        }
    }
    *static_cast<D3DMATRIX*>(out) = result;
    return out;
}

// Inverts by the adjugate. The six 2 x 2 determinants of the top two rows (s0..s5) and the six of
// the bottom two rows (c0..c5) give both the determinant, by Laplace expansion, and every
// cofactor.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    // Cofactor expansion over 2 x 2 minors, in double so that near-degenerate
    // skeleton matrices keep their precision.
    double a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = m->m[i / 4][i % 4];
    }
    double s0 = a[0] * a[5] - a[4] * a[1];
    double s1 = a[0] * a[6] - a[4] * a[2];
    double s2 = a[0] * a[7] - a[4] * a[3];
    double s3 = a[1] * a[6] - a[5] * a[2];
    double s4 = a[1] * a[7] - a[5] * a[3];
    double s5 = a[2] * a[7] - a[6] * a[3];
    double c5 = a[10] * a[15] - a[14] * a[11];
    double c4 = a[9] * a[15] - a[13] * a[11];
    double c3 = a[9] * a[14] - a[13] * a[10];
    double c2 = a[8] * a[15] - a[12] * a[11];
    double c1 = a[8] * a[14] - a[12] * a[10];
    double c0 = a[8] * a[13] - a[12] * a[9];
    // For the identity, s0 and c5 are 1 and every other term is 0, so det is 1.
    double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The determinant is written even when the matrix then proves singular.
    if (determinant != nullptr) {
        *determinant = static_cast<float>(det);
    }
    // A zero or NaN determinant, or one so small that its reciprocal overflows, counts as
    // singular.
    if (det == 0.0 || !std::isfinite(1.0 / det)) {
        D3DXMatrixIdentity(out);
        return nullptr;
    }
    double k = 1.0 / det;
    double b[16];
    // Each entry is the cofactor of the transposed position times 1 / det; the values are narrowed
    // back to float only when they are stored.
    b[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * k;
    b[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * k;
    b[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * k;
    b[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * k;
    b[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * k;
    b[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * k;
    b[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * k;
    b[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * k;
    b[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * k;
    b[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * k;
    b[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * k;
    b[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * k;
    b[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * k;
    b[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * k;
    b[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * k;
    b[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * k;
    for (int i = 0; i < 16; ++i) {
        out->m[i / 4][i % 4] = static_cast<float>(b[i]);
    }
    return out;
}

// yScale is cot(fovY / 2): fovY = pi / 2 gives 1, and with aspect 4 / 3 xScale is 0.75. The fourth
// column copies z into w, so after the divide z' = depth * (z - near) / z, which is 0 at the near
// plane and 1 at the far plane.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float nearPlane, float farPlane)
{
    float yScale = 1.0f / tanf(fovY / 2.0f);
    float xScale = yScale / aspect;
    float depth = farPlane / (farPlane - nearPlane);
    *out = D3DXMATRIX(xScale, 0.0f, 0.0f, 0.0f,
                      0.0f, yScale, 0.0f, 0.0f,
                      0.0f, 0.0f, depth, 1.0f,
                      0.0f, 0.0f, -nearPlane * depth, 0.0f);
    return out;
}

// The y row is (0, c, s), so the point (0, 1, 0) rotated by pi / 2 becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    float c = cosf(angle);
    float s = sinf(angle);
    *out = D3DXMATRIX(1.0f, 0.0f, 0.0f, 0.0f,
                      0.0f, c, s, 0.0f,
                      0.0f, -s, c, 0.0f,
                      0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// The first row is (c, 0, -s), so (1, 0, 0) rotated by pi / 2 becomes (0, 0, -1).
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    float c = cosf(angle);
    float s = sinf(angle);
    *out = D3DXMATRIX(c, 0.0f, -s, 0.0f,
                      0.0f, 1.0f, 0.0f, 0.0f,
                      s, 0.0f, c, 0.0f,
                      0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// The first row is (c, s, 0), so (1, 0, 0) rotated by pi / 2 becomes (0, 1, 0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    float c = cosf(angle);
    float s = sinf(angle);
    *out = D3DXMATRIX(c, s, 0.0f, 0.0f,
                      -s, c, 0.0f, 0.0f,
                      0.0f, 0.0f, 1.0f, 0.0f,
                      0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// The offset goes in the fourth row, which a point's w of 1 adds to x, y and z.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
}

float D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    // Only an exactly zero length is special, so even a tiny vector is divided by its length.
    float length = D3DXVec3Length(v);
    if (length == 0.0f) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return out;
    }
    *out = D3DXVECTOR3(v->x / length, v->y / length, v->z / length);
    return out;
}

// With w taken as 1, the fourth row is added in whole, translation included.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                  v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // When w is 0, the components are returned undivided.
    if (r.w != 0.0f) {
        *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    } else {
        *out = D3DXVECTOR3(r.x, r.y, r.z);
    }
    return out;
}

// The fourth row and the fourth column are ignored, so neither translation nor projection touches
// the direction.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}
