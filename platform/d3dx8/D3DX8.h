// Direct3D utility library stand-in: texture creation and image decoding (PNG
// through libpng, JPEG through libjpeg-turbo, BMP and TGA through stb_image;
// an image declaring more than 8192 pixels on a side is refused before it is
// decoded; the texture is created before the pixels are decoded) and the matrix and vector helpers.
//
// Textures from a file or from a file's bytes in memory are made at the image's
// true size (no stretching to powers of two), with one mip level, as A8R8G8B8
// in the managed pool; images without alpha come out opaque. The level
// description therefore reports the image's size.
//
// Math follows Direct3D: row vectors (a point is transformed as v x M, so
// M1 x M2 applies M1 first), translation in the fourth row, left-handed view.
// Every helper returns its out pointer, and the out pointer may alias an input.
#pragma once
#include "platform/d3d8/D3D8.h"
#include "platform/win32/Types.h"

// Error codes of the utility library (its own facility numbers).
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59L)

// Pass to mip-level and size parameters to take the library's defaults.
#define D3DX_DEFAULT ((UINT)-1)

struct D3DXVECTOR3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    D3DXVECTOR3() = default;
    D3DXVECTOR3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    D3DXVECTOR3& operator+=(const D3DXVECTOR3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    D3DXVECTOR3& operator-=(const D3DXVECTOR3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    D3DXVECTOR3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    D3DXVECTOR3& operator/=(float f) { x /= f; y /= f; z /= f; return *this; }
    D3DXVECTOR3 operator+() const { return *this; }
    D3DXVECTOR3 operator-() const { return D3DXVECTOR3(-x, -y, -z); }
    D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x + v.x, y + v.y, z + v.z); }
    D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x - v.x, y - v.y, z - v.z); }
    D3DXVECTOR3 operator*(float f) const { return D3DXVECTOR3(x * f, y * f, z * f); }
    D3DXVECTOR3 operator/(float f) const { return D3DXVECTOR3(x / f, y / f, z / f); }
    bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};
inline D3DXVECTOR3 operator*(float f, const D3DXVECTOR3& v) { return v * f; }

struct D3DXVECTOR4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    D3DXVECTOR4() = default;
    D3DXVECTOR4(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}

    bool operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const D3DXVECTOR4& v) const { return !(*this == v); }
};

// A D3DMATRIX with helpers; layout-identical, so it passes wherever a
// D3DMATRIX is taken. Default construction gives all zeros.
struct D3DXMATRIX : public D3DMATRIX {
    D3DXMATRIX() : D3DMATRIX() {}
    D3DXMATRIX(const D3DMATRIX& m) : D3DMATRIX(m) {}
    D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
               float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44);

    float& operator()(UINT row, UINT col) { return m[row][col]; }
    float operator()(UINT row, UINT col) const { return m[row][col]; }

    D3DXMATRIX& operator*=(const D3DXMATRIX& other);
    D3DXMATRIX operator*(const D3DXMATRIX& other) const;
    bool operator==(const D3DXMATRIX& other) const;
    bool operator!=(const D3DXMATRIX& other) const { return !(*this == other); }
};

// Textures. Each returns D3D_OK and the new texture (one reference, the
// caller's) or a failure code with *texture set to null: D3DERR_INVALIDCALL for
// a null device, output or data, D3DERR_NOTAVAILABLE when the file cannot be
// read, D3DXERR_INVALIDDATA when the bytes are no image of a known format,
// E_OUTOFMEMORY when the load runs out of memory, or the device's own failure
// (D3DERR_OUTOFVIDEOMEMORY when the card's texture memory is full; the
// unlock's E_OUTOFMEMORY when the texels cannot be uploaded). The texture is
// asked of the device as soon as the image's header tells its size, before
// any pixel is decoded: a refused texture costs no decoding.
//
// An empty texture made through the device; D3DX_DEFAULT for a size means 256,
// mip levels 0 or D3DX_DEFAULT a full chain down to 1 x 1.
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture);
// An image file on disk; the name goes through the file stand-in's path
// mapping (backslashes, case-blind components).
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR fileName, IDirect3DTexture8** texture);
// The bytes of an image file held in memory.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, LPCVOID data, UINT dataSize,
                                          IDirect3DTexture8** texture);

// Matrices.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
// out = m1 x m2 (m1 applied first).
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
// The inverse of m, its determinant into *determinant when that is not null.
// A singular matrix gives null and sets *out to the identity, so a caller that
// does not check the result still has a harmless matrix.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
// Left-handed perspective: fovY radians of vertical view, aspect = width / height,
// depth mapped to 0 at the near plane and 1 at the far plane.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float nearPlane,
                                       float farPlane);
// Rotations by an angle in radians about one axis, clockwise when looking
// along the axis towards the origin (left-handed).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);

// Vectors.
float D3DXVec3Length(const D3DXVECTOR3* v);
float D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
// A zero vector normalises to the zero vector.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// (x, y, z, 1) x m, all four components.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 1) x m divided by its w (no division when w is 0).
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 0) x m: direction only, translation ignored.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
