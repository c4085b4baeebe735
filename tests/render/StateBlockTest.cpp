// Render-state blocks: the XML reader against a table of documents, and the
// two apply operations against the recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include <tinyxml.h>

#include "render/StateBlock.h"
#include "tests/support/RendererHarness.h"

namespace {

// The raw bit pattern of a float, which is how float-valued states are held in a block.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

int Stage(int stage, int state) { return StageStateIndex(stage, state); }

// One XML document and the block values it must change; every index not in changes must keep its
// default.
struct XmlCase {
    const char* label;
    const char* xml;
    std::map<int, uint32_t> changes;  // index -> value, against the default block
};

// Names match in any case. Colour text is read as RRGGBBAA and stored as ARGB, so 0x11223344
// becomes 0x44112233. The same rule turns ALPHAREF 0x00008000 into 128 and TEXCOORDINDEX
// 0x00000100 into 1. A non-numeric float gives 0 and a short colour gives 0xFFFFFFFF. Missing
// names or values, and unknown names or value names, are skipped. Render-state names count only
// outside Stage, stage names only inside; only the first four Stage elements are read.
const XmlCase XML_CASES[] = {
    {"empty element", "<States/>", {}},
    {"lower-case names and values", "<States><State name='zenable' value='usew'/></States>", {{7, 2}}},
    {"mixed-case blend name", "<States><State name='SrcBlend' value='BothSrcAlpha'/></States>", {{19, 12}}},
    {"float and non-numeric float",
     "<States><State name='FOGSTART' value='0.5'/><State name='FOGEND' value='abc'/></States>",
     {{36, Bits(0.5f)}, {37, 0}}},
    {"alpha reference written as a colour", "<States><State name='ALPHAREF' value='0x00008000'/></States>", {{24, 128}}},
    {"colour RRGGBBAA becomes ARGB", "<States><State name='TEXTUREFACTOR' value='0x11223344'/></States>",
     {{60, 0x44112233}}},
    {"short colour text", "<States><State name='AMBIENT' value='0x12'/></States>", {{139, 0xFFFFFFFF}}},
    {"missing value, missing name, unknown name",
     "<States><State name='LIGHTING'/><State value='FALSE'/><State name='NOSUCH' value='TRUE'/></States>",
     {}},
    {"later state overwrites earlier",
     "<States><State name='CULLMODE' value='NONE'/><State name='CULLMODE' value='CW'/></States>", {{22, 2}}},
    {"bad value name keeps the earlier value",
     "<States><State name='CULLMODE' value='NONE'/><State name='CULLMODE' value='BOGUS'/></States>", {{22, 1}}},
    {"stage names are not render states", "<States><State name='COLOROP' value='ADD'/></States>", {}},
    {"render-state names are not stage states", "<States><Stage><State name='LIGHTING' value='FALSE'/></Stage></States>",
     {}},
    {"SELECTARG2 has no name", "<States><Stage><State name='COLOROP' value='SELECTARG2'/></Stage></States>", {}},
    {"second stage", "<States><Stage/><Stage><State name='colorop' value='modulate'/></Stage></States>",
     {{Stage(1, 1), 4}}},
    {"fifth stage ignored",
     "<States><Stage/><Stage/><Stage/><Stage><State name='ALPHAOP' value='ADD'/></Stage>"
     "<Stage><State name='COLOROP' value='ADD'/></Stage></States>",
     {{Stage(3, 4), 7}}},
    {"stages and states read independently",
     "<States><Stage><State name='ADDRESSU' value='clamp'/></Stage><State name='LIGHTING' value='false'/></States>",
     {{Stage(0, 13), 3}, {137, 0}}},
    {"stage value forms",
     "<States><Stage><State name='TEXTURETRANSFORMFLAGS' value='PROJECTED'/>"
     "<State name='BUMPENVMAT00' value='1.5'/><State name='TEXCOORDINDEX' value='0x00000100'/>"
     "<State name='COLORARG1' value='DIFFUSE'/></Stage></States>",
     {{Stage(0, 24), 256}, {Stage(0, 7), Bits(1.5f)}, {Stage(0, 11), 1}, {Stage(0, 2), 0}}},
};

// Every one of the STATE_BLOCK_SIZE values is compared, so a value the reader failed to reset, or
// wrote by mistake, shows up with its index.
TEST(StateBlockXml, CasesChangeExactlyTheNamedValues) {
    StateBlock defaults;
    InitStateBlock(defaults);
    for (const XmlCase& c : XML_CASES) {
        SCOPED_TRACE(c.label);
        TiXmlDocument document;
        document.Parse(c.xml);
        ASSERT_NE(document.RootElement(), nullptr);

        StateBlock block;
        std::memset(&block, 0xAB, sizeof block);  // the reader must start from the defaults
        LoadStateBlockXml(document.RootElement(), block);
        for (int i = 0; i < STATE_BLOCK_SIZE; ++i) {
            auto it = c.changes.find(i);
            const uint32_t expected = it != c.changes.end() ? it->second : defaults.values[i];
            EXPECT_EQ(block.values[i], expected) << "value " << i;
        }
    }
}

// A null element still fills the block with the defaults.
TEST(StateBlockXml, NullElementGivesDefaultBlock) {
    StateBlock defaults;
    InitStateBlock(defaults);
    StateBlock block;
    std::memset(&block, 0x5A, sizeof block);
    LoadStateBlockXml(nullptr, block);
    EXPECT_EQ(std::memcmp(&block, &defaults, sizeof block), 0);
}

// An unknown value name makes the parse return false and sets value to 0; state is not checked.
// The name tables hold 41 render-state names and 27 stage-state names.
TEST(StateBlockXml, FailedParseLeavesZeroes) {
    TiXmlDocument document;
    document.Parse("<State name='CULLMODE' value='SIDEWAYS'/>");
    uint32_t state = 99, value = 99;
    EXPECT_FALSE(ParseStateElement(document.RootElement(), RENDER_STATE_NAMES, RENDER_STATE_NAME_COUNT, state, value));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(RENDER_STATE_NAME_COUNT, 41);
    EXPECT_EQ(STAGE_STATE_NAME_COUNT, 27);
}

// The render states an apply may send, as the device contract lists them.
std::set<int> AppliedRenderStates() {
    // The ranges are inclusive and add up to 76 states.
    const int ranges[][2] = {{7, 10},    {14, 16},   {19, 20},   {22, 30},   {34, 38},   {40, 40},   {47, 48},
                             {52, 60},   {128, 137}, {139, 143}, {145, 148}, {151, 168}, {170, 173}};
    std::set<int> states;
    for (const auto& r : ranges)
        for (int n = r[0]; n <= r[1]; ++n) states.insert(n);
    return states;
}

TEST(StateBlockApply, SendsEveryAppliedStateInOrderAndNothingElse) {
    RendererHarness h(D3D8_BACKEND_RECORDING);
    ASSERT_TRUE(h.Start());

    StateBlock block;
    // Giving each entry the value 1000 + index makes every sent value show which block entry it
    // came from.
    for (int i = 0; i < STATE_BLOCK_SIZE; ++i) block.values[i] = 1000u + static_cast<uint32_t>(i);
    ApplyStateBlock(block);

    const auto renderCalls = D3D8GetCallsOfKind(D3D8_CALL_SET_RENDER_STATE);
    const auto stageCalls = D3D8GetCallsOfKind(D3D8_CALL_SET_TEXTURE_STAGE_STATE);
    // 76 render states plus 27 states in each of 8 stages make 292 calls in all.
    ASSERT_EQ(renderCalls.size(), 76u);
    ASSERT_EQ(stageCalls.size(), 8u * 27u);
    EXPECT_EQ(renderCalls.size() + stageCalls.size(), 292u);

    const std::set<int> applied = AppliedRenderStates();
    int previous = -1;
    // Render states go out in strictly increasing order, each with its own block entry, and only
    // the listed ones are sent.
    for (const D3D8Call& call : renderCalls) {
        const int state = static_cast<int>(call.args[0]);
        EXPECT_TRUE(applied.count(state)) << "render state " << state << " must never be sent";
        EXPECT_GT(state, previous);
        EXPECT_EQ(call.args[1], 1000u + call.args[0]);
        previous = state;
    }
    int previousIndex = -1;
    // Stage states 1 to 28 except 12 are sent, which is 27 per stage, in strictly increasing block
    // index.
    for (const D3D8Call& call : stageCalls) {
        const int stage = static_cast<int>(call.args[0]), state = static_cast<int>(call.args[1]);
        EXPECT_NE(state, 0);
        EXPECT_NE(state, 12);
        EXPECT_LT(state, 29);
        const int index = Stage(stage, state);
        EXPECT_GT(index, previousIndex);
        EXPECT_EQ(call.args[2], 1000u + static_cast<uint32_t>(index));
        previousIndex = index;
    }
}

TEST(StateBlockApply, ChangesSendOnlyAppliedDifferences) {
    RendererHarness h(D3D8_BACKEND_RECORDING);
    ASSERT_TRUE(h.Start());

    StateBlock a, b;
    InitStateBlock(a);
    InitStateBlock(b);
    // Two equal blocks send nothing.
    ApplyStateBlockChanges(a, b);
    EXPECT_EQ(StateCallCount(), 0u);

    // Differences outside the applied list are never sent.
    b.values[0] = 5;
    b.values[12] = 5;
    b.values[Stage(2, 12)] = 5;
    ApplyStateBlockChanges(a, b);
    EXPECT_EQ(StateCallCount(), 0u);

    b.values[D3DRS_ALPHABLENDENABLE] = 1;
    b.values[D3DRS_CULLMODE] = D3DCULL_NONE;
    b.values[Stage(7, D3DTSS_MINFILTER)] = D3DTEXF_LINEAR;
    ApplyStateBlockChanges(a, b);  // sends a's values where b differs
    const auto renderCalls = D3D8GetCallsOfKind(D3D8_CALL_SET_RENDER_STATE);
    const auto stageCalls = D3D8GetCallsOfKind(D3D8_CALL_SET_TEXTURE_STAGE_STATE);
    // Calls follow block order. CULLMODE goes back to CCW before alpha blending goes back to 0,
    // then stage 7's MINFILTER goes back to POINT.
    ASSERT_EQ(renderCalls.size(), 2u);
    EXPECT_EQ(renderCalls[0].args[0], static_cast<uint32_t>(D3DRS_CULLMODE));
    EXPECT_EQ(renderCalls[0].args[1], static_cast<uint32_t>(D3DCULL_CCW));
    EXPECT_EQ(renderCalls[1].args[0], static_cast<uint32_t>(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(renderCalls[1].args[1], 0u);
    ASSERT_EQ(stageCalls.size(), 1u);
    EXPECT_EQ(stageCalls[0].args[0], 7u);
    EXPECT_EQ(stageCalls[0].args[1], static_cast<uint32_t>(D3DTSS_MINFILTER));
    EXPECT_EQ(stageCalls[0].args[2], static_cast<uint32_t>(D3DTEXF_POINT));
}

}  // namespace
