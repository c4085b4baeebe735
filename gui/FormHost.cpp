/*
 * Keeps one file-local table of host functions that the three FormHost wrappers call through;
 * SetFormHost fills each entry from the given table or from its no-op default, so every entry is
 * always callable.
 */
#include "gui/FormHost.h"

namespace {

void DefaultActivateForm(CForm*) {}
void DefaultDeactivateForm(CForm*) {}
void DefaultSetPointer(const std::string&) {}

FormHost g_host = {DefaultActivateForm, DefaultDeactivateForm, DefaultSetPointer};

}  // namespace

void SetFormHost(const FormHost* host)
{
    g_host.activateForm = (host && host->activateForm) ? host->activateForm : DefaultActivateForm;
    g_host.deactivateForm =
        (host && host->deactivateForm) ? host->deactivateForm : DefaultDeactivateForm;
    g_host.setPointer = (host && host->setPointer) ? host->setPointer : DefaultSetPointer;
}

void FormHostActivateForm(CForm* form) { g_host.activateForm(form); }

void FormHostDeactivateForm(CForm* form) { g_host.deactivateForm(form); }

void FormHostSetPointer(const std::string& name) { g_host.setPointer(name); }
