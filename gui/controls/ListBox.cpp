/*
 * Keeps a vertical stack of item forms inside a clip rectangle that the element gives as offsets
 * from the control. AddItem loads a form by name index, places it under the current content and
 * grows m_contentHeight; once that passes m_visibleHeight, it resets the scroll to the top and
 * sets the bar's range to the excess. Layout is the one place that turns m_scrollOffset into item
 * positions, and OnScroll, MoveBy, SetPosition, Scale, SortByName and a pending m_fillFlag in
 * Render all end in it. Render draws the highlight and the items through a viewport pushed for the
 * clip, and draws the bar after popping it.
 */
#include "gui/controls/ListBox.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include <utility>  // Required for: std::swap

#include "engine/Log.h"
#include "engine/SystemTimer.h"
#include "engine/XmlAttributes.h"
#include "gui/Form.h"
#include "gui/Image.h"
#include "gui/controls/ScrollBar.h"
#include "platform/d3d8/D3D8.h"
#include "render/Renderer.h"

CListBox::CListBox()
    : m_selectedIndex(-1),
      m_fillFlag(0),
      m_scrollBar(nullptr),
      m_clipLeft(0),
      m_clipTop(0),
      m_clipRight(0),
      m_clipBottom(0),
      m_highlight(nullptr),
      m_visibleHeight(0),
      m_contentHeight(0),
      m_scrollOffset(0),
      m_scale(1.0f)
{
    Reset();
}

CListBox::~CListBox()
{
    // Items go through CForm::Destroy, as in AddItem's failure path; the bar and the highlight are
    // plain objects.
    Clear();
    delete m_scrollBar;
    delete m_highlight;
}

bool CListBox::Load(const TiXmlElement* element, CForm* form, CControl* parent)
{
    if (!CControl::Load(element, form, parent)) return false;
    if (!element) return false;

    // Kept within the range the layout can add up and scale.
    const int clipX = ReadClampedIntAttribute(element, "clipx");
    const int clipY = ReadClampedIntAttribute(element, "clipy");
    const int clipWidth = ReadClampedIntAttribute(element, "clipwidth");
    const int clipHeight = ReadClampedIntAttribute(element, "clipheight");
    // The clip attributes are offsets from the control's corner; for example, left 100, clipx 8
    // and clipwidth 200 give a clip from 108 to 308.
    m_clipLeft = m_left + clipX;
    m_clipTop = m_top + clipY;
    m_clipRight = m_clipLeft + clipWidth;
    m_clipBottom = m_clipTop + clipHeight;
    // The clip height is the threshold that AddItem and IsScrollBarActive compare the content
    // height against.
    m_visibleHeight = clipHeight;

    const TiXmlElement* forms = element->FirstChildElement("Forms");
    if (!forms) {
        WriteLogEntry(LOG_ERROR, 2, "Trying to load a list box without any form names!");
        return false;
    }
    for (const TiXmlElement* entry = forms->FirstChildElement("Form"); entry;
         entry = entry->NextSiblingElement("Form")) {
        // A Form entry without a name is skipped, so AddItem indices count only the named entries.
        if (const char* name = entry->Attribute("name")) m_itemFormNames.push_back(name);
    }

    if (const TiXmlElement* highlight = element->FirstChildElement("Highlight")) {
        if (const TiXmlElement* image = highlight->FirstChildElement("Image")) {
            // Deleting first lets a repeated Load replace the earlier highlight image.
            delete m_highlight;
            m_highlight = new CImage();
            m_highlight->Load(image);
        }
    }

    if (const TiXmlElement* scroll = element->FirstChildElement("VScroll")) {
        if (const TiXmlElement* control = scroll->FirstChildElement("Control")) {
            delete m_scrollBar;
            m_scrollBar = new CScrollBar();
            // A bar that lacks buttons stays: it reacts to nothing.
            m_scrollBar->Load(control, form, this);
            // Shifts the bar by the list's top-left, so the coordinates it loaded with are taken
            // relative to the list.
            m_scrollBar->MoveBy(m_left, m_top);
            // Scroll changes reach OnScroll with this list as the user pointer.
            m_scrollBar->SetCallback(OnScroll, this);
        }
    }
    return true;
}

bool CListBox::IsScrollBarActive() const { return m_scrollBar && m_contentHeight > m_visibleHeight; }

CForm* CListBox::GetItem(size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }

CForm* CListBox::AddItem(int index)
{
    // A negative or out-of-range index adds nothing.
    if (index < 0 || static_cast<size_t>(index) >= m_itemFormNames.size()) return nullptr;
    const std::string& name = m_itemFormNames[static_cast<size_t>(index)];
    CForm* item = new CForm();
    if (!item->Load(name)) {
        WriteLogEntry(LOG_ERROR, 2, "GUI::CListBox: Failed to load ListItem form %s\n", name.c_str());
        CForm::Destroy(item);
        return nullptr;
    }
    // Item files are laid out unscaled; the item takes the list's scale
    // before it is placed.
    if (m_scale != 1.0f) item->Scale(m_scale);
    // Placed under the items so far as if unscrolled; for example, with content 60 high the new
    // item's top is clipTop + 60.
    item->SetPosition(m_clipLeft, m_clipTop + m_contentHeight, 0.0f);
    m_items.push_back(item);
    m_contentHeight += GetItemHeight(item);

    // Once the items overflow, each further add scrolls back to the top and widens the range to
    // content minus clip; for example, content 300 and clip 200 give a range of 0 to 100.
    if (m_contentHeight > m_visibleHeight) {
        m_scrollOffset = 0;
        if (m_scrollBar) {
            m_scrollBar->m_minimum = 0;
            m_scrollBar->m_maximum = m_contentHeight - m_visibleHeight;
            m_scrollBar->SetValue(0);
        }
        if (!m_fillFlag) Layout();
    }
    return item;
}

void CListBox::Clear()
{
    // Only the items go; the form names, the highlight and the bar stay.
    for (CForm* item : m_items) CForm::Destroy(item);
    m_items.clear();
    m_scrollOffset = 0;
    m_contentHeight = 0;
    m_selectedIndex = -1;
}

int CListBox::GetItemHeight(const CForm* item) const
{
    if (!item) return 0;
    const int height = item->GetLoadedHeight();
    // Rounds to the nearest pixel: a loaded height of 25 at scale 1.5 is 37.5 + 0.5, which
    // truncates to 38.
    return m_scale != 1.0f ? static_cast<int>(height * m_scale + 0.5f) : height;
}

void CListBox::Layout()
{
    int sum = 0;
    for (CForm* item : m_items) {
        const int height = GetItemHeight(item);
        // Items stack from the clip top minus the offset; for example, with offset 40 and items 30
        // high, the third item's top is clipTop + 20.
        const int top = m_clipTop - m_scrollOffset + sum;
        // An item is hidden only when it lies wholly above or wholly below the clip; one that
        // straddles an edge is placed, and the Render viewport cuts it.
        if (top + height < m_clipTop || top > m_clipBottom)
            item->Hide();
        else
            item->SetPosition(m_clipLeft, top, 0.0f);
        sum += height;
    }
    // The step is the last item's height and a page is four of them, so an arrow click scrolls one
    // item.
    if (m_scrollBar && !m_items.empty()) {
        const int height = GetItemHeight(m_items.back());
        if (height > 0) {
            m_scrollBar->m_step = height;
            m_scrollBar->m_page = 4 * height;
        }
    }
}

void CListBox::OnScroll(CControl*, int event, void* user)
{
    CListBox* list = static_cast<CListBox*>(user);
    // Only EVENT_CHANGED from the bar moves the list.
    if (event != EVENT_CHANGED || !list || !list->m_scrollBar) return;
    // The bar's float value is truncated to whole pixels, and an unchanged offset skips the
    // relayout.
    const int offset = static_cast<int>(list->m_scrollBar->m_value);
    if (offset == list->m_scrollOffset) return;
    list->m_scrollOffset = offset;
    list->Layout();
}

void CListBox::SortByName()
{
    if (m_items.size() < 2) return;
    // Bubble passes keep items with equal names in their order.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 0; i + 1 < m_items.size(); ++i) {
            if (m_items[i]->GetName().compare(m_items[i + 1]->GetName()) < 0) {
                std::swap(m_items[i], m_items[i + 1]);
                swapped = true;
            }
        }
    }
    // Layout moves each item to its new slot.
    Layout();
}

std::string CListBox::GetSelectedText() const
{
    CForm* item = m_selectedIndex >= 0 ? GetItem(static_cast<size_t>(m_selectedIndex)) : nullptr;
    if (!item) return std::string();
    const CControl* text = item->GetControl("ItemText");
    return text ? text->GetText() : std::string();
}

bool CListBox::OnMouseDown(int x, int y)
{
    // While the bar is active, it gets the first chance at the press, and its left edge narrows
    // the item area.
    const bool barActive = IsScrollBarActive();
    if (barActive && m_scrollBar->OnMouseDown(x, y)) return true;

    const int rightLimit = barActive ? m_scrollBar->GetLeft() : m_clipRight;
    // The item area excludes the left and top clip edges but includes the bottom one.
    if (!(m_clipLeft < x && x < rightLimit && m_clipTop < y && y <= m_clipBottom)) return false;

    int top = m_clipTop - m_scrollOffset;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const int height = GetItemHeight(m_items[i]);
        // Strict on both ends, so a press exactly on the line between two items selects neither.
        if (top < y && y < top + height) {
            m_selectedIndex = static_cast<int32_t>(i);
            SetCapture();
            const double now = GetSystemTimer().GetLastTime();
            const double since = now - m_lastClickTime;
            // Two clicks in one frame share a time and are no double click.
            if (m_lastClickTime > 0.0 && since > 0.0 && since < CSystemTimer::GetDoubleClickSeconds()) {
                // Clearing the time makes a third click start a new pair instead of another double
                // click.
                m_lastClickTime = 0.0;
                RaiseEvent(EVENT_DOUBLE_CLICK);
            } else {
                // A first click, or one that comes too late, records its time for the next click.
                m_lastClickTime = now;
                RaiseEvent(EVENT_CHANGED);
            }
            return true;
        }
        top += height;
    }
    return false;
}

void CListBox::OnMouseUp(int x, int y)
{
    // Capture is released even when the press hit no item; the bar sees the release only while it
    // is active.
    ReleaseCapture();
    if (IsScrollBarActive()) m_scrollBar->OnMouseUp(x, y);
}

bool CListBox::OnMouseMove(int x, int y)
{
    // Moves reach the bar only while it is active, and those moves drive thumb drags.
    if (HitTest(x, y)) ApplyPointer();
    if (IsScrollBarActive()) return m_scrollBar->OnMouseMove(x, y);
    return false;
}

void CListBox::Render()
{
    // A batch pending from m_fillFlag is laid out here, even for a hidden list, before anything
    // draws.
    if (m_fillFlag) {
        m_fillFlag = 0;
        Layout();
    }
    if (!m_visible) return;
    CControl::Render();
    // A disabled list draws its own images but no items, highlight or bar.
    if (m_items.empty() || m_state == STATE_DISABLED) return;

    CRenderer* renderer = RendererInstance;
    if (!renderer) return;
    D3DVIEWPORT8 viewport;
    // The viewport origin is unsigned, so a clip corner left of or above the screen starts at 0.
    viewport.X = static_cast<DWORD>(m_clipLeft < 0 ? 0 : m_clipLeft);
    viewport.Y = static_cast<DWORD>(m_clipTop < 0 ? 0 : m_clipTop);
    viewport.Width = static_cast<DWORD>(m_clipRight - m_clipLeft);
    viewport.Height = static_cast<DWORD>(m_clipBottom - m_clipTop);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    // If the viewport cannot be pushed, neither the items nor the bar draw.
    if (!renderer->PushViewport(viewport, true)) return;

    CForm* selected = m_selectedIndex >= 0 ? GetItem(static_cast<size_t>(m_selectedIndex)) : nullptr;
    if (selected && m_highlight) {
        int top = m_clipTop - m_scrollOffset;
        // The highlight's top is found by summing the heights above the selection, as Layout does.
        for (int i = 0; i < m_selectedIndex; ++i) top += GetItemHeight(m_items[static_cast<size_t>(i)]);
        m_highlight->SetPosition(m_clipLeft, top, true);
        m_highlight->Render();
    }
    // Items hidden by Layout are skipped.
    for (CForm* item : m_items)
        if (item->IsVisible()) item->Render();
    renderer->PopViewport();

    // The bar draws after the viewport is popped, so the clip does not cut it.
    if (IsScrollBarActive()) m_scrollBar->Render();
}

void CListBox::MoveBy(int dx, int dy)
{
    CControl::MoveBy(dx, dy);
    m_clipLeft += dx;
    m_clipRight += dx;
    m_clipTop += dy;
    m_clipBottom += dy;
    if (m_scrollBar) m_scrollBar->MoveBy(dx, dy);
    // The clip moves with the control, and Layout places each item from the moved clip.
    Layout();
}

void CListBox::SetPosition(int x, int y)
{
    // The clip's offsets and size are saved before the base moves m_left and m_top, then rebuilt
    // at the same offsets from the new corner.
    const int offsetX = m_clipLeft - m_left;
    const int offsetY = m_clipTop - m_top;
    const int width = m_clipRight - m_clipLeft;
    const int height = m_clipBottom - m_clipTop;
    CControl::SetPosition(x, y);
    m_clipLeft = m_left + offsetX;
    m_clipTop = m_top + offsetY;
    m_clipRight = m_clipLeft + width;
    m_clipBottom = m_clipTop + height;
    if (m_scrollBar) m_scrollBar->SetPosition(x, y);
    Layout();
}

void CListBox::Scale(float factor)
{
    CControl::Scale(factor);
    // Rounds to the nearest pixel: an edge at 101 scaled by 1.5 gives 151.5 + 0.5, which becomes
    // 152.
    const auto scaleEdge = [factor](int32_t edge) { return static_cast<int32_t>(edge * factor + 0.5f); };
    m_clipBottom = scaleEdge(m_clipBottom);
    m_clipLeft = scaleEdge(m_clipLeft);
    m_clipRight = scaleEdge(m_clipRight);
    m_clipTop = scaleEdge(m_clipTop);
    // The visible height follows the rounded edges, so the overflow test agrees with the clip.
    m_visibleHeight = m_clipBottom - m_clipTop;
    if (m_highlight) m_highlight->Rescale(factor);
    if (m_scrollBar) m_scrollBar->Scale(factor);

    // A form scales its content but not its origin: each item goes back to
    // the origin it was loaded at, scales there, and Layout places it under
    // the scaled clip again.
    m_scale *= factor;
    // The content height is summed again from the scaled items, because each height rounds on its
    // own.
    m_contentHeight = 0;
    for (CForm* item : m_items) {
        item->MoveBy(-item->GetX(), -item->GetY());
        item->Scale(factor);
        m_contentHeight += GetItemHeight(item);
    }
    const int range = m_contentHeight - m_visibleHeight;
    // The offset scales with the content and is pulled back into range; for example, offset 100 at
    // factor 0.5 becomes 50, and a range of 30 cuts it to 30.
    m_scrollOffset = scaleEdge(m_scrollOffset);
    if (m_scrollOffset > range) m_scrollOffset = range > 0 ? range : 0;
    // Without overflow, the bar keeps its old range and is inactive.
    if (m_scrollBar && range > 0) {
        m_scrollBar->m_minimum = 0;
        m_scrollBar->m_maximum = range;
        m_scrollBar->SetValue(m_scrollOffset);
    }
    Layout();
}

void CListBox::Enable()
{
    CControl::Enable();
    // The bar follows the list's enabled state.
    if (m_scrollBar) m_scrollBar->Enable();
}

void CListBox::Disable()
{
    CControl::Disable();
    if (m_scrollBar) m_scrollBar->Disable();
}
