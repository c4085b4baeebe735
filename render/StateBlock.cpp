/*
 * Holds a flat table of render-state and texture-stage-state values, fills it with defaults or
 * from XML, and sends it to the device. InitStateBlock writes zeros, then the default tables.
 * LoadStateBlockXml starts from those defaults and overwrites only the states it can parse, using
 * the name tables to turn attribute text into a state number and a value. ApplyStateBlock sends
 * every applied state, while ApplyStateBlockChanges sends only those whose values differ from
 * another block. Only states inside the APPLIED ranges ever reach the device, whatever the block
 * holds elsewhere.
 */
#include "render/StateBlock.h"

#include <strings.h>  // Required for: strcasecmp

#include <cstdlib>  // Required for: atof
#include <cstring>  // Required for: memcpy

#include <tinyxml.h>

#include "engine/Colour.h"
#include "platform/d3d8/D3D8.h"
#include "render/DeviceLayer.h"

namespace {

// Render states sent by the apply functions, in sending order, as
// inclusive ranges. The others (0-6, 11-13, ...) are never sent.
struct StateRange {
    // Both bounds are included, so {40, 40} sends exactly one state.
    int first;
    int last;
};
const StateRange APPLIED_RENDER_STATES[] = {
    {7, 10},    {14, 16},   {19, 20},   {22, 30},   {34, 38},   {40, 40},   {47, 48},
    {52, 60},   {128, 137}, {139, 143}, {145, 148}, {151, 168}, {170, 173},
};
// Stage states 0 and 12 are no states.
const StateRange APPLIED_STAGE_STATES[] = {{1, 11}, {13, 28}};

// Copies the float's bytes into an integer, so that float-valued states can sit in the same
// uint32_t slots as the other values.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// One entry of a default table: the state number and the raw value it starts with.
struct DefaultValue {
    int index;
    uint32_t value;
};

// Render states not listed here stay 0 after InitStateBlock.
const DefaultValue DEFAULT_RENDER_STATES[] = {
    {7, 1},                    // ZENABLE
    {8, 3},                    // FILLMODE solid
    {9, 2},                    // SHADEMODE Gouraud
    {10, 0xFFFFFFFF},          // LINEPATTERN
    {14, 1},                   // ZWRITEENABLE
    {16, 1},                   // LASTPIXEL
    {19, 2},                   // SRCBLEND one
    {20, 1},                   // DESTBLEND zero
    {22, 3},                   // CULLMODE counter-clockwise
    {23, 4},                   // ZFUNC less or equal
    {25, 8},                   // ALPHAFUNC always
    {37, FloatBits(1.0f)},     // FOGEND
    {38, FloatBits(1.0f)},     // FOGDENSITY
    {53, 1},                   // STENCILFAIL keep
    {54, 1},                   // STENCILZFAIL keep
    {55, 1},                   // STENCILPASS keep
    {56, 8},                   // STENCILFUNC always
    {58, 0xFFFFFFFF},          // STENCILMASK
    {59, 0xFFFFFFFF},          // STENCILWRITEMASK
    {60, 0xFFFFFFFF},          // TEXTUREFACTOR
    {136, 1},                  // CLIPPING
    {137, 1},                  // LIGHTING
    {141, 1},                  // COLORVERTEX
    {142, 1},                  // LOCALVIEWER
    {145, 1},                  // DIFFUSEMATERIALSOURCE colour 1
    {146, 2},                  // SPECULARMATERIALSOURCE colour 2
    {147, 2},                  // AMBIENTMATERIALSOURCE colour 2
    {154, FloatBits(1.0f)},    // POINTSIZE
    {158, FloatBits(1.0f)},    // POINTSCALE_A
    {161, 1},                  // MULTISAMPLEANTIALIAS
    {162, 0xFFFFFFFF},         // MULTISAMPLEMASK
    {164, FloatBits(1.0f)},    // PATCHSEGMENTS
    {166, FloatBits(64.0f)},   // POINTSIZE_MAX
    {168, 0xF},                // COLORWRITEENABLE
    {171, 1},                  // BLENDOP add
    {172, 3},                  // POSITIONORDER cubic
    {173, 1},                  // NORMALORDER linear
};

// Stage defaults shared by all stages (the two operations differ, below).
const DefaultValue DEFAULT_STAGE_STATES[] = {
    {2, 2},   // COLORARG1 texture
    {3, 1},   // COLORARG2 current
    {5, 2},   // ALPHAARG1 texture
    {6, 1},   // ALPHAARG2 current
    {13, 1},  // ADDRESSU wrap
    {14, 1},  // ADDRESSV wrap
    {25, 1},  // ADDRESSW wrap
    {16, 1},  // MAGFILTER point
    {17, 1},  // MINFILTER point
    {21, 1},  // MAXANISOTROPY
    {26, 1},  // COLORARG0 current
    {27, 1},  // ALPHAARG0 current
    {28, 1},  // RESULTARG current
};

// Expands to an array followed by its element count, filling the values and valueCount fields of a
// row in one step.
#define VALUE_SET(name) name, static_cast<int>(sizeof(name) / sizeof(name[0]))

// Name lookup is a linear, case-insensitive scan, so the order of names in each set has no effect
// on the result.
const StateValueName BOOLEAN_VALUES[] = {{"TRUE", 1}, {"FALSE", 0}};
// Unlike BOOLEAN_VALUES, this set also accepts USEW for ZENABLE.
const StateValueName ZBUFFER_VALUES[] = {{"FALSE", 0}, {"TRUE", 1}, {"USEW", 2}};
const StateValueName FILL_VALUES[] = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}};
const StateValueName SHADE_VALUES[] = {{"FLAT", 1}, {"GOURAUD", 2}, {"PHONG", 3}};
const StateValueName BLEND_VALUES[] = {
    {"ZERO", 1},          {"ONE", 2},           {"SRCCOLOR", 3},      {"INVSRCCOLOR", 4},
    {"SRCALPHA", 5},      {"INVSRCALPHA", 6},   {"DESTALPHA", 7},     {"INVDESTALPHA", 8},
    {"DESTCOLOR", 9},     {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11},  {"BOTHSRCALPHA", 12},
    {"BOTHINVSRCALPHA", 13},
};
const StateValueName CULL_VALUES[] = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}};
const StateValueName COMPARE_VALUES[] = {
    {"NEVER", 1},   {"LESS", 2},     {"EQUAL", 3},        {"LESSEQUAL", 4},
    {"GREATER", 5}, {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8},
};
const StateValueName FOG_VALUES[] = {{"NONE", 0}, {"EXP", 1}, {"EXP2", 2}, {"LINEAR", 3}};
const StateValueName STENCIL_OP_VALUES[] = {
    {"KEEP", 1},    {"ZERO", 2},   {"REPLACE", 3}, {"INCRSAT", 4},
    {"DECRSAT", 5}, {"INVERT", 6}, {"INCR", 7},    {"DECR", 8},
};
// There is no name for 3.
const StateValueName TEXTURE_OP_VALUES[] = {
    {"DISABLE", 1},
    {"SELECTARG1", 2},
    {"MODULATE", 4},
    {"MODULATE2X", 5},
    {"MODULATE4X", 6},
    {"ADD", 7},
    {"ADDSIGNED", 8},
    {"ADDSIGNED2X", 9},
    {"SUBTRACT", 10},
    {"ADDSMOOTH", 11},
    {"BLENDDIFFUSEALPHA", 12},
    {"BLENDTEXTUREALPHA", 13},
    {"BLENDFACTORALPHA", 14},
    {"BLENDTEXTUREALPHAPM", 15},
    {"BLENDCURRENTALPHA", 16},
    {"PREMODULATE", 17},
    {"MODULATEALPHA_ADDCOLOR", 18},
    {"MODULATECOLOR_ADDALPHA", 19},
    {"MODULATEINVALPHA_ADDCOLOR", 20},
    {"MODULATEINVCOLOR_ADDALPHA", 21},
    {"BUMPENVMAP", 22},
    {"BUMPENVMAPLUMINANCE", 23},
    {"DOTPRODUCT3", 24},
    {"MULTIPLYADD", 25},
    {"LERP", 26},
};
// The values are not in ascending order; only the names are matched, so this does not matter.
const StateValueName TEXTURE_ARG_VALUES[] = {
    {"CURRENT", 1}, {"DIFFUSE", 0}, {"SELECTMASK", 15}, {"SPECULAR", 4},
    {"TEMP", 5},    {"TEXTURE", 2}, {"TFACTOR", 3},
};
const StateValueName ADDRESS_VALUES[] = {
    {"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5},
};
const StateValueName FILTER_VALUES[] = {
    {"NONE", 0},        {"POINT", 1},     {"LINEAR", 2},
    {"ANISOTROPIC", 3}, {"FLATCUBIC", 4}, {"GAUSSIANCUBIC", 5},
};
const StateValueName TRANSFORM_FLAG_VALUES[] = {
    {"DISABLE", 0}, {"COUNT1", 1}, {"COUNT2", 2}, {"COUNT3", 3}, {"COUNT4", 4}, {"PROJECTED", 256},
};

// A named row gets its value set and count; float and colour rows get no set and a count of 0, so
// the named-value loop never runs for them.
#define NAMED(set) STATE_VALUE_NAMED, VALUE_SET(set)
#define FLOAT_FORM STATE_VALUE_FLOAT, nullptr, 0
#define COLOUR_FORM STATE_VALUE_COLOUR, nullptr, 0

}  // namespace

// These are the render states a StateBlock XML element may name; any other name makes
// ParseStateElement return false.
const StateNameRow RENDER_STATE_NAMES[] = {
    {"ZENABLE", 7, NAMED(ZBUFFER_VALUES)},
    {"FILLMODE", 8, NAMED(FILL_VALUES)},
    {"SHADEMODE", 9, NAMED(SHADE_VALUES)},
    {"LINEPATTERN", 10, COLOUR_FORM},
    {"ZWRITEENABLE", 14, NAMED(BOOLEAN_VALUES)},
    {"ALPHATESTENABLE", 15, NAMED(BOOLEAN_VALUES)},
    {"LASTPIXEL", 16, NAMED(BOOLEAN_VALUES)},
    {"SRCBLEND", 19, NAMED(BLEND_VALUES)},
    {"DESTBLEND", 20, NAMED(BLEND_VALUES)},
    {"CULLMODE", 22, NAMED(CULL_VALUES)},
    {"ZFUNC", 23, NAMED(COMPARE_VALUES)},
    {"ALPHAREF", 24, COLOUR_FORM},
    {"ALPHAFUNC", 25, NAMED(COMPARE_VALUES)},
    {"DITHERENABLE", 26, COLOUR_FORM},
    {"ALPHABLENDENABLE", 27, NAMED(BOOLEAN_VALUES)},
    {"FOGENABLE", 28, NAMED(BOOLEAN_VALUES)},
    {"SPECULARENABLE", 29, NAMED(BOOLEAN_VALUES)},
    {"FOGCOLOR", 34, COLOUR_FORM},
    {"FOGTABLEMODE", 35, NAMED(FOG_VALUES)},
    {"FOGSTART", 36, FLOAT_FORM},
    {"FOGEND", 37, FLOAT_FORM},
    {"FOGDENSITY", 38, FLOAT_FORM},
    {"EDGEANTIALIAS", 40, NAMED(BOOLEAN_VALUES)},
    {"ZBIAS", 47, COLOUR_FORM},
    {"RANGEFOGENABLE", 48, NAMED(BOOLEAN_VALUES)},
    {"STENCILENABLE", 52, NAMED(BOOLEAN_VALUES)},
    {"STENCILFAIL", 53, NAMED(STENCIL_OP_VALUES)},
    {"STENCILZFAIL", 54, NAMED(STENCIL_OP_VALUES)},
    {"STENCILPASS", 55, NAMED(STENCIL_OP_VALUES)},
    {"STENCILFUNC", 56, NAMED(COMPARE_VALUES)},
    {"STENCILREF", 57, COLOUR_FORM},
    {"STENCILMASK", 58, COLOUR_FORM},
    {"STENCILWRITEMASK", 59, COLOUR_FORM},
    {"TEXTUREFACTOR", 60, COLOUR_FORM},
    {"CLIPPING", 136, NAMED(BOOLEAN_VALUES)},
    {"LIGHTING", 137, NAMED(BOOLEAN_VALUES)},
    {"AMBIENT", 139, COLOUR_FORM},
    {"FOGVERTEXMODE", 140, NAMED(FOG_VALUES)},
    {"COLORVERTEX", 141, NAMED(BOOLEAN_VALUES)},
    {"LOCALVIEWER", 142, NAMED(BOOLEAN_VALUES)},
    {"NORMALIZENORMALS", 143, NAMED(BOOLEAN_VALUES)},
};
// The count is derived from the array size, so rows can be added without updating a separate
// constant.
const int RENDER_STATE_NAME_COUNT = static_cast<int>(sizeof(RENDER_STATE_NAMES) / sizeof(RENDER_STATE_NAMES[0]));

// The stage numbers here are per-stage state numbers; LoadStateBlockXml turns them into table
// slots with StageStateIndex.
const StateNameRow STAGE_STATE_NAMES[] = {
    {"COLOROP", 1, NAMED(TEXTURE_OP_VALUES)},
    {"COLORARG1", 2, NAMED(TEXTURE_ARG_VALUES)},
    {"COLORARG2", 3, NAMED(TEXTURE_ARG_VALUES)},
    {"ALPHAOP", 4, NAMED(TEXTURE_OP_VALUES)},
    {"ALPHAARG1", 5, NAMED(TEXTURE_ARG_VALUES)},
    {"ALPHAARG2", 6, NAMED(TEXTURE_ARG_VALUES)},
    {"BUMPENVMAT00", 7, FLOAT_FORM},
    {"BUMPENVMAT01", 8, FLOAT_FORM},
    {"BUMPENVMAT10", 9, FLOAT_FORM},
    {"BUMPENVMAT11", 10, FLOAT_FORM},
    {"TEXCOORDINDEX", 11, COLOUR_FORM},
    {"ADDRESSU", 13, NAMED(ADDRESS_VALUES)},
    {"ADDRESSV", 14, NAMED(ADDRESS_VALUES)},
    {"BORDERCOLOR", 15, COLOUR_FORM},
    {"MAGFILTER", 16, NAMED(FILTER_VALUES)},
    {"MINFILTER", 17, NAMED(FILTER_VALUES)},
    {"MIPFILTER", 18, NAMED(FILTER_VALUES)},
    {"MIPMAPLODBIAS", 19, FLOAT_FORM},
    {"MAXMIPLEVEL", 20, COLOUR_FORM},
    {"MAXANISOTROPY", 21, COLOUR_FORM},
    {"BUMPENVLSCALE", 22, FLOAT_FORM},
    {"BUMPENVLOFFSET", 23, FLOAT_FORM},
    {"TEXTURETRANSFORMFLAGS", 24, NAMED(TRANSFORM_FLAG_VALUES)},
    {"ADDRESSW", 25, NAMED(ADDRESS_VALUES)},
    {"COLORARG0", 26, NAMED(TEXTURE_ARG_VALUES)},
    {"ALPHAARG0", 27, NAMED(TEXTURE_ARG_VALUES)},
    {"RESULTARG", 28, NAMED(TEXTURE_ARG_VALUES)},
};
const int STAGE_STATE_NAME_COUNT = static_cast<int>(sizeof(STAGE_STATE_NAMES) / sizeof(STAGE_STATE_NAMES[0]));

// Every entry is zeroed before the defaults go in, so a reused block keeps nothing from its
// earlier values.
void InitStateBlock(StateBlock& block) {
    for (uint32_t& v : block.values) v = 0;
    for (const DefaultValue& d : DEFAULT_RENDER_STATES) block.values[d.index] = d.value;
    for (int stage = 0; stage < STATE_BLOCK_STAGES; ++stage) {
        // The shared defaults go into each stage's slots first; the two operations written next
        // then override them for that stage.
        for (const DefaultValue& d : DEFAULT_STAGE_STATES) block.values[StageStateIndex(stage, d.index)] = d.value;
        // Stage 0 modulates texture by current colour and takes the texture's
        // alpha; every later stage is off.
        block.values[StageStateIndex(stage, D3DTSS_COLOROP)] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        block.values[StageStateIndex(stage, D3DTSS_ALPHAOP)] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    }
}

namespace {

// Sends the applied states of `block`; with `other`, only those that differ.
void SendStates(const StateBlock& block, const StateBlock* other) {
    // With no device, nothing is sent and the call has no effect.
    IDirect3DDevice8* device = GetDevice();
    if (!device) return;
    for (const StateRange& r : APPLIED_RENDER_STATES) {
        for (int n = r.first; n <= r.last; ++n) {
            // The comparison works on raw bits, so float states match only when their bit patterns
            // are identical.
            if (other && other->values[n] == block.values[n]) continue;
            device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(n), block.values[n]);
        }
    }
    for (int stage = 0; stage < STATE_BLOCK_STAGES; ++stage) {
        for (const StateRange& r : APPLIED_STAGE_STATES) {
            for (int t = r.first; t <= r.last; ++t) {
                // The table slot comes from the stage and the state number, while the device call
                // takes the stage and state number separately.
                const int i = StageStateIndex(stage, t);
                if (other && other->values[i] == block.values[i]) continue;
                device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), block.values[i]);
            }
        }
    }
}

}  // namespace

// Used after a device reset, when the device's actual states can no longer be assumed to match any
// cached block.
void ApplyStateBlock(const StateBlock& block) { SendStates(block, nullptr); }

// Sends `block`'s values wherever they differ from `other`, which is taken to be what the device
// currently holds.
void ApplyStateBlockChanges(const StateBlock& block, const StateBlock& other) { SendStates(block, &other); }

bool ParseStateElement(const TiXmlElement* element, const StateNameRow* table, int count, uint32_t& state,
                       uint32_t& value) {
    // Both outputs are zeroed first, so a call that fails before finding the row leaves them at 0.
    state = 0;
    value = 0;
    if (!element || !table) return false;
    const char* name = element->Attribute("name");
    const char* text = element->Attribute("value");
    if (!name || !text) return false;

    const StateNameRow* row = nullptr;
    // The element's name is matched without regard to case, so "zenable" finds ZENABLE, and the
    // first matching row wins.
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(table[i].name, name) == 0) {
            row = &table[i];
            break;
        }
    }
    if (!row) return false;
    // `state` is set as soon as the row is found, so a named value that fails to match returns
    // false with `state` already filled in.
    state = row->state;

    switch (row->form) {
    case STATE_VALUE_NAMED:
        for (int i = 0; i < row->valueCount; ++i) {
            if (strcasecmp(row->values[i].name, text) == 0) {
                value = row->values[i].value;
                return true;
            }
        }
        // An unknown value name rejects the whole element; a caller that checks the result, as
        // LoadStateBlockXml does, leaves the slot as it was.
        return false;
    case STATE_VALUE_FLOAT:
        // Text that atof cannot read becomes 0.0f, and the element is still accepted.
        value = FloatBits(static_cast<float>(std::atof(text)));
        return true;
    case STATE_VALUE_COLOUR:
        value = ParseColour(text);
        return true;
    }
    // Reached only when the row holds a form outside the three cases handled above.
    return false;
}

void LoadStateBlockXml(const TiXmlElement* element, StateBlock& block) {
    // Starting from the defaults means that every state the XML leaves out keeps its default
    // value.
    InitStateBlock(block);
    if (!element) return;

    uint32_t state = 0;
    uint32_t value = 0;
    for (const TiXmlElement* child = element->FirstChildElement("State"); child;
         child = child->NextSiblingElement("State")) {
        // Rejected elements are skipped, and a later element naming the same state overwrites an
        // earlier one.
        if (ParseStateElement(child, RENDER_STATE_NAMES, RENDER_STATE_NAME_COUNT, state, value))
            block.values[state] = value;
    }

    // Stages are numbered by the order of the Stage elements; for example, the second Stage
    // element fills stage 1, and any beyond STATE_BLOCK_XML_STAGES are ignored.
    int stage = 0;
    for (const TiXmlElement* stageElement = element->FirstChildElement("Stage");
         stageElement && stage < STATE_BLOCK_XML_STAGES;
         stageElement = stageElement->NextSiblingElement("Stage"), ++stage) {
        for (const TiXmlElement* child = stageElement->FirstChildElement("State"); child;
             child = child->NextSiblingElement("State")) {
            if (ParseStateElement(child, STAGE_STATE_NAMES, STAGE_STATE_NAME_COUNT, state, value))
                block.values[StageStateIndex(stage, static_cast<int>(state))] = value;
        }
    }
}
