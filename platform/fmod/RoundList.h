// CRoundList: what one of the sound stand-in's own threads (the silent
// clock, the device keeper) goes round, again and again, without holding its
// owner's lock while it works and without taking memory in a round: room
// for a round's copy is made as an item is added, on the adder's thread,
// where memory that has run out is that caller's failure to answer. A round
// that took memory could fail on a thread nobody answers for, and the
// process would end there.
//
// Add, Begin, Drop and Items are called under the owner's lock; Begin and
// End only on the going-round thread, which alone touches the round's copy.
#pragma once
#include <algorithm>  // Required for: std::remove_if
#include <memory>
#include <vector>

template <typename T>
class CRoundList {
public:
    // Throws std::bad_alloc, and then leaves the list as it was.
    void Add(std::shared_ptr<T> item)
    {
        // Room for every item, made here: the going-round thread takes it
        // at its next round where its own falls short.
        if (m_room.capacity() < m_items.size() + 1) {
            std::vector<std::shared_ptr<T>> room;
            room.reserve(2 * (m_items.size() + 1));
            m_room.swap(room);
        }
        m_items.push_back(std::move(item));
    }

    // The items as they are, for a round.
    const std::vector<std::shared_ptr<T>>& Begin()
    {
        // The room the last Add made holds every item there is: the copy
        // fits without taking memory.
        if (m_round.capacity() < m_items.size())
            m_round.swap(m_room);
        m_round.assign(m_items.begin(), m_items.end());
        return m_round;
    }

    // Lets go of the round's copies (unlocked: an item that was the last
    // of its kind goes here, never under the owner's lock).
    void End() { m_round.clear(); }

    // Takes out the items `gone` holds true of.
    template <typename Gone>
    void Drop(Gone gone)
    {
        m_items.erase(std::remove_if(m_items.begin(), m_items.end(), gone), m_items.end());
    }

    const std::vector<std::shared_ptr<T>>& Items() const { return m_items; }

private:
    std::vector<std::shared_ptr<T>> m_items;
    std::vector<std::shared_ptr<T>> m_round;  // the going-round thread's
    std::vector<std::shared_ptr<T>> m_room;   // empty, with room for every item
};
