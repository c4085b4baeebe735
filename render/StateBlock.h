// Render-state blocks: a complete snapshot of the device's render states and
// texture-stage states as plain 32-bit numbers. Values 0 to 179 are render
// states by their Direct3D number; values 180 to 411 are 8 stages of 29
// stage states each (stage state t of stage s is 180 + 29 * s + t). Float
// states hold the bit pattern of the float.
//
// Only the "applied" states (76 render states, 27 stage states per stage)
// are ever sent to the device; the other values are stored and never sent.
// The apply functions go through the device layer's device and do nothing
// while there is none.
#pragma once
#include <cstdint>  // Required for: uint32_t

class TiXmlElement;

const int STATE_BLOCK_RENDER_STATES = 180;
const int STATE_BLOCK_STAGES = 8;
const int STATE_BLOCK_STAGE_STATES = 29;
const int STATE_BLOCK_SIZE = STATE_BLOCK_RENDER_STATES + STATE_BLOCK_STAGES * STATE_BLOCK_STAGE_STATES;  // 412

// Stage elements beyond this count in XML are ignored (stages 4-7 keep their defaults).
const int STATE_BLOCK_XML_STAGES = 4;

struct StateBlock {
    uint32_t values[STATE_BLOCK_SIZE];
};

// Index of stage state `state` of texture stage `stage` within a block.
inline int StageStateIndex(int stage, int state) {
    return STATE_BLOCK_RENDER_STATES + STATE_BLOCK_STAGE_STATES * stage + state;
}

// How a state's XML `value` attribute is read.
enum StateValueForm {
    STATE_VALUE_NAMED,   // one of the row's value names, case-insensitive
    STATE_VALUE_FLOAT,   // atof, stored as the 32-bit float pattern
    STATE_VALUE_COLOUR,  // ParseColour: "0xRRGGBBAA" becomes ARGB
};

struct StateValueName {
    const char* name;
    uint32_t value;
};

// One row of a name table: XML name (without D3DRS_/D3DTSS_ prefix), the
// state number, and how its value is read.
struct StateNameRow {
    const char* name;
    uint32_t state;
    StateValueForm form;
    const StateValueName* values;  // STATE_VALUE_NAMED only
    int valueCount;
};

// The render-state table (41 rows) and the texture-stage table (27 rows).
extern const StateNameRow RENDER_STATE_NAMES[];
extern const int RENDER_STATE_NAME_COUNT;
extern const StateNameRow STAGE_STATE_NAMES[];
extern const int STAGE_STATE_NAME_COUNT;

// Writes the default block.
void InitStateBlock(StateBlock& block);

// Sends every applied state of the block to the device (292 calls),
// whatever the device holds.
void ApplyStateBlock(const StateBlock& block);

// Sends, in the same order, only the applied states whose value in `block`
// differs from `other`.
void ApplyStateBlockChanges(const StateBlock& block, const StateBlock& other);

// Reads one State element against a name table. False (state and value 0)
// when `name` or `value` is missing, the name is not in the table or a value
// name is not in its row's set.
bool ParseStateElement(const TiXmlElement* element, const StateNameRow* table, int count,
                       uint32_t& state, uint32_t& value);

// Fills the block from an element holding State and Stage children; the
// defaults first, so a null element gives the default block. Bad State
// elements are skipped silently.
void LoadStateBlockXml(const TiXmlElement* element, StateBlock& block);
