/*
 * Keeps the drawing order and the modal list as vectors of slot indices. BringToFront and
 * PushModal remove the index before appending it, so they move an index rather than duplicate it.
 * Removal and BringToFront also keep the single active-form pointer in step through Forget.
 */
#include "gui/FormOrder.h"

#include <cstddef>

namespace {

void RemoveFirst(std::vector<int>& list, int value)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

}  // namespace

void CFormOrder::Append(int index) { m_zOrder.push_back(index); }

void CFormOrder::BringToFront(int index, CForm* form)
{
    // Remove-then-append turns order {2, 5, 7} with index 5 into {2, 7, 5}; the form passed here
    // is forgotten first and then made active again when not null.
    RemoveFromZOrder(index, form);
    m_zOrder.push_back(index);
    if (form != nullptr) m_active = form;
}

void CFormOrder::RemoveFromZOrder(int index, const CForm* form)
{
    Forget(form);
    RemoveFirst(m_zOrder, index);
}

void CFormOrder::PushModal(int index)
{
    RemoveModal(index);
    m_modalForms.push_back(index);
}

void CFormOrder::RemoveModal(int index) { RemoveFirst(m_modalForms, index); }

bool CFormOrder::IsModal(int index) const
{
    for (int modal : m_modalForms)
        if (modal == index) return true;
    return false;
}

int CFormOrder::GetTopModal() const { return m_modalForms.empty() ? -1 : m_modalForms.back(); }

void CFormOrder::Forget(const CForm* form)
{
    if (form != nullptr && form == m_active) m_active = nullptr;
}

void CFormOrder::Clear()
{
    m_zOrder.clear();
    m_modalForms.clear();
    m_active = nullptr;
}
