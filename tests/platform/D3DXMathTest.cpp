// The matrix and vector helpers against matrices worked out by hand, in
// Direct3D's row-vector convention (v x M, translation in the fourth row).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx8/D3DX8.h"

namespace {

// Checks the row-vector matrix and vector helpers against results traced by hand. It covers
// products, including when the output is also an input, inverses and determinants, the left-handed
// perspective matrix, axis rotations, the three vector transforms, and normalisation.
// ExpectMatrixNear and ExpectVectorNear compare element by element within a tolerance, and
// Identity builds the reference that inverse checks multiply back to. PI is only float-precise, so
// quarter turns leave tiny residues that the 1e-5 default tolerance absorbs.
const float PI = 3.14159265358979f;

// Each of the 16 elements is reported separately with its row and column, so a failure names the
// element; a tolerance of 0 demands exact equality.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "element " << r << "," << c;
        }
    }
}

void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

TEST(D3DXMathTest, MultiplyIsRowTimesColumnAndMayAliasItsInputs)
{
    const D3DXMATRIX a(1, 2, 0, 0,
                       0, 1, 3, 0,
                       0, 0, 1, 0,
                       4, 5, 6, 1);
    const D3DXMATRIX b(2, 0, 0, 0,
                       0, 3, 0, 0,
                       1, 0, 1, 0,
                       0, 0, 7, 1);
    // Worked out by hand: row i of a times column j of b.
    const D3DXMATRIX product(2, 6, 0, 0,
                             3, 3, 3, 0,
                             1, 0, 1, 0,
                             14, 15, 13, 1);
    // Example, last row: (4, 5, 6, 1) times b gives 4*2 + 6*1 = 14, 5*3 = 15, 6*1 + 1*7 = 13 and
    // 1.
    D3DXMATRIX out;
    // The return value must be the output pointer itself.
    EXPECT_EQ(D3DXMatrixMultiply(&out, &a, &b), &out);
    ExpectMatrixNear(out, product);

    D3DXMATRIX aliased = a;
    // The output is also the left operand, so the product must still match. The multiply therefore
    // may not overwrite any of a before it has read all of it.
    D3DXMatrixMultiply(&aliased, &aliased, &b);
    ExpectMatrixNear(aliased, product);
    aliased = b;
    // The same with the right operand as the output.
    D3DXMatrixMultiply(&aliased, &a, &aliased);
    ExpectMatrixNear(aliased, product);
    ExpectMatrixNear(a * b, product);

    // a x b applies a first: a child's matrix times its parent's.
    D3DXMATRIX child, parent;
    D3DXMatrixTranslation(&child, 1, 0, 0);
    D3DXMatrixRotationZ(&parent, PI / 2);
    // The origin first moves to (1, 0, 0), and then the quarter turn about z carries it to (0, 1,
    // 0); the other order would leave it at (1, 0, 0).
    D3DXMatrixMultiply(&out, &child, &parent);
    D3DXVECTOR3 origin(0, 0, 0), moved;
    D3DXVec3TransformCoord(&moved, &origin, &out);
    ExpectVectorNear(moved, D3DXVECTOR3(0, 1, 0));
}

TEST(D3DXMathTest, InverseOfKnownMatrixAndDeterminant)
{
    // Scale (2, 4, 5) then translate (6, 8, 10): the inverse undoes the
    // translation first, then scales by the reciprocals.
    const D3DXMATRIX m(2, 0, 0, 0,
                       0, 4, 0, 0,
                       0, 0, 5, 0,
                       6, 8, 10, 1);
    const D3DXMATRIX expected(0.5f, 0, 0, 0,
                              0, 0.25f, 0, 0,
                              0, 0, 0.2f, 0,
                              -3, -2, -2, 1);
    D3DXMATRIX inverse;
    float determinant = 0;
    // The determinant is the diagonal product 2 * 4 * 5 = 40, and the inverse's translation row is
    // -6/2, -8/4, -10/5.
    EXPECT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
    ExpectMatrixNear(inverse, expected);
    EXPECT_FLOAT_EQ(determinant, 40.0f);

    // A general matrix: M x inverse(M) is the identity, also in place.
    const D3DXMATRIX general(2, 1, 0, 3,
                             0, 1, 4, 1,
                             1, 0, 2, 0,
                             3, 2, 1, 1);
    D3DXMATRIX g = general;
    // A null determinant pointer is accepted and the input may be the output; the result is
    // checked against identity from both sides.
    ASSERT_NE(D3DXMatrixInverse(&g, nullptr, &g), nullptr);
    ExpectMatrixNear(general * g, Identity());
    ExpectMatrixNear(g * general, Identity());
}

TEST(D3DXMathTest, SingularMatrixGivesNullAndIdentity)
{
    const D3DXMATRIX singular[] = {
        D3DXMATRIX(),  // all zeros
        D3DXMATRIX(1, 2, 3, 4,
                   2, 4, 6, 8,  // twice the first row
                   0, 1, 0, 0,
                   0, 0, 1, 1),
    };
    for (const D3DXMATRIX& m : singular) {
        // Output and determinant start as 9s and 5 so the test sees both overwritten. A failed
        // inverse returns null, sets the determinant to 0 and leaves the exact identity (tolerance
        // 0).
        D3DXMATRIX out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        float determinant = 5;
        EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &m), nullptr);
        EXPECT_EQ(determinant, 0.0f);
        ExpectMatrixNear(out, Identity(), 0);
    }
}

TEST(D3DXMathTest, PerspectiveFovLHMapsNearToZeroAndFarToOne)
{
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, PI / 2, 4.0f / 3.0f, 1.0f, 100.0f), &m);
    // cot(45 degrees) = 1; x scaled by 1 / aspect; w takes z.
    const D3DXMATRIX expected(0.75f, 0, 0, 0,
                              0, 1, 0, 0,
                              0, 0, 100.0f / 99.0f, 1,
                              0, 0, -100.0f / 99.0f, 0);
    ExpectMatrixNear(m, expected);

    // Traced: near z = 1 gives z' = 100/99 - 100/99 = 0 with w = 1; far z = 100 gives 10000/99 -
    // 100/99 = 100 with w = 100, so 1 after the divide.
    D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 100), projected;
    D3DXVec3TransformCoord(&projected, &nearPoint, &m);
    EXPECT_NEAR(projected.z, 0.0f, 1e-6f);
    D3DXVec3TransformCoord(&projected, &farPoint, &m);
    EXPECT_NEAR(projected.z, 1.0f, 1e-6f);
}

TEST(D3DXMathTest, RotationsTurnTheAxesLeftHanded)
{
    struct Case {
        const char* label;
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
        D3DXVECTOR3 from;
        D3DXVECTOR3 to;
    } cases[] = {
        {"x turns y to z", D3DXMatrixRotationX, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)},
        {"y turns z to x", D3DXMatrixRotationY, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0)},
        {"z turns x to y", D3DXMatrixRotationZ, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        D3DXMATRIX m;
        c.rotate(&m, PI / 2);
        D3DXVECTOR3 out;
        // Only the direction matters, so the normal transform is enough here.
        D3DXVec3TransformNormal(&out, &c.from, &m);
        ExpectVectorNear(out, c.to);
    }
}

TEST(D3DXMathTest, VectorTransformsWithAndWithoutTranslationAndW)
{
    // Translation (10, 20, 30) and a w column (0, 0, 1, 2): w = z + 2.
    const D3DXMATRIX m(1, 0, 0, 0,
                       0, 2, 0, 0,
                       0, 0, 3, 1,
                       10, 20, 30, 2);
    const D3DXVECTOR3 v(1, 2, 3);

    D3DXVECTOR4 full;
    // Traced: x = 1*1 + 10 = 11, y = 2*2 + 20 = 24, z = 3*3 + 30 = 39, w = 3*1 + 2 = 5.
    EXPECT_EQ(D3DXVec3Transform(&full, &v, &m), &full);
    EXPECT_EQ(full, D3DXVECTOR4(11, 24, 39, 5));

    D3DXVECTOR3 coord;
    // TransformCoord divides the same four values by w = 5.
    EXPECT_EQ(D3DXVec3TransformCoord(&coord, &v, &m), &coord);
    ExpectVectorNear(coord, D3DXVECTOR3(11.0f / 5, 24.0f / 5, 39.0f / 5));

    D3DXVECTOR3 normal = v;
    // TransformNormal uses neither the fourth row nor w, giving (1, 2*2, 3*3); it also works in
    // place.
    EXPECT_EQ(D3DXVec3TransformNormal(&normal, &normal, &m), &normal);
    ExpectVectorNear(normal, D3DXVECTOR3(1, 4, 9));
}

TEST(D3DXMathTest, NormalizeGivesUnitLengthAndZeroForZero)
{
    D3DXVECTOR3 v(3, 0, 4);
    // (3, 0, 4) has length 5, so each component is divided by 5.
    EXPECT_EQ(D3DXVec3Normalize(&v, &v), &v);
    ExpectVectorNear(v, D3DXVECTOR3(0.6f, 0, 0.8f));

    D3DXVECTOR3 zero(0, 0, 0), out(7, 7, 7);
    // A zero vector gives zero rather than NaN, and the 7s show the output was written.
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));

    D3DXVECTOR3 d(2, 4, 4);
    // sqrt(4 + 16 + 16) = 6.
    EXPECT_FLOAT_EQ(D3DXVec3Length(&d), 6.0f);
}

}  // namespace
