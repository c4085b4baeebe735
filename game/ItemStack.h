// ItemStack: a named pool of sprites (CImage) or effects (EffectAnimation),
// all built once when the level loads, handed out with Take, given back with
// Return and drawn as a group. A dry pool does not grow: it logs and hands
// out the in-use item with the lowest address again. A disabled pool (not
// filled, or cleared) ignores every request; Take then returns null.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "game/EffectAnimation.h"
#include "gui/Image.h"

class TiXmlElement;

namespace itemstack_detail {

inline void Load(CImage& item, const TiXmlElement* element)
{
    item.Load(element);
}
inline void Load(EffectAnimation& item, const TiXmlElement* element)
{
    item.Load(element);
}
inline void Place(CImage& item, int x, int y)
{
    item.RestartAnimation();
    item.SetPosition(x, y);
}
inline void Place(EffectAnimation& item, int x, int y)
{
    item.Restart();
    item.MoveTo(x, y);
}

}  // namespace itemstack_detail

template <typename T>
class ItemStack {
public:
    ItemStack() = default;
    ~ItemStack() { DeleteItems(); }
    ItemStack(const ItemStack&) = delete;
    ItemStack& operator=(const ItemStack&) = delete;

    // Builds count items from the element, only while disabled. The items
    // are allocated in one block, so address order is index order and runs
    // replay identically.
    void Fill(const std::string& poolName, int count, const TiXmlElement* element)
    {
        if (enabled)
            return;
        name = poolName;
        if (count > 0) {
            m_blocks.emplace_back(new T[static_cast<size_t>(count)]);
            T* block = m_blocks.back().get();
            freeItems.reserve(freeItems.size() + static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                itemstack_detail::Load(block[i], element);
                allItems.insert(&block[i]);
                freeItems.push_back(&block[i]);
            }
        }
        enabled = true;
    }

    T* Take(int x, int y)
    {
        if (!enabled)
            return nullptr;
        T* item = nullptr;
        if (!freeItems.empty()) {
            item = freeItems.back();
            freeItems.pop_back();
        } else {
            WriteLogEntry(LOG_ERROR, 2, "Stack %s too small!", name.c_str());
            if (inUse.empty())
                return nullptr;
            item = *inUse.begin();
        }
        itemstack_detail::Place(*item, x, y);
        inUse.insert(item);
        return item;
    }

    void Return(T* item)
    {
        if (!enabled)
            return;
        auto it = inUse.find(item);
        if (it == inUse.end()) {
            WriteLogEntry(LOG_ERROR, 2, "Returning unknown item to stack %s!", name.c_str());
            return;
        }
        freeItems.push_back(item);
        inUse.erase(it);
    }

    void Render()
    {
        if (!enabled)
            return;
        for (T* item : inUse)
            item->Render();
    }

    void Rescale(float factor)
    {
        if (!enabled)
            return;
        for (T* item : allItems)
            item->Rescale(factor);
    }

    // Updates every effect in use, then gives back those that finished.
    void RetireFinished(float dt)
    {
        if (!enabled)
            return;
        for (T* item : inUse)
            item->Update(dt);
        std::vector<T*> finished;
        for (T* item : inUse)
            if (item->IsFinished())
                finished.push_back(item);
        for (T* item : finished)
            Return(item);
    }

    void Clear()
    {
        DeleteItems();
        enabled = false;
    }

    std::string name;
    bool enabled = false;
    std::vector<T*> freeItems;
    std::set<T*> inUse;
    std::set<T*> allItems;

private:
    void DeleteItems()
    {
        freeItems.clear();
        inUse.clear();
        allItems.clear();
        m_blocks.clear();
    }

    std::vector<std::unique_ptr<T[]>> m_blocks;
};
