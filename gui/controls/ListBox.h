// CListBox: the list control ("LISTBOX"). Each item is a small form loaded
// from one of the item-form files the list names; items are stacked top to
// bottom inside the clip rectangle, drawn through a clipping viewport,
// scrolled by an optional vertical scroll bar (active only while the items
// are taller than the clip) and selected by clicks, with a highlight image
// behind the selected item. A click raises EVENT_CHANGED, a second click
// within the double-click time EVENT_DOUBLE_CLICK.
//
// Item forms belong to the list alone: the GUI system does not know them,
// so they get no input and no per-step update from it. The list scales them
// with itself, also those added after it was scaled.
#pragma once
#include <cstdint>  // Required for: int32_t, uint8_t
#include <string>
#include <vector>

#include "gui/Control.h"

class CForm;
class CImage;
class CScrollBar;

class CListBox : public CControl {
public:
    CListBox();
    // Deletes the items, the scroll bar and the highlight image.
    ~CListBox() override;

    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    // The base load, the clip rectangle, the item-form names (Forms/Form
    // name), the Highlight image and the VScroll bar. False, logged, without
    // a Forms element.
    bool Load(const TiXmlElement* element, CForm* form, CControl* parent) override;
    void MoveBy(int dx, int dy) override;
    void SetPosition(int x, int y) override;
    void Enable() override;
    void Disable() override;
    void Render() override;
    // Scales the list, its clip, highlight, scroll bar and items; items
    // added later are scaled by the same total factor when they load. The
    // scroll position keeps its place in the content.
    void Scale(float factor) override;

    // Appends an item loaded from item-form name number `index`; the caller
    // fills its controls. Null (nothing added) for an index outside the
    // names or a form that fails to load (logged).
    CForm* AddItem(int index);
    // Deletes every item; the selection becomes -1.
    void Clear();
    // Places or hides every item for the current scroll offset.
    void Layout();
    // Orders the items by form name, descending; equal names keep their
    // order. The selected index is not adjusted.
    void SortByName();
    // The text of the selected item's ItemText control; "" for no selection
    // or an item without one.
    std::string GetSelectedText() const;

    // Handler registered on the scroll bar (user = the list).
    static void OnScroll(CControl* control, int event, void* user);

    // The scroll bar takes input and draws only while this holds.
    bool IsScrollBarActive() const;
    CScrollBar* GetScrollBar() const { return m_scrollBar; }
    CImage* GetHighlight() const { return m_highlight; }
    size_t GetItemCount() const { return m_items.size(); }
    // Null outside the list.
    CForm* GetItem(size_t index) const;
    const std::vector<std::string>& GetItemFormNames() const { return m_itemFormNames; }
    int GetClipLeft() const { return m_clipLeft; }
    int GetClipTop() const { return m_clipTop; }
    int GetClipRight() const { return m_clipRight; }
    int GetClipBottom() const { return m_clipBottom; }
    int GetVisibleHeight() const { return m_visibleHeight; }
    int GetContentHeight() const { return m_contentHeight; }
    int GetScrollOffset() const { return m_scrollOffset; }
    // The height an item takes in the list: its loaded height at the
    // list's scale.
    int GetItemHeight(const CForm* item) const;

    // Index of the selected item, -1 for none; owners read and write it.
    int32_t m_selectedIndex;
    // Set by the owner around a batch of AddItem calls: adding does not lay
    // out, the next Layout or Render does.
    uint8_t m_fillFlag;

private:
    CScrollBar* m_scrollBar;
    std::vector<CForm*> m_items;
    std::vector<std::string> m_itemFormNames;
    int32_t m_clipLeft;
    int32_t m_clipTop;
    int32_t m_clipRight;
    int32_t m_clipBottom;
    CImage* m_highlight;
    int32_t m_visibleHeight;
    int32_t m_contentHeight;
    int32_t m_scrollOffset;
    // Product of every factor the list was scaled by.
    float m_scale;
};
