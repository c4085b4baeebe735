// What forms and controls ask of the GUI system that holds them: making a
// form the active one, dropping it again, and choosing the mouse pointer.
// The GUI system installs its own functions with SetFormHost; until then (and
// for forms no GUI system holds) the defaults do nothing.
#pragma once
#include <string>

class CForm;

struct FormHost {
    void (*activateForm)(CForm* form);    // a press inside it, or a capture
    void (*deactivateForm)(CForm* form);  // its capture was released
    void (*setPointer)(const std::string& name);  // "" selects pointer 0
};

// Installs the host's functions; a null host, or a null member, restores the
// default for that function. The table is copied.
void SetFormHost(const FormHost* host);

void FormHostActivateForm(CForm* form);
void FormHostDeactivateForm(CForm* form);
void FormHostSetPointer(const std::string& name);
