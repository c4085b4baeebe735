// Material descriptions from XML and the per-module material manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <tinyxml.h>

#include "render/Material.h"
#include "render/MaterialManager.h"
#include "render/TextureManager.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/ScratchDirectory.h"

namespace {

// Parses a Material element from text (a null element when the text holds none).
bool ParseText(const std::string& xml, MaterialDesc& desc)
{
    // The document is local, so the root element handed to ParseMaterial is only valid during this
    // call; everything kept must end up in desc.
    TiXmlDocument document;
    document.Parse(xml.c_str());
    return ParseMaterial(document.RootElement(), desc);
}

// InitStateBlock fills in the default render states, and the states tests compare parsed blocks
// against this one.
StateBlock DefaultBlock()
{
    StateBlock block;
    InitStateBlock(block);
    return block;
}

// One row of FLAG_CASES: the label names the row in failure output, and flags is the whole bit set
// that ParseMaterial is expected to produce.
struct FlagCase {
    const char* label;
    const char* xml;
    uint32_t flags;
};

// From the rows, a diffuse attribute alone sets 0x10, and a Flags child starts from 0x13. Its
// vertexcolor attribute clears 0x10, and castshadows with receiveshadows clear 0x3. A diffuse
// attribute keeps 0x10 even when vertexcolor is false. The 0x100 bit is read only from the
// attribute spelled relfective. Only 'True' and 't' set it, while 'yes', '1' and the empty value
// leave it clear.
const FlagCase FLAG_CASES[] = {
    {"diffuse without Flags", "<Material diffuse='0x11223344'/>", 0x10},
    {"no diffuse, no Flags", "<Material name='a'/>", 0x0},
    {"diffuse and empty Flags", "<Material diffuse='0x11223344'><Flags/></Material>", 0x13},
    {"Flags alone", "<Material><Flags/></Material>", 0x13},
    {"vertexcolor false, no diffuse", "<Material><Flags vertexcolor='false'/></Material>", 0x3},
    {"vertexcolor false, diffuse present", "<Material diffuse='0x1'><Flags vertexcolor='false'/></Material>", 0x13},
    {"all cleared", "<Material><Flags vertexcolor='no' castshadows='f' receiveshadows='0'/></Material>", 0x0},
    {"reflective True", "<Material><Flags relfective='True'/></Material>", 0x113},
    {"reflective t", "<Material><Flags relfective='t'/></Material>", 0x113},
    {"reflective yes", "<Material><Flags relfective='yes'/></Material>", 0x13},
    {"reflective 1", "<Material><Flags relfective='1'/></Material>", 0x13},
    {"reflective empty", "<Material><Flags relfective=''/></Material>", 0x13},
    {"correct spelling is not read", "<Material><Flags reflective='true'/></Material>", 0x13},
};

TEST(MaterialParseTest, FlagBitsFollowDiffuseAndTheFlagsTable)
{
    // The rows run in one loop, so each failure carries its row's label.
    for (const FlagCase& c : FLAG_CASES) {
        MaterialDesc desc;
        EXPECT_TRUE(ParseText(c.xml, desc)) << c.label;
        EXPECT_EQ(c.flags, desc.flags) << c.label;
    }
}

TEST(MaterialParseTest, ReadsColoursNumbersAndTexture)
{
    MaterialDesc desc;
    // A stale name in slot 1 shows that parsing clears the texture slots it does not read instead
    // of leaving old values.
    desc.textureNames[1] = "stale";
    ASSERT_TRUE(ParseText("<Material name='Skin' ambient='0x10203040' diffuse='0x11223344' specular='0xAABBCCDD'"
                          " emissive='0x01020304' shininess='12.5' transparency='0.25' texture='skin.png'/>",
                          desc));
    EXPECT_EQ("Skin", desc.name);
    // Colour text is read as RRGGBBAA and stored with alpha on top: 0x10203040 gives alpha 0x40
    // and RGB 0x102030, so 0x40102030.
    EXPECT_EQ(0x40102030u, desc.ambient);
    EXPECT_EQ(0x44112233u, desc.diffuse);
    EXPECT_EQ(0xDDAABBCCu, desc.specular);
    EXPECT_EQ(0x04010203u, desc.emissive);
    EXPECT_FLOAT_EQ(12.5f, desc.shininess);
    EXPECT_FLOAT_EQ(0.25f, desc.transparency);
    EXPECT_EQ("skin.png", desc.textureNames[0]);
    // Only the first texture comes from the file; the rest are cleared.
    EXPECT_EQ("", desc.textureNames[1]);
}

TEST(MaterialParseTest, AbsentAttributesTakeTheDefaults)
{
    MaterialDesc desc;
    // Only ambient is given, and its text is too short, so every field shows its default.
    ASSERT_TRUE(ParseText("<Material ambient='0x12'/>", desc));
    EXPECT_EQ("", desc.name);
    EXPECT_EQ(0xFFFFFFFFu, desc.ambient);  // short colour text
    EXPECT_EQ(0xCCCCCCFFu, desc.diffuse);  // missing colour text
    EXPECT_EQ(0xCCCCCCFFu, desc.specular);
    EXPECT_EQ(0xCCCCCCFFu, desc.emissive);
    EXPECT_EQ(0.0f, desc.shininess);
    EXPECT_EQ(0.0f, desc.transparency);
    EXPECT_EQ(0u, desc.flags);
    EXPECT_EQ("", desc.textureNames[0]);
}

TEST(MaterialParseTest, StatesChildOverDefaultBlock)
{
    const StateBlock defaults = DefaultBlock();
    MaterialDesc plain;
    // An empty Material still gets a full state block equal to the default one, compared here as
    // raw bytes.
    ParseText("<Material/>", plain);
    EXPECT_EQ(0, std::memcmp(&defaults, &plain.states, sizeof(StateBlock)));

    MaterialDesc blended;
    // Each State child names a render state and a value; TRUE and FALSE become 1 and 0, and states
    // not named keep their defaults, as the lighting check shows.
    ParseText("<Material><States><State name='ALPHABLENDENABLE' value='TRUE'/>"
              "<State name='ZENABLE' value='FALSE'/></States></Material>",
              blended);
    EXPECT_EQ(1u, blended.states.values[D3DRS_ALPHABLENDENABLE]);
    EXPECT_EQ(0u, blended.states.values[D3DRS_ZENABLE]);
    EXPECT_EQ(defaults.values[D3DRS_LIGHTING], blended.states.values[D3DRS_LIGHTING]);
}

// MaterialLibrary is a global list, and a record whose name matches exactly takes the place of
// everything in the element.
TEST(MaterialParseTest, LibraryRecordOfTheSameNameIsCopied)
{
    MaterialDesc known;
    known.name = "Steel";
    known.textureNames[2] = "steel.png";
    known.diffuse = 0x01020304;
    known.shininess = 7.0f;
    known.flags = 0x100;
    // This record goes into the global library, so it is removed at the end or later parses named
    // 'Steel' would match it.
    MaterialLibrary.push_back(known);

    MaterialDesc desc;
    // A library hit makes ParseMaterial return false while still filling desc with the stored
    // record. The element's diffuse and texture are not read, so slot 0 stays empty and slot 2
    // holds steel.png.
    EXPECT_FALSE(ParseText("<Material name='Steel' diffuse='0xFFFFFFFF' texture='other.png'/>", desc));
    EXPECT_EQ("steel.png", desc.textureNames[2]);
    EXPECT_EQ("", desc.textureNames[0]);
    EXPECT_EQ(0x01020304u, desc.diffuse);
    EXPECT_EQ(0x100u, desc.flags);
    EXPECT_FLOAT_EQ(7.0f, desc.shininess);

    // The comparison is case-sensitive.
    EXPECT_TRUE(ParseText("<Material name='steel' texture='other.png'/>", desc));
    EXPECT_EQ("other.png", desc.textureNames[0]);
    // Every check above is an EXPECT, not an ASSERT, so this line runs even after a failure and
    // the library is left empty.
    MaterialLibrary.clear();
}

class MaterialManagerTest : public ::testing::Test {
protected:
    // The manager is created only once the graphics stack reports ready, so each test starts with
    // one live manager in m_manager.
    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready());
        ASSERT_TRUE(CreateMaterialManager(m_manager));
    }
    // This runs even when a test has already destroyed the manager; destroying a dead handle just
    // returns false.
    void TearDown() override { DestroyMaterialManager(m_manager); }

    // Turns the handle into the manager object so tests can inspect its entries and reference
    // counts.
    CMaterialManager* Manager() const { return CMaterialManager::FromHandle(m_manager); }

    imagetest::GraphicsStack m_stack;
    testsupport::ScratchDirectory m_folder;
    ResourceHandle m_manager;
};

TEST_F(MaterialManagerTest, CreateRefusesLiveHandleAndDestroyRefusesDeadOne)
{
    // A second create on a live handle must fail without replacing the object it points to.
    void* first = m_manager.object;
    EXPECT_FALSE(CreateMaterialManager(m_manager));
    EXPECT_EQ(first, m_manager.object);

    ResourceHandle other;
    // A default handle is not valid, so destroy refuses it. After a real destroy, valid is cleared
    // and a second destroy is refused as well.
    EXPECT_FALSE(DestroyMaterialManager(other));
    ASSERT_TRUE(CreateMaterialManager(other));
    EXPECT_TRUE(DestroyMaterialManager(other));
    EXPECT_FALSE(other.valid);
    EXPECT_FALSE(DestroyMaterialManager(other));
}

TEST_F(MaterialManagerTest, DeadManagerRefusesEverything)
{
    ResourceHandle dead;
    // Index 7 is preset so the test can see that a failed AddMaterial leaves the output handle
    // untouched.
    ResourceHandle material(7, true);
    MaterialDesc desc;
    EXPECT_FALSE(CMaterialManager::AddMaterial(dead, material, desc));
    EXPECT_EQ(7, material.index);
    // A dead manager gives format 0, while a live manager with an unknown material gives 0x42.
    EXPECT_EQ(0u, CMaterialManager::GetVertexFormat(dead, material));
}

TEST_F(MaterialManagerTest, SameNameSharesOneEntryAndItsTextures)
{
    // Entries are keyed by exact name: "Wood" twice shares one entry, and "wood" gets its own.
    MaterialDesc desc;
    desc.name = "Wood";
    desc.textureNames[0] = m_folder.WritePng("wood.png", 4, 4);
    ResourceHandle a, b, c;
    ASSERT_TRUE(CMaterialManager::AddMaterial(m_manager, a, desc));
    // The second add finds the existing "Wood" entry, so this texture name is never loaded and the
    // entry's reference count rises to 2.
    desc.textureNames[0] = "ignored.png";
    ASSERT_TRUE(CMaterialManager::AddMaterial(m_manager, b, desc));
    desc.name = "wood";
    ASSERT_TRUE(CMaterialManager::AddMaterial(m_manager, c, desc));

    EXPECT_TRUE(a.valid);
    EXPECT_EQ(a.index, b.index);
    EXPECT_NE(a.index, c.index);
    const MaterialEntry* entry = Manager()->GetEntry(a.index);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(2, entry->refCount);
    EXPECT_EQ(1, Manager()->GetEntry(c.index)->refCount);

    // Loaded once: one reference on the texture slot.
    const TextureEntry* texture = TextureManagerInstance->GetEntry(entry->textures[0].index);
    ASSERT_NE(nullptr, texture);
    // A texture that was loaded is expected at an index above 0.
    EXPECT_GT(entry->textures[0].index, 0);
    EXPECT_EQ(1, texture->refCount);
    EXPECT_FALSE(entry->textures[1].valid);

    // Destroying the manager gives the texture back.
    const int slot = entry->textures[0].index;
    // TearDown destroys the handle again afterwards and simply gets false.
    DestroyMaterialManager(m_manager);
    EXPECT_EQ(nullptr, TextureManagerInstance->GetEntry(slot));
}

TEST_F(MaterialManagerTest, UnnamedMaterialsShareTheEmptyName)
{
    MaterialDesc first;  // like the loader's default: no name, no textures, flags 0
    MaterialDesc second;
    second.flags = MATERIAL_VERTEX_COLOUR;
    // missing.png need not exist, because the second add matches the empty-name entry first and
    // its flags and texture are never looked at.
    second.textureNames[0] = "missing.png";
    ResourceHandle a, b;
    CMaterialManager::AddMaterial(m_manager, a, first);
    CMaterialManager::AddMaterial(m_manager, b, second);
    EXPECT_EQ(a.index, b.index);
    // 0x12 is position plus normal, the format of the first, flagless description.
    EXPECT_EQ(0x12u, CMaterialManager::GetVertexFormat(m_manager, b));
}

struct FormatCase {
    const char* label;
    const char* textures[4];
    uint32_t flags;
    bool alphaBlend;
    unsigned fvf;
};

// The fvf values are Direct3D FVF bits: 0x2 position, 0x10 normal, 0x40 diffuse colour, and the
// texture-set count times 0x100. The count is one past the highest filled slot among the first
// three, so slots 0 and 2 give 3 sets and 0x312. Vertex colour adds 0x40, and the other flag bits
// change nothing.
const FormatCase FORMAT_CASES[] = {
    {"plain", {"", "", "", ""}, 0, false, 0x12},
    {"vertex colour", {"", "", "", ""}, 0x10, false, 0x52},
    {"other flags change nothing", {"", "", "", ""}, 0x103, false, 0x12},
    {"one texture", {"a.png", "", "", ""}, 0, false, 0x112},
    {"two textures", {"a.png", "b.png", "", ""}, 0x10, false, 0x252},
    {"first and third: the highest decides", {"a.png", "", "c.png", ""}, 0, false, 0x312},
    {"fourth is not counted", {"", "", "", "d.png"}, 0, false, 0x12},
    {"alpha blending keeps the normals", {"a.png", "", "", ""}, 0x10, true, 0x152},
};

TEST_F(MaterialManagerTest, VertexFormatFromTexturesFlagsAndStates)
{
    for (const FormatCase& c : FORMAT_CASES) {
        MaterialDesc desc;
        // Each case uses its label as its name so it gets a fresh entry; a shared name would
        // return the first case's format.
        desc.name = c.label;
        for (int i = 0; i < 4; ++i) desc.textureNames[i] = c.textures[i];
        desc.flags = c.flags;
        InitStateBlock(desc.states);
        // The state block starts from the defaults, so only alpha blending varies between cases.
        desc.states.values[D3DRS_ALPHABLENDENABLE] = c.alphaBlend ? 1 : 0;
        ResourceHandle material;
        ASSERT_TRUE(CMaterialManager::AddMaterial(m_manager, material, desc)) << c.label;
        EXPECT_EQ(c.fvf, CMaterialManager::GetVertexFormat(m_manager, material)) << c.label;
    }
}

TEST_F(MaterialManagerTest, HandleNamingNoEntryGivesPositionAndColour)
{
    // The handles cover an invalid handle, an invalid index 0, a negative index, and valid-looking
    // indices that name no entry because nothing was added.
    const ResourceHandle cases[] = {ResourceHandle(), ResourceHandle(0, false), ResourceHandle(-1, true),
                                    ResourceHandle(0, true), ResourceHandle(5, true)};
    for (const ResourceHandle& material : cases) {
        // 0x42 is position plus diffuse colour, the same format a mesh falls back to without a
        // manager.
        EXPECT_EQ(0x42u, CMaterialManager::GetVertexFormat(m_manager, material)) << material.index;
    }
}

}  // namespace
