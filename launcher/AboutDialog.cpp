/*
 * Builds the about box from the IDD_ABOUTBOX dialog template.
 */
#include "launcher/AboutDialog.h"

#include "launcher/Resource.h"

CAboutDialog::CAboutDialog() : CDialog(IDD_ABOUTBOX)
{
}
