// ResourceHandle: the small value through which modules and managers name
// what they loaded. Index form: a slot of the texture manager, of the GUI
// system's form table or of a material manager (-1 names nothing). Owning
// form: a module's sound device, material manager or particle system, held
// in `object` at full pointer width. Copies are independent: dropping a copy
// never releases what it names.
#pragma once

struct ResourceHandle {
    int index = -1;
    bool valid = false;
    void* object = nullptr;

    ResourceHandle() = default;
    ResourceHandle(int slot, bool isValid) : index(slot), valid(isValid) {}

    // Clears this copy only.
    void Clear()
    {
        index = -1;
        valid = false;
        object = nullptr;
    }
};
