/*
 * Tests of the item pool. Fill builds items once from an XML element and enables the pool. Take
 * hands out an item placed at a position, and when the pool is dry it reuses one already in use
 * and logs the pool's name. Return moves an item back to the free list. For effect animations,
 * RetireFinished returns each one whose age has run out.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "game/GameScreen.h"
#include "game/ItemStack.h"
#include "tests/support/LogCapture.h"

namespace {

// A 40 by 40 image element of type "S", the template each pooled CImage is built from.
TiXmlElement SpriteElement()
{
    TiXmlElement image("Image");
    image.SetAttribute("type", "S");
    image.SetAttribute("width", 40);
    image.SetAttribute("height", 40);
    return image;
}

}  // namespace

TEST(ItemStack, TakeReturnAndReuseWhenDry)
{
    testsupport::LogCapture log;
    ItemStack<CImage> stack;
    const TiXmlElement image = SpriteElement();
    // Before Fill the pool is disabled, so Take gives null rather than an item.
    EXPECT_EQ(stack.Take(0, 0), nullptr);  // disabled
    stack.Fill("BlackSquares", SQUARE_POOL_SIZE, &image);
    stack.Fill("Other", 3, &image);  // an enabled pool is not filled again
    ASSERT_EQ(stack.allItems.size(), size_t(SQUARE_POOL_SIZE));
    EXPECT_EQ(stack.name, "BlackSquares");

    std::vector<CImage*> taken;
    for (int i = 0; i < SQUARE_POOL_SIZE; ++i)
        taken.push_back(stack.Take(i, 0));
    EXPECT_TRUE(log.Messages().empty());
    // With every item taken, the next Take reuses the first item in `inUse` instead of failing,
    // and logs "too small" once.
    CImage* lowest = *stack.inUse.begin();
    CImage* again = stack.Take(500, 300);
    EXPECT_EQ(again, lowest);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Stack BlackSquares too small!"});
    // Positions land on pixel centres, half a pixel inside the target.
    EXPECT_FLOAT_EQ(again->GetX(), 500.5f);
    EXPECT_EQ(stack.inUse.size(), size_t(SQUARE_POOL_SIZE));

    // The second Return of the same item is logged as unknown and changes no list, so free and
    // in-use items still add up to all items.
    stack.Return(again);
    stack.Return(again);
    EXPECT_EQ(log.Messages().back(), "Returning unknown item to stack BlackSquares!");
    EXPECT_EQ(stack.freeItems.size() + stack.inUse.size(), stack.allItems.size());

    // Address order is index order: items come from one block.
    for (size_t i = 1; i < taken.size(); ++i)
        EXPECT_EQ(taken[i - 1], taken[i] + 1);

    // Clear empties the pool and disables it, so a later Fill would fill it again.
    stack.Clear();
    EXPECT_FALSE(stack.enabled);
    EXPECT_TRUE(stack.allItems.empty());
    log.Stop();
}

TEST(ItemStack, EffectsRetireWhenTheirAgeRunsOut)
{
    TiXmlDocument doc;
    // Both Offset elements have id 1, and only the first is used, giving an x of 10.
    doc.Parse("<Combo age=\"0.5\"><Offset id=\"1\" x=\"10\" y=\"20\"/><Offset id=\"1\" x=\"99\" y=\"99\"/>"
              "<Image type=\"S\" width=\"8\" height=\"8\"/><Image type=\"S\" x=\"3\" y=\"4\" width=\"8\" height=\"8\"/></Combo>");
    ItemStack<EffectAnimation> pool;
    pool.Fill("ComboFX", 2, doc.RootElement());
    EffectAnimation* effect = pool.Take(0, 0);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->images.size(), 2u);
    EXPECT_EQ(effect->images[0].offsetX, 10);  // the first offset of an id counts
    EXPECT_FLOAT_EQ(effect->images[0].image->GetX(), 10.5f);
    EXPECT_FLOAT_EQ(effect->images[1].image->GetX(), 2.5f);  // keeps its element position

    // Taking it elsewhere moves every image by the difference.
    pool.Return(effect);
    effect = pool.Take(100, 50);
    EXPECT_FLOAT_EQ(effect->images[0].image->GetX(), 110.5f);
    EXPECT_FLOAT_EQ(effect->images[1].image->GetY(), 53.5f);

    int step = 0;
    // The cap of 100 steps ends the loop even if the effect never retires.
    while (pool.inUse.count(effect) != 0 && step < 100) {
        pool.RetireFinished(0.125f);
        ++step;
    }
    EXPECT_EQ(step, 4);  // elapsed reaches 0.5 on the fourth step

    TiXmlDocument forever;
    // An age of 0 never runs out, so this effect stays in use through 100 steps.
    forever.Parse("<Remove10 age=\"0\"><Image type=\"S\" width=\"8\" height=\"8\"/></Remove10>");
    ItemStack<EffectAnimation> lasting;
    lasting.Fill("Remove10", 1, forever.RootElement());
    EffectAnimation* stays = lasting.Take(0, 0);
    for (int i = 0; i < 100; ++i)
        lasting.RetireFinished(0.1f);
    EXPECT_EQ(lasting.inUse.count(stays), 1u);
}
